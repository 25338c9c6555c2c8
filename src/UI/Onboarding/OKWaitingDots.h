#pragma once

#include "Support/Clock.h"

#include <QWidget>

class QLabel;

// Three dots whose bright one steps left to right every 0.4 seconds, next to a text. The steps run while the
// dots are shown and start again from the left each time they appear.
class OKWaitingDots : public QWidget
{
    Q_OBJECT
public:
    explicit OKWaitingDots(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    int phase() const { return m_phase; }
    QLabel *label() const { return m_label; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Dots;

    int m_phase = 0;
    Dots *m_dots;
    QLabel *m_label;
    ClockTimer m_timer;
};
