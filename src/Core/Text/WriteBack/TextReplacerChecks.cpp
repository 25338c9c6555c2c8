#include "Support/DebugLog.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/FocusedText/FocusedTextSupport.h"
#include "Core/Text/WriteBack/TextReplacerRoutines.h"
#include "Platform/Accessibility.h"
#include "Support/Clock.h"
#include "Support/InBackground.h"
#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <array>
#include <coroutine>
#include <memory>

namespace TextReplacer {

namespace {

// The event loop stops at the quit: a watch asleep past it would stay suspended for good.
class QuitOrTimeout
{
public:
    explicit QuitOrTimeout(qint64 ms) : m_ms(ms), m_state(std::make_unique<State>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        State *state = m_state.get();
        if (QCoreApplication *app = QCoreApplication::instance())
            state->quit = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [state, awaiting] {
                QObject::disconnect(state->quit);
                state->pending.reset();
                state->quitting = true;
                awaiting.resume();
            });
        state->pending = Clock::shared().callAfter(m_ms, nullptr, [state, awaiting] {
            QObject::disconnect(state->quit);
            awaiting.resume();
        });
    }
    bool await_resume() const noexcept { return !m_state->quitting; }

private:
    struct State
    {
        ~State() { QObject::disconnect(quit); }
        std::unique_ptr<Clock::Pending> pending;
        QMetaObject::Connection quit;
        bool quitting = false;
    };
    qint64 m_ms;
    std::unique_ptr<State> m_state; // where the callbacks point, however the awaiter is moved
};

QString appName(const std::optional<QString> &bundleID)
{
    return bundleID ? *bundleID : QStringLiteral("?");
}

FocusedText::Element focusedNow()
{
    if (!Accessibility::shared().isProcessTrusted(false))
        return {};
    const FocusedText::Element system = FocusedText::systemWide();
    return system ? FocusedText::focusedElement(system) : FocusedText::Element();
}

QCoro::Task<void> composingWatch(const QString &text, const std::optional<QString> &bundleID)
{
    const FocusedText::Element element = co_await inBackground([&] { return focusedNow(); });
    static constexpr std::array<int, 4> waits{300, 800, 2000, 4000};
    bool seen = false;
    bool presentLast = false;
    const QString app = appName(bundleID);
    auto held = [&] {
        DebugLog::log(QStringLiteral("composing-watch: the AX edit held (seen=%1, app=%2)")
                          .arg(seen ? QStringLiteral("true") : QStringLiteral("false"), app));
    };
    for (size_t i = 0; i < waits.size(); ++i) {
        const bool last = i + 1 == waits.size();
        if (!co_await watchWait(waits[i]))
            co_return;
        const std::optional<QString> value = co_await inBackground([&]() -> std::optional<QString> {
            if (!element || !Accessibility::shared().isProcessTrusted(false))
                return std::nullopt;
            return Accessibility::shared().attribute(element, AXAttribute::Value).toString();
        });
        if (value && value->contains(text)) {
            seen = true;
            if (last) {
                held();
                co_return;
            }
            presentLast = true;
            continue;
        }
        if (value) {
            if (presentLast) {
                DebugLog::log(QStringLiteral("composing-watch +%1ms: the AX edit VANISHED while the IME was composing "
                                             "(app=%2)")
                                  .arg(waits[i])
                                  .arg(app));
                co_return;
            }
            if (last) {
                held();
                co_return;
            }
            presentLast = false;
            continue;
        }
        if (last)
            held();
    }
}

// How many replacements the program has begun in each application (main thread only). The program's own
// next edit of a run, a cycle step, takes the earlier text away: the earlier edit's checks end there instead
// of reading it as the application reverting.
quint64 &editsBegun(const std::optional<QString> &bundleID)
{
    static QHash<QString, quint64> begun;
    return begun[bundleID.value_or(QString())];
}

QCoro::Task<void> postChecks(const QString &text, qint64 start, const std::optional<QString> &bundleID,
                             const QPointer<UserDefaults> &store)
{
    const quint64 edit = editsBegun(bundleID);
    const auto superseded = [&] {
        if (editsBegun(bundleID) == edit)
            return false;
        DebugLog::log(QStringLiteral("post-check: the field was edited again by this program — checks of the earlier "
                                     "edit end"));
        return true;
    };
    const FocusedText::Element kept = co_await inBackground([&] { return focusedNow(); });
    static constexpr std::array<int, 6> waits{300, 800, 1200, 2000, 3500, 6000};
    const QString unreadable = QStringLiteral("(unreadable)");
    const qint64 from = qMax<qint64>(0, start - 5);
    const qint64 length = text.size() + 30;
    QString previous;
    bool seen = false;
    for (const int ms : waits) {
        if (!co_await watchWait(ms))
            co_return;
        if (superseded())
            co_return;
        const QString neighborhood = co_await inBackground([&] {
            if (!Accessibility::shared().isProcessTrusted(false))
                return unreadable;
            const FocusedText::Element element = kept ? kept : focusedNow();
            if (!element)
                return unreadable;
            return FocusedText::textInRange(element, from, length).value_or(unreadable);
        });
        if (neighborhood != previous && FocusedTextSupport::testerMode())
            DebugLog::log(QStringLiteral("post-check +%1ms neighborhood=\"%2\"").arg(ms).arg(neighborhood));
        previous = neighborhood;
        if (neighborhood.contains(text)) {
            seen = true;
            continue;
        }
        if (!seen || neighborhood == unreadable)
            continue;
        if (superseded())
            co_return;
        DebugLog::log(QStringLiteral("post-check +%1ms: the edit was REVERTED by the app").arg(ms));
        if (bundleID && store && addToBundleList(*store, selectionUnsafeList, *bundleID))
            DebugLog::log(QStringLiteral("learned: %1 reverts AX-selection edits — using ⇧← from now on").arg(*bundleID));
        co_return;
    }
}

// A task that outlives its caller: it runs to its end on the main thread's event loop.
template <typename F> void detach(F start)
{
    [](F fn) -> QCoro::Task<void> { co_await fn(); }(std::move(start));
}

} // namespace

