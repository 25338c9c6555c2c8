#pragma once
// What the desktop benchmarks share: waiting on the event loop, and a real GTK entry (zenity) reached over the
// accessibility bus. Header-only, because every *Bench.cpp is a program of its own.
#include "BenchEventLoop.h"
#include "Platform/Accessibility.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProcess>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <QStringList>

#include <cstdio>
#include <functional>

namespace BenchDesktop {

inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

// Runs fn on a pool thread while this thread's event loop runs, the way the program reads a field: the
// accessibility thread may need the main loop to hand over a new application connection.
template <typename F> auto offTheMainThread(F fn) -> decltype(fn())
{
    QFutureWatcher<decltype(fn())> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(fn)));
    if (!watcher.isFinished())
        loop.exec();
    return watcher.result();
}

// zenity's entry by default; another program's focused field (a GTK editor's text area) when given one.
struct ZenityField
{
    QProcess process;
    Accessibility::Element element;
    QString program = QStringLiteral("zenity");
    QStringList arguments{QStringLiteral("--entry"), QStringLiteral("--text=Benchmark")};
    QString role = AXRole::TextField;

    bool start()
    {
        process.start(program, arguments);
        if (!process.waitForStarted(5000))
            return false;
        Accessibility &ax = Accessibility::shared();
        return waitUntil(
            [&] {
                const auto app = ax.applicationElement(process.processId());
                element = ax.attribute(app, AXAttribute::FocusedUIElement).toElement();
                return element && ax.attribute(element, AXAttribute::Role).toString() == role;
            },
            15000);
    }
    ~ZenityField()
    {
        process.terminate();
        process.waitForFinished(3000);
    }
    void set(const QString &text)
    {
        offTheMainThread([&] {
            Accessibility &ax = Accessibility::shared();
            ax.setAttribute(element, AXAttribute::Value, text);
            return ax.setAttribute(element, AXAttribute::SelectedTextRange, Accessibility::Range{text.size(), 0});
        });
    }
    QString value() const
    {
        return offTheMainThread([&] {
            return Accessibility::shared().attribute(element, AXAttribute::Value).toString().value_or(QString());
        });
    }
};

// The two things every desktop benchmark needs before it measures; each says on stderr what is missing.
inline bool accessibilityReady()
{
    if (Accessibility::shared().isProcessTrusted(false))
        return true;
    std::fprintf(stderr, "no accessibility here: run through tests/e2e/with-desktop.sh\n");
    return false;
}

inline bool fieldReady(ZenityField &field)
{
    if (field.start())
        return true;
    std::fprintf(stderr, "%s's field never showed up focused\n", qPrintable(field.program));
    return false;
}

} // namespace BenchDesktop
