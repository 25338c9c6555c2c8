#pragma once

#include "CloudEnvironment.h"
#include "Support/Clock.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QThread>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class ImproveQueueWorker;
struct ImproveLink;

// Usage events: each a name with flat properties, appended as one JSON line to "improve-queue.jsonl" and
// posted in batches of at most 200 on a timer, at 200 queued lines and once at quit. The queue file and
// the in-flight flag belong to a worker thread of their own, started at the first event, flush or clearing
// that needs it (an idle agent has none until its first flush); nothing here blocks the main thread except
// the bounded wait at quit.
class ImproveReporter : public QObject
{
    Q_OBJECT
public:
    static constexpr int batchSize = 200;
    static constexpr qint64 firstFlushMs = 60'000;
    static constexpr qint64 flushIntervalMs = 900'000;
    static constexpr qint64 maxAgeSeconds = 604'800;
    static constexpr qint64 uploadTimeoutMs = 20'000;
    static constexpr qint64 quitWaitMs = 2'000;

    using TokenProvider = std::function<std::optional<QString>()>;

    static ImproveReporter &shared();
    // Installs a replacement (tests); nullptr restores the standard one. The caller keeps ownership.
    static void setShared(ImproveReporter *reporter);

    // queuePath empty: "improve-queue.jsonl" in the data folder.
    explicit ImproveReporter(CloudEnvironment environment, QString queuePath = {}, QObject *parent = nullptr);
    // Waits for the worker at most quitWaitMs; a worker stuck in a call that does not return is left to
    // end by itself.
    ~ImproveReporter() override;

    // Called from the upload thread; must only read the keychain.
    void setTokenProvider(TokenProvider provider);

    void start();
    void record(const QString &name, const QVariantMap &properties);
    // As record, without starting the worker for it: the event is kept in memory and queued when the worker
    // next starts (the first flush, another event, quit), with the time it was recorded at.
    void recordWithoutWaking(const QString &name, const QVariantMap &properties);
    // With sync, waits for the flush at most waitMs; returns whether it ended in time.
    bool flushNow(bool sync, qint64 waitMs = quitWaitMs);
    void clearQueue();

    QString queuePath() const { return m_queuePath; }

    // Properties as they are queued: text cut to 256 characters, Booleans, integers, finite numbers.
    static QJsonObject sanitise(const QVariantMap &properties);

    // Blocks until the worker has handled everything queued before (tests).
    void waitForWorker();

signals:
    // A flush has ended (uploaded, skipped or failed); emitted on the main thread.
    void flushFinished();

private:
    void postFlush(std::function<void()> completion);
    // The worker's thread, started at the first call that needs it; the held events go to it first.
    ImproveQueueWorker *worker();
    std::optional<QByteArray> eventLine(const QString &name, const QVariantMap &properties, double now) const;

    CloudEnvironment m_environment;
    QString m_queuePath;
    std::shared_ptr<ImproveLink> m_link; // shared with the worker, which may outlive this object
    std::unique_ptr<QThread> m_thread;
    ImproveQueueWorker *m_worker = nullptr; // lives on m_thread, deleted there when it ends
    std::unique_ptr<ImproveQueueWorker> m_unstartedWorker; // owns m_worker until its thread starts
    QList<QPair<QByteArray, double>> m_held;                // recordWithoutWaking's lines and times
    ClockTimer m_firstTimer;
    ClockTimer m_timer;
    bool m_started = false;
};
