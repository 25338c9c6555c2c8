#pragma once

#include <QWidget>

// The application's icon on a square of the given size. The icon's artwork sits inside a margin, so the
// image is drawn larger (by 1024/824) and centred, which makes the artwork itself fill the square.
class OKAppIcon : public QWidget
{
    Q_OBJECT
public:
    explicit OKAppIcon(qreal size, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};
