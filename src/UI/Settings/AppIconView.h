#pragma once

#include <QWidget>

// The application's icon, `size` points square in the layout; the artwork fills the square and the image's
// transparent margin overhangs it.
class AppIconView : public QWidget
{
    Q_OBJECT
public:
    explicit AppIconView(int size, QWidget *parent = nullptr);

    int iconSize() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
};
