#pragma once

#include "AtSpiConnection.h"
#include "Platform/Accessibility.h"

#include <QHash>
#include <QMutex>
#include <atomic>
#include <optional>

// What an Element carries here: a referenced accessible (none for the system-wide element) and the
// time-out of the requests made through it.
class AtSpiElement final : public Accessibility::Element::Handle
{
public:
    enum class Kind { SystemWide, Object };

    AtSpiElement(std::shared_ptr<AtSpiConnection> connection, Kind kind, AtspiAccessible *owned, int timeoutMs);
    ~AtSpiElement() override;

    // What the handle already knows. Its role is kept for its whole life; states and text only while the
    // handle is young and never across a write, a retry pause or a focus change. A text answer (value,
    // range) is given from the remembered text at most once: asking the same again means asking anew.
    struct Memo
    {
        std::optional<AtspiRole> role;
        std::optional<quint64> states; // bit n: AtspiStateType n
        quint64 statesGeneration = 0;
        std::optional<QString> text; // all of it
        quint64 textGeneration = 0;
        unsigned served = 0; // text answers already given from `text`
        std::optional<Accessibility::Value> editableAncestor;
        quint64 editableGeneration = 0;
        QHash<qint64, QRectF> boxes; // character offset → its box on screen
        QHash<std::pair<qint64, qint64>, QRectF> rangeBoxes; // characters [from, to) → their box on screen
        quint64 boxesGeneration = 0;
        // The text and the selection read when the boxes were; boxes of another layout are dropped.
        std::optional<std::pair<QString, std::pair<qint64, qint64>>> laidOut;
    };

    // Whether what was read at that generation may still be reused.
    bool fresh(quint64 generation) const;

    std::shared_ptr<AtSpiConnection> connection;
    Kind kind;
    AtspiAccessible *accessible;
    mutable std::atomic<int> timeoutMs;
    const qint64 bornAtMs;
    mutable QMutex mutex;
    mutable Memo memo; // guarded by mutex
};

// Text answers that may each be given once from a handle's remembered text.
enum TextAnswer : unsigned {
    ValueAnswer = 1,
    CountAnswer = 2,
    RangeAnswer = 4,
};

std::optional<AtspiRole> knownRole(const AtSpiElement &handle);

std::optional<quint64> knownStates(const AtSpiElement &handle);

bool hasBit(quint64 states, AtspiStateType state);

// The remembered text, when it may still answer `answer`; marks it as given.
std::optional<QString> takeKnownText(const AtSpiElement &handle, unsigned answer);

// The remembered text for working out offsets, however often it has answered.
std::optional<QString> knownTextForOffsets(const AtSpiElement &handle);

void rememberText(const AtSpiElement &handle, const QString &text, quint64 generation, unsigned answered);

void rememberStates(const AtSpiElement &handle, quint64 states, quint64 generation);

std::optional<Accessibility::Value> knownEditableAncestor(const AtSpiElement &handle);

void rememberEditableAncestor(const AtSpiElement &handle, const Accessibility::Value &value, quint64 generation);

// The character boxes the handle may still use (all of them are forgotten once they may be out of date).
QHash<qint64, QRectF> knownBoxes(const AtSpiElement &handle);

// A handle is shared by the questions of one press; a new press begins with reading the selection. Boxes read
// before it stay only while the text and the selection are as they were (a key typed in between moves them).
void keepBoxesIfLaidOutAsBefore(const AtSpiElement &handle, const QString &text, std::pair<qint64, qint64> selection);

std::optional<QRectF> knownRangeBox(const AtSpiElement &handle, qint64 from, qint64 to);

void rememberBoxes(const AtSpiElement &handle, const QHash<qint64, QRectF> &boxes, quint64 generation,
                   const QHash<std::pair<qint64, qint64>, QRectF> &rangeBoxes = {});

// The time-out of requests made through the element; the default one without an element.
int timeoutOf(const AtSpiElement *element);
