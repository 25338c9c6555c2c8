#pragma once

#include "AtSpiConnection.h"
#include "AtSpiElement.h"
#include "AtSpiHolders.h"
#include "Platform/Accessibility.h"

#include <QHash>
#include <QRectF>
#include <memory>
#include <optional>
#include <utility>

// Answers an element's requests on the connection thread. Its definitions are split by concern: the tree and
// the focus in AtSpiWorker.cpp, text and boxes in AtSpiWorkerText.cpp, writes in AtSpiWorkerEdits.cpp and
// the attributes' table in AtSpiAttributeHandlers.cpp.
class AtSpiWorker
{
public:
    AtSpiWorker(std::shared_ptr<AtSpiConnection> connection, int timeoutMs)
        : m_connection(std::move(connection))
        , m_timeoutMs(timeoutMs)
    {
    }

    Accessibility::Element wrap(Unref<AtspiAccessible> owned, std::optional<AtspiRole> knownRole = std::nullopt) const;

    // For an accessible of an application whose connection is already adopted (any thread).
    static Accessibility::Element wrapAdopted(const std::shared_ptr<AtSpiConnection> &connection,
                                              Unref<AtspiAccessible> owned, int timeoutMs,
                                              std::optional<AtspiRole> knownRole);

    static bool hasState(AtspiAccessible *accessible, AtspiStateType state);

    static quint64 stateBits(AtspiStateSet *states);

    // The handle's states, read at most once while they may be reused.
    static std::optional<quint64> statesOf(const AtSpiElement *handle);

    static bool handleHasState(const AtSpiElement *handle, AtspiStateType state);

    static std::optional<AtspiRole> roleOf(const AtSpiElement *handle);

    // The whole text, remembered on the handle for the requests that follow.
    static std::optional<QString> readText(const AtSpiElement *handle, AtspiText *text, unsigned answered);

    // The focus context and the element's index in its chain; no context when the element is not in it.
    std::pair<std::shared_ptr<const AtSpiConnection::FocusContext>, size_t> placeInFocusContext(
        AtspiAccessible *accessible) const;

    // The parent as the focus context knows it: absent when unknown there; a null element for none.
    std::optional<Unref<AtspiAccessible>> knownParent(AtspiAccessible *accessible) const;

    // An ancestor of the focused element keeps the editable state it had when the focus came (a container
    // does not turn editable around a field that has the focus); others are asked.
    bool isEditableAncestor(AtspiAccessible *accessible) const;

    Unref<AtspiAccessible> parentOf(AtspiAccessible *accessible) const;

    static std::optional<AtspiRole> role(AtspiAccessible *accessible);

    static bool isWindowRole(AtspiRole role);

    static bool isFieldRole(AtspiRole role);

    // Fields tell a text area from a text field by their states; states absent means not known yet.
    static std::optional<QString> axRole(AtspiRole role, std::optional<quint64> states);

    static QString axRole(AtspiRole role);

    // The text from the start up to codePoints characters (all of it for -1).
    static std::optional<QString> textPrefix(AtspiText *text, qint64 codePoints);

    // The selection, or the collapsed caret, in characters.
    static std::optional<std::pair<qint64, qint64>> selectionInCodePoints(AtspiText *text);

    // The selection (or the collapsed caret) and all of the text, asked together.
    static std::optional<std::pair<std::pair<qint64, qint64>, QString>> selectionAndText(const AtSpiElement *handle,
                                                                                         AtspiText *text);

    // The window of the focus context's chain: the first link with a window's role, before its application.
    static AtspiAccessible *windowLink(const AtSpiConnection::FocusContext &context);

    // Always read anew, with all of the text, which the requests right after it then reuse.
    static std::optional<Accessibility::Range> selectedRange(const AtSpiElement *handle, AtspiText *text);

    static std::optional<QRectF> extents(AtspiComponent *component);

    // A character's box. Some browsers answer an empty box at the origin for every character in screen
    // coordinates, and the right one for the range of that one character: that is asked then.
    static std::optional<QRectF> characterExtents(AtspiText *text, qint64 offset);

    // The boxes of the characters from..to, all requests sent before the first answer is awaited: one round
    // trip's wait instead of one per character. Missing where the application did not answer.
    static QHash<qint64, QRectF> characterExtentsAll(AtspiAccessible *accessible, qint64 from, qint64 to, int timeoutMs);

    static QHash<qint64, QRectF> extentsAll(AtspiAccessible *accessible, qint64 from, qint64 to, int timeoutMs,
                                            bool asRanges);

    // A character's box. A handle asked for a second box is laying out a run: it gets every box between the
    // ones asked so far in one go.
    std::optional<QRectF> characterBox(const AtSpiElement *handle, AtspiText *text, qint64 offset, qint64 total) const;

    static constexpr qint64 maxBoxesAtOnce = 64;

    // The box of the characters from..to (to excluded), with the boxes of the carets at its two ends that the
    // handle does not have yet, all asked before the first answer is awaited: a run is placed by its range and
    // its ends. Absent where the application did not answer the range.
    std::optional<QRectF> rangeWithEnds(const AtSpiElement *handle, AtspiText *text, qint64 from, qint64 to,
                                        qint64 total) const;

