#pragma once

#include <QWidget>

// Which page of how many: a row of dots, the current one in the accent colour.
class OKPageDots : public QWidget
{
    Q_OBJECT
public:
    OKPageDots(int index, int count, QWidget *parent = nullptr);

    void setPage(int index, int count);
    int index() const { return m_index; }
    int count() const { return m_count; }
    // The colour of dot i.
    QColor dotColour(int i) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    int m_count;
};
