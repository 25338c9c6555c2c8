#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track, accent-filled while on, with a round knob. It shows no label; the row
// beside it names it (its accessible name). Space toggles it with the keyboard focus.
class Switch : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Size { regular, mini };
    explicit Switch(Size size = Size::regular, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Size m_size;
};
