#include "KeptPrimarySelection.h"

#include "Support/DebugLog.h"

QCoro::Task<KeptPrimarySelection> KeptPrimarySelection::take()
{
    KeptPrimarySelection kept;
    Pasteboard *board = Pasteboard::selection();
    if (!board)
        co_return kept;
    const qint64 changeCount = board->changeCount();
    const std::optional<QList<Pasteboard::Item>> items = co_await board->readItems(readDeadlineMs);
    if (!items) {
        DebugLog::log(QStringLiteral("select: the primary selection's owner did not answer within %1 ms — it is not "
                                     "kept")
                          .arg(readDeadlineMs));
        co_return kept;
    }
    if (items->isEmpty())
        co_return kept;
    kept.m_board = board;
    kept.m_items = *items;
    kept.m_changeCount = changeCount;
    co_return kept;
}

void KeptPrimarySelection::restore() const
{
    if (!m_board || m_board->changeCount() == m_changeCount)
        return;
    if (m_board->writeItems(m_items))
        DebugLog::log(QStringLiteral("select: the primary selection is back as it was"));
    else
        DebugLog::log(QStringLiteral("select: the primary selection did not take its earlier content back"));
}
