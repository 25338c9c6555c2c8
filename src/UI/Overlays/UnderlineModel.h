#pragma once

#include "Support/Clock.h"
#include "UI/Style/AnimatedValue.h"

#include <QObject>
#include <memory>

// What every line of one underline shows: the sweep running along it while a request is under way, and its
// ending. The switches of the drawing (drawn in, quiet collapse, failed, gone) are fractions from 0 to 1 so
// that they can fade; all timing runs on the shared clock.
class UnderlineModel : public QObject
{
    Q_OBJECT
public:
    // The drawing's inputs at one moment.
    struct Frame
    {
        double t = -0.38;        // sweep's leading edge, as a fraction of the line from its start
        double sweepWidth = 0.36; // highlight width, fraction of the line
        double sweepAlpha = 0;
        double drawn = 0;    // 1: the line has grown to full length
        double wipe = 0;     // fraction of the line wiped away from its start
        double quietOut = 0; // 1: collapsed to half height and invisible
        double failed = 0;   // 1: shown in the warning colour
        double gone = 0;     // 1: invisible
        bool reduceMotion = false;
    };

    explicit UnderlineModel(bool reduceMotion, QObject *parent = nullptr);

    bool reduceMotion() const { return m_reduceMotion; }
    bool running() const { return m_running; }
    Frame frameAt(qint64 now) const;
    // Whether anything still moves at `now` (the sweep counts while it runs).
    bool isAnimating(qint64 now) const;

    // Draws the line in and starts the sweep (no sweep under reduced motion).
    void begin();
    // The endings. Each stops the sweep.
    void succeed();
    void quiet();
    void fail();
    // Stops the sweep where it is.
    void stop();

private:
    void loop();
    qint64 now() const;

    const bool m_reduceMotion;
    const qint64 m_startedAt;
    bool m_running = false;
    AnimatedValue m_t{-0.38};
    AnimatedValue m_sweepWidth{0.36};
    AnimatedValue m_sweepAlpha{0};
    AnimatedValue m_drawn{0};
    AnimatedValue m_wipe{0};
    AnimatedValue m_quietOut{0};
    AnimatedValue m_failed{0};
    AnimatedValue m_gone{0};
    std::unique_ptr<Clock::Pending> m_next;
};
