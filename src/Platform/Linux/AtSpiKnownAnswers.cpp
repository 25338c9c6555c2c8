#include "AtSpiKnownAnswers.h"

#include "AtSpiWorker.h"
#include "CaretBox.h"
#include "TextOffsets.h"

#include <algorithm>
#include <iterator>

bool hasNoCounterpart(const QString &name)
{
    static constexpr QLatin1StringView names[] = {
        AXAttribute::SelectedTextMarkerRange, AXAttribute::TextInputMarkedRange,
        AXAttribute::TextInputMarkedTextMarkerRange, AXAttribute::StartTextMarker,
        AXAttribute::EndTextMarker, AXAttribute::ManualAccessibility,
        AXAttribute::InsertionPointLineNumber};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

Accessibility::Element contextElement(const AtSpiElement &from, const AtSpiConnection::FocusContext::Link &link)
{
    return AtSpiWorker::wrapAdopted(from.connection, referenced(link.accessible), timeoutOf(&from), AtspiRole(link.role));
}

namespace {

// The topmost editable ancestor, from the focus context's chain.
std::optional<Accessibility::Value> knownHighestEditableAncestor(const AtSpiElement &handle, AtspiRole role)
{
    if (auto known = knownEditableAncestor(handle))
        return known;
    const quint64 generation = handle.connection->contentGeneration();
    const auto states = knownStates(handle);
    const auto context = handle.connection->focusContext();
    const int index = context ? context->indexOf(handle.accessible) : -1;
    if (!states || index < 0)
        return std::nullopt;
    Accessibility::Value answer;
    if (role != ATSPI_ROLE_TERMINAL && hasBit(*states, ATSPI_STATE_EDITABLE)) {
        size_t top = size_t(index);
        while (top + 1 < context->chain.size() && context->chain[top + 1].editable)
            ++top;
        if (top + 1 == context->chain.size() && !context->reachesTop)
            return std::nullopt;
        answer = top == size_t(index)
            ? Accessibility::Value(
                AtSpiWorker::wrapAdopted(handle.connection, referenced(handle.accessible), timeoutOf(&handle), role))
            : Accessibility::Value(contextElement(handle, context->chain[top]));
    }
    rememberEditableAncestor(handle, answer, generation);
    return answer;
}

std::optional<Accessibility::Value> knownRelative(const AtSpiElement &handle, AtspiRole role, const QString &name);

} // namespace

std::optional<Accessibility::Value> knownAnswer(const AtSpiElement &handle, const QString &name)
{
    if (handle.kind == AtSpiElement::Kind::SystemWide) {
        if (name == AXAttribute::Role)
            return Accessibility::Value(AXRole::SystemWide);
        return std::nullopt;
    }
    const auto role = knownRole(handle);
    if (!role)
        return std::nullopt;
    if (name == AXAttribute::Role) {
        if (const auto answer = AtSpiWorker::axRole(*role, knownStates(handle)))
            return Accessibility::Value(*answer);
        return std::nullopt;
    }
    if (name == AXAttribute::Subrole) {
        if (*role == ATSPI_ROLE_PASSWORD_TEXT)
            return Accessibility::Value(AXSubrole::SecureTextField);
        return Accessibility::Value();
    }
    if (name == AXAttribute::Value) {
        if (const auto text = takeKnownText(handle, ValueAnswer))
            return Accessibility::Value(*text);
        return std::nullopt;
    }
    if (name == AXAttribute::NumberOfCharacters) {
        if (const auto text = takeKnownText(handle, CountAnswer))
            return Accessibility::Value(qint64(text->size()));
        return std::nullopt;
    }
    if (name == AXAttribute::HighestEditableAncestor)
        return knownHighestEditableAncestor(handle, *role);
    if (name == AXAttribute::Frame && AtSpiWorker::isWindowRole(*role)) {
        if (const auto frame = handle.connection->recentWindowFrame(handle.accessible))
            return Accessibility::Value(*frame);
        return std::nullopt;
    }
    return knownRelative(handle, *role, name);
}

namespace {

// The parent or the window, from the focus context.
std::optional<Accessibility::Value> knownRelative(const AtSpiElement &handle, AtspiRole role, const QString &name)
{
    const bool parent = name == AXAttribute::Parent;
    const bool window = name == AXAttribute::Window || name == AXAttribute::TopLevelUIElement;
    const bool focusedWindow = role == ATSPI_ROLE_APPLICATION
        && (name == AXAttribute::FocusedWindow || name == AXAttribute::MainWindow);
    if (!parent && !window && !focusedWindow)
        return std::nullopt;
    const auto context = handle.connection->focusContext();
    if (!context)
        return std::nullopt;
    int index = context->indexOf(handle.accessible);
    if (focusedWindow) {
        if (!context->reachesTop || size_t(index) + 1 != context->chain.size())
            return std::nullopt;
        index = 0;
    }
    if (index < 0)
        return std::nullopt;
    const auto &chain = context->chain;
    if (parent) {
        if (size_t(index) + 1 < chain.size())
            return Accessibility::Value(contextElement(handle, chain[size_t(index) + 1]));
        return context->reachesTop ? std::optional(Accessibility::Value()) : std::nullopt;
    }
    for (size_t i = size_t(index); i < chain.size(); ++i) {
        const AtspiRole linkRole = AtspiRole(chain[i].role);
        if (linkRole == ATSPI_ROLE_APPLICATION)
            break;
        if (AtSpiWorker::isWindowRole(linkRole))
            return Accessibility::Value(contextElement(handle, chain[i]));
    }
    // The focused window falls back to asking the application which of its windows is active.
    if (focusedWindow || !context->reachesTop)
        return std::nullopt;
    return Accessibility::Value();
}

} // namespace

std::optional<Accessibility::Value> knownParameterized(const AtSpiElement &handle, const QString &name,
                                                       const Accessibility::Value &parameter)
{
    const auto range = parameter.toRange();
    // Text markers and the like: no counterpart here.
    if (!range)
        return Accessibility::Value();
    if (name == AXAttribute::BoundsForRange) {
        // A caret between characters, or one character, whose boxes the handle already has.
        const auto text = knownTextForOffsets(handle);
        if (!text)
            return std::nullopt;
        const qint64 location = qMax<qint64>(range->location, 0);
        const qint64 total = TextOffsets::codePointCount(*text);
        const qint64 start = TextOffsets::toCodePoints(*text, location);
        if (start > total)
            return std::nullopt;
        const QHash<qint64, QRectF> boxes = knownBoxes(handle);
        if (range->length > 0) {
            const qint64 end = qMin(TextOffsets::toCodePoints(*text, location + range->length), total);
            if (qMax(end, start + 1) != start + 1) {
                if (const auto box = knownRangeBox(handle, start, end))
                    return Accessibility::Value(*box);
                return std::nullopt;
            }
            const auto box = boxes.constFind(start);
            if (box == boxes.constEnd())
                return std::nullopt;
            return Accessibility::Value(*box);
        }
        const CaretBox pick = caretBoxAt(start, total);
        const auto box = boxes.constFind(pick.character);
        if (box == boxes.constEnd())
            return std::nullopt;
        return Accessibility::Value(caretFromBox(*box, pick.rightEdge));
    }
    if (name != AXAttribute::StringForRange)
        return std::nullopt;
    const auto text = takeKnownText(handle, RangeAnswer);
    if (!text)
        return std::nullopt;
    const qint64 location = qMax<qint64>(range->location, 0);
    const qint64 length = qMax<qint64>(range->length, 0);
    if (location > text->size())
        return Accessibility::Value();
    return Accessibility::Value(text->mid(location, length));
}
