#include "AtSpiElement.h"

#include "AtSpiAccessibility.h"

#include <chrono>

namespace {

// How long after it was made a handle may reuse what it read. A press asks for the focused element for its
// snapshot and again for its underline (both get the same handle while nothing changed), and its requests
// follow each other within milliseconds; a handle kept longer (to watch a field, or to poll it) always asks
// the application.
constexpr qint64 memoLifetimeMs = 100;

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

AtSpiElement::AtSpiElement(std::shared_ptr<AtSpiConnection> connection, Kind kind, AtspiAccessible *owned,
                           int timeoutMs)
    : connection(std::move(connection))
    , kind(kind)
    , accessible(owned)
    , timeoutMs(timeoutMs)
    , bornAtMs(monotonicMs())
{
}

AtSpiElement::~AtSpiElement()
{
    if (accessible)
        connection->release(Unref<AtspiAccessible>(accessible));
}

bool AtSpiElement::fresh(quint64 generation) const
{
    return generation == connection->contentGeneration() && monotonicMs() - bornAtMs <= memoLifetimeMs;
}

std::optional<AtspiRole> knownRole(const AtSpiElement &handle)
{
    QMutexLocker lock(&handle.mutex);
    return handle.memo.role;
}

std::optional<quint64> knownStates(const AtSpiElement &handle)
{
    QMutexLocker lock(&handle.mutex);
    if (handle.memo.states && handle.fresh(handle.memo.statesGeneration))
        return handle.memo.states;
    return std::nullopt;
}

bool hasBit(quint64 states, AtspiStateType state)
{
    return state < 64 && (states >> state) & 1;
}

std::optional<QString> takeKnownText(const AtSpiElement &handle, unsigned answer)
{
    QMutexLocker lock(&handle.mutex);
    if (!handle.memo.text || !handle.fresh(handle.memo.textGeneration)
        || (handle.memo.served & answer))
        return std::nullopt;
    handle.memo.served |= answer;
    return handle.memo.text;
}

std::optional<QString> knownTextForOffsets(const AtSpiElement &handle)
{
    QMutexLocker lock(&handle.mutex);
    if (handle.memo.text && handle.fresh(handle.memo.textGeneration))
        return handle.memo.text;
    return std::nullopt;
}

void rememberText(const AtSpiElement &handle, const QString &text, quint64 generation, unsigned answered)
{
    QMutexLocker lock(&handle.mutex);
    handle.memo.text = text;
    handle.memo.textGeneration = generation;
    handle.memo.served = answered;
}

void rememberStates(const AtSpiElement &handle, quint64 states, quint64 generation)
{
    QMutexLocker lock(&handle.mutex);
    handle.memo.states = states;
    handle.memo.statesGeneration = generation;
}

std::optional<Accessibility::Value> knownEditableAncestor(const AtSpiElement &handle)
{
    QMutexLocker lock(&handle.mutex);
    if (handle.memo.editableAncestor && handle.fresh(handle.memo.editableGeneration))
        return handle.memo.editableAncestor;
    return std::nullopt;
}

void rememberEditableAncestor(const AtSpiElement &handle, const Accessibility::Value &value, quint64 generation)
{
    QMutexLocker lock(&handle.mutex);
    handle.memo.editableAncestor = value;
    handle.memo.editableGeneration = generation;
}

QHash<qint64, QRectF> knownBoxes(const AtSpiElement &handle)
{
    QMutexLocker lock(&handle.mutex);
    if (!handle.fresh(handle.memo.boxesGeneration)) {
        handle.memo.boxes.clear();
        handle.memo.rangeBoxes.clear();
    }
    return handle.memo.boxes;
}

void keepBoxesIfLaidOutAsBefore(const AtSpiElement &handle, const QString &text, std::pair<qint64, qint64> selection)
{
    QMutexLocker lock(&handle.mutex);
    if (handle.memo.laidOut && handle.memo.laidOut->first == text && handle.memo.laidOut->second == selection)
        return;
    handle.memo.boxes.clear();
    handle.memo.rangeBoxes.clear();
    handle.memo.laidOut = std::make_pair(text, selection);
}

std::optional<QRectF> knownRangeBox(const AtSpiElement &handle, qint64 from, qint64 to)
{
    QMutexLocker lock(&handle.mutex);
    if (!handle.fresh(handle.memo.boxesGeneration))
        return std::nullopt;
    const auto found = handle.memo.rangeBoxes.constFind({from, to});
    if (found == handle.memo.rangeBoxes.constEnd())
        return std::nullopt;
    return *found;
}

void rememberBoxes(const AtSpiElement &handle, const QHash<qint64, QRectF> &boxes, quint64 generation,
                   const QHash<std::pair<qint64, qint64>, QRectF> &rangeBoxes)
{
    QMutexLocker lock(&handle.mutex);
    if (handle.memo.boxesGeneration != generation) {
        handle.memo.boxes.clear();
        handle.memo.rangeBoxes.clear();
    }
    handle.memo.boxesGeneration = generation;
    handle.memo.boxes.insert(boxes);
    handle.memo.rangeBoxes.insert(rangeBoxes);
}

int timeoutOf(const AtSpiElement *element)
{
    return element ? element->timeoutMs.load() : AtSpiAccessibility::defaultTimeoutMs;
}
