#include "RunMarker.h"

#include "Core/Bridge/BrowserBridge.h"
#include "Core/Conversion/FrontApplication.h"
#include "Core/Text/WriteBack/TextReplacer.h"
#include "Platform/Accessibility.h"
#include "Support/DebugLog.h"
#include "Support/InBackground.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

int widestPoints(const QList<FocusedText::UnderlineSpan> &spans)
{
    double widest = 0;
    for (const FocusedText::UnderlineSpan &span : spans)
        widest = std::max(widest, span.maxX - span.minX);
    return int(widest);
}

// Collapses the held selection to its end when the field still shows exactly that selection.
void releaseHold(Accessibility &accessibility, const FocusedText::SelectionHold &hold)
{
    if (!accessibility.isProcessTrusted(false))
        return;
    const FocusedText::Element focused = FocusedText::focusedElement(FocusedText::systemWide());
    if (focused.isNull())
        return;
    const std::optional<FocusedText::Range> range = FocusedText::selectedRange(focused);
    if (range && *range == hold.range)
        FocusedText::collapseSelection(focused, hold.range.location + hold.range.length);
}

} // namespace

RunMarker::RunMarker(BrowserBridge &bridge, TargetUnderline &underline, Accessibility &accessibility,
                     Workspace &workspace, UserDefaults *defaults)
    : m_bridge(bridge), m_underline(underline), m_accessibility(accessibility), m_workspace(workspace),
      m_defaults(defaults)
{
}

QCoro::Task<RunMarker::Marking> RunMarker::find(Run run)
{
    m_lastPath = QStringLiteral("none");
    const Marking marking = co_await locate(std::move(run));
    m_lastPath = marking.path;
    co_return marking;
}

QCoro::Task<RunMarker::Marking> RunMarker::locate(Run run)
{
    if (!run.viaBridgeOwner) {
        // Named before it is awaited: g++ 12 destroys a capturing closure temporary twice inside a co_await
        // expression.
        auto spansOf = [run] {
            return FocusedText::underlineSpansOfPreceding(run.text.size(), run.trailingCount, run.afterCount, run.text);
        };
        const FocusedText::Underline underline = co_await inBackground(std::move(spansOf));
        if (!underline.spans.isEmpty())
            co_return Marking{underline.spans, underline.path};
    }
    const std::optional<QString> target = run.bundleID ? run.bundleID : FrontApplication::bundleID(m_workspace);
    if (target && m_bridge.mightServe(*target)) {
        const QList<FocusedText::UnderlineSpan> spans =
            co_await m_bridge.underlineSpans(run.text, run.trailingCount, *target);
        if (!spans.isEmpty())
            co_return Marking{spans, QStringLiteral("bridge")};
    }
    if (run.allowSelection && !run.composing) {
        co_await holdSelection(run.text.size() + run.trailingCount);
        if (m_activeSelection)
            co_return Marking{{}, QStringLiteral("selection")};
    } else if (run.allowSelection) {
        DebugLog::log(QStringLiteral("highlight: composing — selection fallback skipped"));
    } else {
        DebugLog::log(QStringLiteral("highlight: no underline here and the text is unreadable — nothing shown"));
    }
    co_return Marking{};
}

QCoro::Task<void> RunMarker::hold(Run run)
{
    const Marking marking = co_await find(std::move(run));
    show(marking);
}

void RunMarker::show(const Marking &marking)
{
    if (marking.spans.isEmpty())
        return;
    m_underline.show(marking.spans);
    m_underlineShown = true;
    DebugLog::log(QStringLiteral("highlight: underline %1%2 line(s), widest %3pt")
                      .arg(marking.path == QLatin1String("bridge") ? QStringLiteral("via bridge ") : QString())
                      .arg(marking.spans.size())
                      .arg(widestPoints(marking.spans)));
}

void RunMarker::finish(TargetUnderline::Outcome outcome)
{
    if (!m_underlineShown)
        return;
    m_underline.finish(outcome);
    m_underlineShown = false;
}

void RunMarker::hide()
{
    if (!m_underlineShown)
        return;
    m_underline.hide();
    m_underlineShown = false;
}

void RunMarker::scrolled()
{
    ++m_scrolls;
    hide();
}

QCoro::Task<void> RunMarker::holdSelection(qsizetype utf16Count)
{
    const std::optional<QString> front = FrontApplication::bundleID(m_workspace);
    if (TextReplacer::takesOnlyKeys(*m_defaults, front))
        co_return;
    m_primaryBeforeHold = co_await KeptPrimarySelection::take();
    auto select = [utf16Count] { return FocusedText::selectPreceding(utf16Count); };
    m_activeSelection = co_await inBackground(std::move(select));
    if (m_activeSelection) {
        DebugLog::log(QStringLiteral("select: holding %1 utf16 units").arg(utf16Count));
    } else {
        DebugLog::log(QStringLiteral("select: unavailable — no highlight"));
        std::exchange(m_primaryBeforeHold, {}).restore();
    }
}

QCoro::Task<void> RunMarker::releaseSelection()
{
    if (!m_activeSelection)
        co_return;
    const FocusedText::SelectionHold hold = *std::exchange(m_activeSelection, std::nullopt);
    auto release = [&accessibility = m_accessibility, hold] {
        releaseHold(accessibility, hold);
        return true;
    };
    co_await inBackground(std::move(release));
    std::exchange(m_primaryBeforeHold, {}).restore();
}

void RunMarker::dropSelection()
{
    if (!m_activeSelection)
        return;
    const FocusedText::SelectionHold hold = *std::exchange(m_activeSelection, std::nullopt);
    // Nobody waits for this release: the user is typing.
    (void)QtConcurrent::run([&accessibility = m_accessibility, hold] { releaseHold(accessibility, hold); });
    std::exchange(m_primaryBeforeHold, {}).restore();
}
