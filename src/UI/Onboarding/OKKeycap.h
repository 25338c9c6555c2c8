#pragma once

#include <QWidget>

// A key drawn as a chip: a single character sits in a 26 by 24 chip, a longer text gets 8 points on each side
// (never narrower than 26).
class OKKeycap : public QWidget
{
    Q_OBJECT
public:
    explicit OKKeycap(const QString &text, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
