#pragma once

#include "Platform/Pasteboard.h"

#include <QMutex>
#include <functional>
#include <optional>

// A clipboard in memory for tests, safe to read from the virtual keyboard's thread. While alive it is the
// shared clipboard (or, with asSelection, the selection).
class FakePasteboard final : public Pasteboard
{
public:
    explicit FakePasteboard(bool asSelection = false);
    ~FakePasteboard() override;

    // Says which of our writes fail (none when unset); a refused write leaves the clipboard as it was.
    std::function<bool(const QList<Item> &items)> refuses;
    // Runs after every write of ours (a clipboard manager reacting, for instance), without the lock held.
    std::function<void()> onWrite;
    int writes() const;
    // How long the owner takes to hand its content to readItems, on the shared clock (at once when unset); an
    // owner slower than the deadline leaves the read with none once the deadline has passed.
    std::optional<qint64> answerDelayMs;
    int reads() const;
    // Runs as each readItems begins, without the lock held.
    std::function<void()> onRead;

    // Another application writes to the clipboard.
    void writeFromElsewhere(const QList<Item> &items);

    qint64 changeCount() const override;
    QList<Item> items() const override;
    QCoro::Task<std::optional<QList<Item>>> readItems(int deadlineMs) override;
    bool writeItems(const QList<Item> &items) override;
    void clear() override;

private:
    bool m_asSelection;
    mutable QMutex m_mutex;
    QList<Item> m_items;
    qint64 m_changes = 0;
    int m_writes = 0;
    int m_reads = 0;
};