    std::optional<QRectF> boundsForRange(const AtSpiElement *handle, AtspiText *text, Accessibility::Range range) const;

    static std::optional<QRectF> rangeExtents(AtspiText *text, qint64 from, qint64 to);

    // The topmost of the unbroken chain of editable elements that holds this one.
    Unref<AtspiAccessible> highestEditableAncestor(const AtSpiElement *handle) const;

    // The window around an element of the focus context; absent when the context cannot tell.
    std::optional<Unref<AtspiAccessible>> knownWindow(AtspiAccessible *accessible) const;

    Unref<AtspiAccessible> windowOf(AtspiAccessible *accessible) const;

    Unref<AtspiAccessible> applicationOf(AtspiAccessible *accessible) const;

    static bool isFocused(AtspiAccessible *accessible);

    static Unref<AtspiAccessible> activeWindow(AtspiAccessible *application);

    // The focused element inside an application: the tracked focus when it belongs there, else a search
    // of the active window.
    Unref<AtspiAccessible> focusedIn(AtspiAccessible *application) const;

    static Unref<AtspiAccessible> applicationWithProcess(qint64 processId);

    // The focused element of the frontmost application, found by a search. A toolkit that makes a field's
    // accessible only after the field took the focus never sends that focus event.
    Unref<AtspiAccessible> focusedInFrontmost() const;

    Accessibility::Value systemWideAttribute(const QString &name) const;

    // The field that took the focus last, no other element taking it since, while its application is still the
    // frontmost: a keyboard grab (the trigger's own) took the focus a moment ago, and gives it back when it ends.
    bool focusOnlyGrabbedAway(AtspiAccessible *accessible) const;

    // The element as the system-wide focus, when it still has the focus.
    Accessibility::Value focusedElementAnswer(Unref<AtspiAccessible> owned) const;

    // What an attribute's handler is given: the element, its role, the name asked (one handler may answer
    // several names) and, for the text attributes, the element's text.
    struct AttributeRead
    {
        const AtSpiElement *handle;
        AtspiAccessible *accessible;
        AtspiRole role;
        const QString &name;
        AtspiText *text;
    };

    // Answers through the table of attribute handlers.
    Accessibility::Value attribute(const AtSpiElement *handle, const QString &name) const;

    Accessibility::Value readRole(const AttributeRead &read) const;

    Accessibility::Value readSubrole(const AttributeRead &read) const;

    // A string libatspi hands over for the caller to free.
    static Accessibility::Value ownedString(gchar *(*get)(AtspiAccessible *, GError **), AtspiAccessible *accessible);

    Accessibility::Value readRoleDescription(const AttributeRead &read) const;

    Accessibility::Value readTitle(const AttributeRead &read) const;

    Accessibility::Value readDescription(const AttributeRead &read) const;

    Accessibility::Value readFocused(const AttributeRead &read) const;

    Accessibility::Value readEnabled(const AttributeRead &read) const;

    Accessibility::Value readParent(const AttributeRead &read) const;

    Accessibility::Value readChildren(const AttributeRead &read) const;

    Accessibility::Value readWindow(const AttributeRead &read) const;

    Accessibility::Value readFocusedUIElement(const AttributeRead &read) const;

    Accessibility::Value readFocusedWindow(const AttributeRead &read) const;

    Accessibility::Value readHighestEditableAncestor(const AttributeRead &read) const;

    Accessibility::Value readEditableAncestor(const AttributeRead &read) const;

    // The frame, its position or its size.
    Accessibility::Value readFrame(const AttributeRead &read) const;

    Accessibility::Value readValue(const AttributeRead &read) const;

    Accessibility::Value readNumberOfCharacters(const AttributeRead &read) const;

    Accessibility::Value readSelectedTextRange(const AttributeRead &read) const;

    Accessibility::Value readSelectedText(const AttributeRead &read) const;

    Accessibility::Value parameterized(const AtSpiElement *handle, const QString &name,
                                       const Accessibility::Value &parameter) const;

    bool setAttribute(AtspiAccessible *accessible, const QString &name, const Accessibility::Value &value) const;

    // The range of UTF-16 units replaced by offsets; absent where the element has no editable text.
    std::optional<bool> replaceText(AtspiAccessible *accessible, Accessibility::Range range, const QString &replacement) const;

    // Replaces the characters from..to and leaves the caret after the new text. Two bus requests. When the
    // insert answers failure after the delete went through, the field tells what happened: the new text is
    // there after all (a late answer), or the removed text goes back, so that a failed write leaves the field
    // as it was (the caller then types instead). An application whose editable text does nothing is refused
    // from then on.
    bool editRange(AtspiAccessible *accessible, AtspiText *text, AtspiEditableText *editable, qint64 from, qint64 to,
                   const QString &replacement) const;

    std::optional<bool> isSettable(AtspiAccessible *accessible, const QString &name) const;

    static QString fromUtf8(const Freed<gchar> &text);

    // A rectangle answered in screen coordinates; absent when its request failed.
    static std::optional<QRectF> screenRect(AtspiRect *answer, const HeldError &error);

    // The first selection's ends in order; absent when there is none or the request failed.
    static std::optional<std::pair<qint64, qint64>> firstSelection(AtspiText *text);

private:
    std::shared_ptr<AtSpiConnection> m_connection;
    int m_timeoutMs;
};
