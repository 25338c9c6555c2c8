#pragma once

#include "CloudEnvironment.h"
#include "Support/Clock.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>

#include <QCoroTask>

// A hidden diagnostic switch ("testerModeEnabled"). While on, the program uploads the tail of its own log
// and its captured log records: at launch, at every switch and every 30 minutes. Main thread.
class TesterMode : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 intervalMs = 1'800'000;
    static constexpr qsizetype maxLogBytes = 700'000;

    static TesterMode &shared();
    static void setShared(TesterMode *mode);

    explicit TesterMode(CloudEnvironment environment, QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    QDateTime lastExport() const { return m_lastExport; }

    void start();
    void toggle();

    // One upload: moves lastExport first, reads the log tail here, builds and sends in the background.
    // The returned task ends when the request has ended (tests); callers need not await it.
    QCoro::Task<void> upload();

    // The log text of an upload, cut to its last 700,000 characters when longer than 700,000 bytes.
    static QString logText(const QString &appLogTail, const QDateTime &since, const QString &exported);

signals:
    void enabledChanged(bool enabled);

private:
    void scheduleTimer();

    CloudEnvironment m_environment;
    QNetworkAccessManager m_network;
    ClockTimer m_timer;
    bool m_enabled = false;
    QDateTime m_lastExport;
};
