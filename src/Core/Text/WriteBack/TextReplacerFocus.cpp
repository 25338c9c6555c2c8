/*
 * Compares the element or window the text was read from with the one focused now: focusMoved hands
 * the recorded focus to moved on the pool, and true tells the caller to send no more keys.
 */
#include "Support/DebugLog.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/WriteBack/TextReplacerRoutines.h"
#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"
#include "Support/InBackground.h"

namespace TextReplacer {

namespace {

bool moved(const FocusedText::Focus &read)
{
    if (read.element) {
        const FocusedText::Element system = FocusedText::systemWide();
        const FocusedText::Element now = system ? FocusedText::focusedElement(system) : FocusedText::Element();
        // No focused element now (a toolkit between two focus notices) says nothing either way: the window does.
        if (now) {
            // An empty answer means the two elements could not be compared, and the window check
            // below decides. A definite answer ends it here, so another field in the same window
            // counts as moved.
            if (const std::optional<bool> same = Accessibility::shared().isSameElement(read.element, now)) {
                if (!*same) {
                    const auto role = Accessibility::shared().attribute(now, AXAttribute::Role).toString();
                    DebugLog::log(QStringLiteral("insert: the focus left the field that was read — no key sent (it is on a %1)")
                                      .arg(role.value_or(QStringLiteral("?"))));
                }
                return !*same;
            }
        }
    }
    if (read.window != 0) {
        const std::optional<Workspace::Application> front = Workspace::shared().frontmostApplication();
        // A window of 0 on either side is unknown and proves nothing, so it does not count as a
        // move.
        if (front && front->window != 0 && front->window != read.window) {
            DebugLog::log(QStringLiteral("insert: another window has the focus than when the text was read — no key sent"));
            return true;
        }
    }
    return false;
}

} // namespace

QCoro::Task<bool> focusMoved(const KeyTrail &trail)
{
    const FocusedText::Focus read = trail.focus;
    // With neither an element nor a window recorded there is nothing to compare, and the pool is
    // not used.
    if (!read.element && read.window == 0)
        co_return false;
    const bool answer = co_await inBackground([&] { return moved(read); });
    co_return answer;
}

} // namespace TextReplacer
