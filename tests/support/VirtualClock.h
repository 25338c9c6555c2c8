#pragma once

#include "Support/Clock.h"

#include <QPointer>
#include <map>

// A clock whose time moves only when a test says so. Installs itself as the shared clock while it lives.
class VirtualClock final : public Clock
{
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30), Qt::UTC));
    ~VirtualClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override { return m_elapsed; }
    std::unique_ptr<Pending> callAfter(qint64 ms, QObject *context, std::function<void()> fn) override;

    // Moves time forward, firing every callback that falls due, in order, with the time set to its moment.
    void advance(qint64 ms);
    // Moves time to the next callback that is due and fires it (and any due with it); false when none waits.
    bool advanceToNext();
    // Number of callbacks waiting.
    int pendingCount() const { return int(m_queue.size()); }

private:
    struct Entry
    {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> fn;
    };
    class Handle;

    QDateTime m_start;
    qint64 m_elapsed = 0;
    quint64 m_sequence = 0;
    std::map<std::pair<qint64, quint64>, Entry> m_queue;
};
