#pragma once

#include <QPushButton>

// A filled push button tinted with the accent colour, white title; dimmed while pressed or disabled.
class OKProminentButton : public QPushButton
{
    Q_OBJECT
public:
    OKProminentButton(const QString &title, qreal pixelSize, QFont::Weight weight, int height,
                      QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_height;
};