QCoro::Task<bool> watchWait(qint64 ms)
{
    co_return co_await QuitOrTimeout(ms);
}

QStringList bundleList(UserDefaults &store, const QString &key)
{
    return store.stringListValue(key).value_or(key == selectionUnsafeList ? selectionUnsafeDefaults : QStringList());
}

bool addToBundleList(UserDefaults &store, const QString &key, const QString &bundleID)
{
    static QMutex lock;
    QMutexLocker locker(&lock);
    QStringList list = bundleList(store, key);
    if (list.contains(bundleID))
        return false;
    list.append(bundleID);
    list.removeDuplicates();
    store.setStringList(key, list);
    return true;
}

bool takesOnlyKeys(UserDefaults &store, const std::optional<QString> &bundleID)
{
    return bundleID && bundleList(store, keyboardOnlyList).contains(*bundleID);
}

QCoro::Task<FocusedText::MatchOutcome> verifyInsertion(const QString &text, qint64 start)
{
    co_await wait(120);
    const FocusedText::MatchOutcome match =
        co_await inBackground([&] { return FocusedText::textMatches(text, start); });
    switch (match) {
    case FocusedText::MatchOutcome::Match:
        DebugLog::log(QStringLiteral("insert: verified — the edit produced the expected text"));
        break;
    case FocusedText::MatchOutcome::Mismatch:
        DebugLog::log(QStringLiteral("insert: the edit did not produce the expected text (not retried)"));
        break;
    case FocusedText::MatchOutcome::Unknown:
        DebugLog::log(QStringLiteral("insert: cannot verify here (the app does not expose its text)"));
        break;
    }
    co_return match;
}

QCoro::Task<FocusedText::MatchOutcome> logInsertion(const QString &text)
{
    co_await wait(120);
    const FocusedText::MatchOutcome match =
        co_await inBackground([&] { return FocusedText::precedingMatches(text, 0); });
    switch (match) {
    case FocusedText::MatchOutcome::Match:
        DebugLog::log(QStringLiteral("insert: verified — the typed text is in place"));
        break;
    case FocusedText::MatchOutcome::Mismatch:
        DebugLog::log(QStringLiteral("insert: typed text did not land as expected (not retried)"));
        break;
    case FocusedText::MatchOutcome::Unknown:
        DebugLog::log(QStringLiteral("insert: cannot verify here (the app does not expose its text)"));
        break;
    }
    co_return match;
}

void beginEdit(const std::optional<QString> &bundleID)
{
    ++editsBegun(bundleID);
}

void schedulePostChecks(const QString &text, qint64 start, const std::optional<QString> &bundleID, UserDefaults &store)
{
    // The check outlives the edit, and may outlive a store that is not the standard one.
    detach([text, start, bundleID, kept = QPointer<UserDefaults>(&store)] {
        return postChecks(text, start, bundleID, kept);
    });
}

void scheduleComposingWatch(const QString &text, const std::optional<QString> &bundleID)
{
    detach([text, bundleID] { return composingWatch(text, bundleID); });
}

} // namespace TextReplacer
