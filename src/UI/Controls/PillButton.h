#pragma once

#include <QAbstractButton>

// A rounded push button: filled with the accent colour and a white title, or drawn as an outline with a
// label-coloured title on a light fill. The title is 11-point semibold; the width is the title's plus padding.
class PillButton : public QAbstractButton
{
    Q_OBJECT
public:
    PillButton(const QString &title, bool filled, QWidget *parent = nullptr);

    bool isFilled() const { return m_filled; }
    // Setting the same title again changes nothing (no relayout).
    void setButtonTitle(const QString &title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const bool m_filled;
};
