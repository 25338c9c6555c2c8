#pragma once

#include <QColor>
#include <QPushButton>

// A text button without a bezel, 11 points, in the colour it is given; underlined while hovered or focused.
class OKPlainButton : public QPushButton
{
    Q_OBJECT
public:
    // Secondary and tertiary follow the palette; accent is the shared accent colour.
    enum class Tone { secondary, tertiary, accent };
    OKPlainButton(const QString &title, Tone tone, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tone m_tone;
};
