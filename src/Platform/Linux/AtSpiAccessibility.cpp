#include "AtSpiAccessibility.h"

#include "AtSpiConnection.h"
#include "AtSpiHolders.h"
#include "AtSpiQueries.h"
#include "AtSpiStatus.h"
#include "TextOffsets.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QHash>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

#include <atspi/atspi.h>
#include <dbus/dbus.h>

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

// What an Element carries here: a referenced accessible (none for the system-wide element) and the
// time-out of the requests made through it.
class AtSpiElement final : public Accessibility::Element::Handle
{
public:
    enum class Kind { SystemWide, Object };

    AtSpiElement(std::shared_ptr<AtSpiConnection> connection, Kind kind, AtspiAccessible *owned, int timeoutMs)
        : connection(std::move(connection))
        , kind(kind)
        , accessible(owned)
        , timeoutMs(timeoutMs)
        , bornAtMs(monotonicMs())
    {
    }
    ~AtSpiElement() override
    {
        if (accessible)
            connection->release(Unref<AtspiAccessible>(accessible));
    }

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

    bool fresh(quint64 generation) const
    {
        return generation == connection->contentGeneration() && monotonicMs() - bornAtMs <= memoLifetimeMs;
    }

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

// The remembered text, when it may still answer `answer`; marks it as given.
std::optional<QString> takeKnownText(const AtSpiElement &handle, unsigned answer)
{
    QMutexLocker lock(&handle.mutex);
    if (!handle.memo.text || !handle.fresh(handle.memo.textGeneration)
        || (handle.memo.served & answer))
        return std::nullopt;
    handle.memo.served |= answer;
    return handle.memo.text;
}

// The remembered text for working out offsets, however often it has answered.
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

// The character boxes the handle may still use (all of them are forgotten once they may be out of date).
QHash<qint64, QRectF> knownBoxes(const AtSpiElement &handle)
{
    QMutexLocker lock(&handle.mutex);
    if (!handle.fresh(handle.memo.boxesGeneration)) {
        handle.memo.boxes.clear();
        handle.memo.rangeBoxes.clear();
    }
    return handle.memo.boxes;
}

// A handle is shared by the questions of one press; a new press begins with reading the selection. Boxes read
// before it stay only while the text and the selection are as they were (a key typed in between moves them).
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
                   const QHash<std::pair<qint64, qint64>, QRectF> &rangeBoxes = {})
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

// Which character's box places a caret at a character offset: the left edge of the character after it, or the
// right edge of the last one.
struct CaretBox
{
    qint64 character;
    bool rightEdge;
};

CaretBox caretBoxAt(qint64 start, qint64 total)
{
    if (start < total)
        return {start, false};
    if (start > 0)
        return {start - 1, true};
    return {0, false};
}

QRectF caretFromBox(const QRectF &box, bool rightEdge)
{
    return QRectF(rightEdge ? box.x() + box.width() : box.x(), box.y(), 0, box.height());
}

// One D-Bus message, unreferenced on every path.
struct Message
{
    DBusMessage *message = nullptr;
    explicit Message(DBusMessage *m = nullptr) : message(m) {}
    Message(Message &&other) noexcept : message(std::exchange(other.message, nullptr)) {}
    Message &operator=(Message &&other) noexcept
    {
        std::swap(message, other.message);
        return *this;
    }
    ~Message()
    {
        if (message)
            dbus_message_unref(message);
    }
    explicit operator bool() const { return message != nullptr; }
};

// A request to one of the accessible's interfaces, or nothing when libatspi has not told where it lives.
Message methodCall(AtspiAccessible *accessible, const char *interface, const char *method)
{
    AtspiApplication *application = accessible ? accessible->parent.app : nullptr;
    if (!application || !application->bus || !application->bus_name || !accessible->parent.path)
        return Message();
    return Message(dbus_message_new_method_call(application->bus_name, accessible->parent.path, interface, method));
}

// Sends every request before waiting for the first answer: the wait of one round trip instead of one per
// request. Each answer is empty where its request failed or timed out.
std::vector<Message> callAll(AtspiAccessible *accessible, std::vector<Message> calls, int timeoutMs)
{
    std::vector<Message> replies(calls.size());
    AtspiApplication *application = accessible ? accessible->parent.app : nullptr;
    if (!application || !application->bus)
        return replies;
    std::vector<DBusPendingCall *> pending(calls.size(), nullptr);
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] && !dbus_connection_send_with_reply(application->bus, calls[i].message, &pending[i], timeoutMs))
            pending[i] = nullptr;
    }
    for (size_t i = 0; i < calls.size(); ++i) {
        if (!pending[i])
            continue;
        dbus_pending_call_block(pending[i]);
        Message reply(dbus_pending_call_steal_reply(pending[i]));
        dbus_pending_call_unref(pending[i]);
        if (reply && dbus_message_get_type(reply.message) == DBUS_MESSAGE_TYPE_METHOD_RETURN)
            replies[i] = std::move(reply);
    }
    return replies;
}

// The int32 inside a property's variant answer.
std::optional<qint32> variantInt(const Message &reply)
{
    DBusMessageIter iter;
    DBusMessageIter variant;
    if (!reply || !dbus_message_iter_init(reply.message, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
        return std::nullopt;
    dbus_message_iter_recurse(&iter, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_INT32)
        return std::nullopt;
    dbus_int32_t value = 0;
    dbus_message_iter_get_basic(&variant, &value);
    return qint32(value);
}

// A state set's answer ("au": 32 states a word) as bits by state number.
std::optional<quint64> stateWords(const Message &reply)
{
    DBusMessageIter iter;
    DBusMessageIter array;
    if (!reply || !dbus_message_iter_init(reply.message, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return std::nullopt;
    dbus_message_iter_recurse(&iter, &array);
    quint64 bits = 0;
    for (int word = 0; word < 2 && dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_UINT32; ++word) {
        dbus_uint32_t value = 0;
        dbus_message_iter_get_basic(&array, &value);
        bits |= quint64(value) << (32 * word);
        dbus_message_iter_next(&array);
    }
    return bits;
}

QString fromUtf8(const Freed<gchar> &text)
{
    return QString::fromUtf8(text.get());
}

// A rectangle answered in screen coordinates; absent when its request failed.
std::optional<QRectF> screenRect(AtspiRect *answer, const HeldError &error)
{
    const Freed<AtspiRect> rect(answer);
    if (error.failed() || !rect)
        return std::nullopt;
    return QRectF(rect->x, rect->y, rect->width, rect->height);
}

// The first selection's ends in order; absent when there is none or the request failed.
std::optional<std::pair<qint64, qint64>> firstSelection(AtspiText *text)
{
    HeldError error;
    const Freed<AtspiRange> range(atspi_text_get_selection(text, 0, error));
    if (error.failed() || !range)
        return std::nullopt;
    const std::pair<qint64, qint64> ends{qMin(range->start_offset, range->end_offset),
                                         qMax(range->start_offset, range->end_offset)};
    if (ends.first < 0)
        return std::nullopt;
    return ends;
}

// Everything below runs on the connection thread.
class Worker
{
public:
    Worker(std::shared_ptr<AtSpiConnection> connection, int timeoutMs)
        : m_connection(std::move(connection))
        , m_timeoutMs(timeoutMs)
    {
    }

    Accessibility::Element wrap(Unref<AtspiAccessible> owned, std::optional<AtspiRole> knownRole = std::nullopt) const
    {
        if (!owned)
            return {};
        m_connection->adopt(owned.get());
        return wrapAdopted(m_connection, std::move(owned), m_timeoutMs, knownRole);
    }

    // For an accessible of an application whose connection is already adopted (any thread).
    static Accessibility::Element wrapAdopted(const std::shared_ptr<AtSpiConnection> &connection,
                                              Unref<AtspiAccessible> owned, int timeoutMs,
                                              std::optional<AtspiRole> knownRole)
    {
        auto handle = std::make_shared<AtSpiElement>(connection, AtSpiElement::Kind::Object, owned.release(), timeoutMs);
        handle->memo.role = knownRole;
        return Accessibility::Element(std::move(handle));
    }

    static bool hasState(AtspiAccessible *accessible, AtspiStateType state)
    {
        return AtSpiQueries::hasState(accessible, state);
    }

    static quint64 stateBits(AtspiStateSet *states)
    {
        quint64 bits = 0;
        for (int state = 0; state < 64 && state < ATSPI_STATE_LAST_DEFINED; ++state) {
            if (atspi_state_set_contains(states, AtspiStateType(state)))
                bits |= quint64(1) << state;
        }
        return bits;
    }

    // The handle's states, read at most once while they may be reused.
    static std::optional<quint64> statesOf(const AtSpiElement *handle)
    {
        if (const auto known = knownStates(*handle))
            return known;
        const quint64 generation = handle->connection->contentGeneration();
        Unref<AtspiStateSet> states(atspi_accessible_get_state_set(handle->accessible));
        if (!states)
            return std::nullopt;
        const quint64 bits = stateBits(states.get());
        rememberStates(*handle, bits, generation);
        return bits;
    }

    static bool handleHasState(const AtSpiElement *handle, AtspiStateType state)
    {
        const auto states = statesOf(handle);
        return states && hasBit(*states, state);
    }

    static std::optional<AtspiRole> roleOf(const AtSpiElement *handle)
    {
        if (const auto known = knownRole(*handle))
            return known;
        const auto fetched = role(handle->accessible);
        if (fetched) {
            QMutexLocker lock(&handle->mutex);
            handle->memo.role = fetched;
        }
        return fetched;
    }

    // The whole text, remembered on the handle for the requests that follow.
    static std::optional<QString> readText(const AtSpiElement *handle, AtspiText *text, unsigned answered)
    {
        const quint64 generation = handle->connection->contentGeneration();
        auto all = textPrefix(text, -1);
        if (all)
            rememberText(*handle, *all, generation, answered);
        return all;
    }

    // The focus context and the element's index in its chain; no context when the element is not in it.
    std::pair<std::shared_ptr<const AtSpiConnection::FocusContext>, size_t> placeInFocusContext(
        AtspiAccessible *accessible) const
    {
        auto context = m_connection->focusContext();
        const int index = context ? context->indexOf(accessible) : -1;
        if (index < 0)
            return {nullptr, 0};
        return {std::move(context), size_t(index)};
    }

    // The parent as the focus context knows it: absent when unknown there; a null element for none.
    std::optional<Unref<AtspiAccessible>> knownParent(AtspiAccessible *accessible) const
    {
        const auto [context, index] = placeInFocusContext(accessible);
        if (!context)
            return std::nullopt;
        if (index + 1 < context->chain.size())
            return referenced(context->chain[index + 1].accessible);
        if (context->reachesTop)
            return Unref<AtspiAccessible>();
        return std::nullopt;
    }

    // An ancestor of the focused element keeps the editable state it had when the focus came (a container
    // does not turn editable around a field that has the focus); others are asked.
    bool isEditableAncestor(AtspiAccessible *accessible) const
    {
        if (const auto context = m_connection->focusContext()) {
            if (const int index = context->indexOf(accessible); index > 0)
                return context->chain[size_t(index)].editable;
        }
        return hasState(accessible, ATSPI_STATE_EDITABLE);
    }

    Unref<AtspiAccessible> parentOf(AtspiAccessible *accessible) const
    {
        if (auto known = knownParent(accessible))
            return std::move(*known);
        HeldError error;
        Unref<AtspiAccessible> parent(atspi_accessible_get_parent(accessible, error));
        if (error.failed())
            return nullptr;
        return parent;
    }

    static std::optional<AtspiRole> role(AtspiAccessible *accessible)
    {
        return AtSpiQueries::role(accessible);
    }

    static bool isWindowRole(AtspiRole role)
    {
        return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_WINDOW
            || role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER || role == ATSPI_ROLE_COLOR_CHOOSER;
    }

    static bool isFieldRole(AtspiRole role)
    {
        return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_PASSWORD_TEXT
            || role == ATSPI_ROLE_SPIN_BUTTON;
    }

    // Fields tell a text area from a text field by their states; states absent means not known yet.
    static std::optional<QString> axRole(AtspiRole role, std::optional<quint64> states)
    {
        if (isFieldRole(role)) {
            if (!states)
                return std::nullopt;
            return hasBit(*states, ATSPI_STATE_MULTI_LINE) ? AXRole::TextArea : AXRole::TextField;
        }
        return axRole(role);
    }

    static QString axRole(AtspiRole role)
    {
        switch (role) {
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_TERMINAL:
        case ATSPI_ROLE_EDITBAR:
            return AXRole::TextArea;
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_FRAME:
            return AXRole::WebArea;
        case ATSPI_ROLE_COMBO_BOX:
            return AXRole::ComboBox;
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
            return AXRole::Button;
        case ATSPI_ROLE_CHECK_BOX:
            return AXRole::CheckBox;
        case ATSPI_ROLE_RADIO_BUTTON:
            return AXRole::RadioButton;
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
            return AXRole::StaticText;
        case ATSPI_ROLE_LINK:
            return AXRole::Link;
        case ATSPI_ROLE_IMAGE:
            return AXRole::Image;
        case ATSPI_ROLE_LIST:
        case ATSPI_ROLE_LIST_BOX:
            return AXRole::List;
        case ATSPI_ROLE_TABLE:
        case ATSPI_ROLE_TREE_TABLE:
            return AXRole::Table;
        case ATSPI_ROLE_MENU:
            return AXRole::Menu;
        case ATSPI_ROLE_MENU_ITEM:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
        case ATSPI_ROLE_RADIO_MENU_ITEM:
            return AXRole::MenuItem;
        case ATSPI_ROLE_MENU_BAR:
            return AXRole::MenuBar;
        case ATSPI_ROLE_TOOL_BAR:
            return AXRole::Toolbar;
        case ATSPI_ROLE_SCROLL_PANE:
            return AXRole::ScrollArea;
        case ATSPI_ROLE_SCROLL_BAR:
            return AXRole::ScrollBar;
        case ATSPI_ROLE_SLIDER:
            return AXRole::Slider;
        case ATSPI_ROLE_APPLICATION:
            return AXRole::Application;
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_FILLER:
        case ATSPI_ROLE_SECTION:
        case ATSPI_ROLE_GROUPING:
        case ATSPI_ROLE_FORM:
            return AXRole::Group;
        default:
            return isWindowRole(role) ? AXRole::Window : AXRole::Unknown;
        }
    }

    // The text from the start up to codePoints characters (all of it for -1).
    static std::optional<QString> textPrefix(AtspiText *text, qint64 codePoints)
    {
        HeldError error;
        const Freed<gchar> raw(
            atspi_text_get_text(text, 0, codePoints < 0 ? -1 : gint(qMin<qint64>(codePoints, INT_MAX)), error));
        if (error.failed() || !raw)
            return std::nullopt;
        return fromUtf8(raw);
    }

    // The selection, or the collapsed caret, in characters.
    static std::optional<std::pair<qint64, qint64>> selectionInCodePoints(AtspiText *text)
    {
        HeldError error;
        const gint selections = atspi_text_get_n_selections(text, error);
        if (!error.failed() && selections > 0) {
            if (const auto selection = firstSelection(text))
                return selection;
        }
        HeldError caretError;
        const gint caret = atspi_text_get_caret_offset(text, caretError);
        if (caretError.failed() || caret < 0)
            return std::nullopt;
        return std::pair<qint64, qint64>{caret, caret};
    }

    // The selection (or the collapsed caret) and all of the text, asked together.
    static std::optional<std::pair<std::pair<qint64, qint64>, QString>> selectionAndText(const AtSpiElement *handle,
                                                                                         AtspiText *text)
    {
        AtspiAccessible *accessible = handle->accessible;
        std::vector<Message> calls;
        calls.push_back(methodCall(accessible, "org.a11y.atspi.Text", "GetNSelections"));
        Message caret = methodCall(accessible, "org.freedesktop.DBus.Properties", "Get");
        const char *interface = "org.a11y.atspi.Text";
        const char *property = "CaretOffset";
        if (caret
            && !dbus_message_append_args(caret.message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                         DBUS_TYPE_INVALID))
            caret = Message();
        calls.push_back(std::move(caret));
        Message all = methodCall(accessible, "org.a11y.atspi.Text", "GetText");
        const dbus_int32_t from = 0;
        const dbus_int32_t to = -1;
        if (all && !dbus_message_append_args(all.message, DBUS_TYPE_INT32, &from, DBUS_TYPE_INT32, &to, DBUS_TYPE_INVALID))
            all = Message();
        calls.push_back(std::move(all));
        // A snapshot of the focused field asks for its window's frame next: it comes along.
        const auto context = handle->connection->focusContext();
        AtspiAccessible *window = context && context->indexOf(accessible) == 0 ? windowLink(*context) : nullptr;
        if (window && (window->parent.app != accessible->parent.app || handle->connection->recentWindowFrame(window)))
            window = nullptr;
        if (window) {
            Message frame = methodCall(window, "org.a11y.atspi.Component", "GetExtents");
            const dbus_uint32_t coordinates = ATSPI_COORD_TYPE_SCREEN;
            if (frame
                && !dbus_message_append_args(frame.message, DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID))
                frame = Message();
            calls.push_back(std::move(frame));
        }
        if (!calls[0] || !calls[1] || !calls[2]) {
            // Where libatspi keeps the element's address to itself: one request after the other.
            const auto selection = selectionInCodePoints(text);
            const auto prefix = selection ? readText(handle, text, 0) : std::nullopt;
            if (!prefix)
                return std::nullopt;
            return std::make_pair(*selection, *prefix);
        }
        const quint64 generation = handle->connection->contentGeneration();
        const std::vector<Message> replies = callAll(accessible, std::move(calls), handle->timeoutMs.load());
        if (window) {
            if (const auto frame = rectStruct(replies[3]))
                handle->connection->rememberWindowFrame(window, *frame, generation);
        }
        const char *utf8 = nullptr;
        if (!replies[2] || !dbus_message_get_args(replies[2].message, nullptr, DBUS_TYPE_STRING, &utf8, DBUS_TYPE_INVALID))
            return std::nullopt;
        const QString textNow = QString::fromUtf8(utf8);
        rememberText(*handle, textNow, generation, 0);
        dbus_int32_t selections = 0;
        if (replies[0]
            && dbus_message_get_args(replies[0].message, nullptr, DBUS_TYPE_INT32, &selections, DBUS_TYPE_INVALID)
            && selections > 0) {
            if (const auto selection = firstSelection(text))
                return std::make_pair(*selection, textNow);
        }
        const auto caretOffset = variantInt(replies[1]);
        if (!caretOffset || *caretOffset < 0)
            return std::nullopt;
        return std::make_pair(std::pair<qint64, qint64>{*caretOffset, *caretOffset}, textNow);
    }

    // The window of the focus context's chain: the first link with a window's role, before its application.
    static AtspiAccessible *windowLink(const AtSpiConnection::FocusContext &context)
    {
        for (const AtSpiConnection::FocusContext::Link &link : context.chain) {
            if (link.role == ATSPI_ROLE_APPLICATION)
                break;
            if (isWindowRole(AtspiRole(link.role)))
                return link.accessible;
        }
        return nullptr;
    }

    // A Component's extents answer: one (iiii) structure.
    static std::optional<QRectF> rectStruct(const Message &reply)
    {
        DBusMessageIter iter;
        DBusMessageIter fields;
        if (!reply || !dbus_message_iter_init(reply.message, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT)
            return std::nullopt;
        dbus_message_iter_recurse(&iter, &fields);
        dbus_int32_t values[4] = {0, 0, 0, 0};
        for (dbus_int32_t &value : values) {
            if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32)
                return std::nullopt;
            dbus_message_iter_get_basic(&fields, &value);
            dbus_message_iter_next(&fields);
        }
        return QRectF(values[0], values[1], values[2], values[3]);
    }

    // Always read anew, with all of the text, which the requests right after it then reuse.
    static std::optional<Accessibility::Range> selectedRange(const AtSpiElement *handle, AtspiText *text)
    {
        const auto read = selectionAndText(handle, text);
        if (!read)
            return std::nullopt;
        const auto &[selection, all] = *read;
        keepBoxesIfLaidOutAsBefore(*handle, all, selection);
        const qint64 start = TextOffsets::toUtf16(all, selection.first);
        const qint64 end = TextOffsets::toUtf16(all, selection.second);
        return Accessibility::Range{start, end - start};
    }

    static std::optional<QRectF> extents(AtspiComponent *component)
    {
        HeldError error;
        return screenRect(atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error), error);
    }

    // A character's box. Some browsers answer an empty box at the origin for every character in screen
    // coordinates, and the right one for the range of that one character: that is asked then.
    static std::optional<QRectF> characterExtents(AtspiText *text, qint64 offset)
    {
        HeldError error;
        const auto box =
            screenRect(atspi_text_get_character_extents(text, gint(offset), ATSPI_COORD_TYPE_SCREEN, error), error);
        if (!box || box->height() > 0)
            return box;
        return rangeExtents(text, offset, offset + 1);
    }

    // The boxes of the characters from..to, all requests sent before the first answer is awaited: one round
    // trip's wait instead of one per character. Missing where the application did not answer.
    static QHash<qint64, QRectF> characterExtentsAll(AtspiAccessible *accessible, qint64 from, qint64 to, int timeoutMs)
    {
        QHash<qint64, QRectF> boxes = extentsAll(accessible, from, to, timeoutMs, false);
        // Empty boxes (see characterExtents) are asked again as one-character ranges.
        bool empty = false;
        for (auto it = boxes.begin(); it != boxes.end();) {
            if (it->height() <= 0) {
                empty = true;
                it = boxes.erase(it);
            } else {
                ++it;
            }
        }
        if (empty) {
            const QHash<qint64, QRectF> ranged = extentsAll(accessible, from, to, timeoutMs, true);
            for (auto it = ranged.constBegin(); it != ranged.constEnd(); ++it) {
                if (it->height() > 0 && !boxes.contains(it.key()))
                    boxes.insert(it.key(), *it);
            }
        }
        return boxes;
    }

    static QHash<qint64, QRectF> extentsAll(AtspiAccessible *accessible, qint64 from, qint64 to, int timeoutMs,
                                            bool asRanges)
    {
        std::vector<Message> calls;
        for (qint64 offset = from; offset <= to; ++offset) {
            Message call = methodCall(accessible, "org.a11y.atspi.Text",
                                      asRanges ? "GetRangeExtents" : "GetCharacterExtents");
            const dbus_int32_t at = dbus_int32_t(offset);
            const dbus_int32_t end = dbus_int32_t(offset + 1);
            const dbus_uint32_t coordinates = ATSPI_COORD_TYPE_SCREEN;
            const bool made = call
                && (asRanges ? dbus_message_append_args(call.message, DBUS_TYPE_INT32, &at, DBUS_TYPE_INT32, &end,
                                                        DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID)
                             : dbus_message_append_args(call.message, DBUS_TYPE_INT32, &at, DBUS_TYPE_UINT32,
                                                        &coordinates, DBUS_TYPE_INVALID));
            if (!made)
                call = Message();
            calls.push_back(std::move(call));
        }
        const std::vector<Message> replies = callAll(accessible, std::move(calls), timeoutMs);
        QHash<qint64, QRectF> boxes;
        for (size_t i = 0; i < replies.size(); ++i) {
            dbus_int32_t x = 0, y = 0, width = 0, height = 0;
            if (replies[i]
                && dbus_message_get_args(replies[i].message, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                                         DBUS_TYPE_INT32, &width, DBUS_TYPE_INT32, &height, DBUS_TYPE_INVALID))
                boxes.insert(from + qint64(i), QRectF(x, y, width, height));
        }
        return boxes;
    }

    // A character's box. A handle asked for a second box is laying out a run: it gets every box between the
    // ones asked so far in one go.
    std::optional<QRectF> characterBox(const AtSpiElement *handle, AtspiText *text, qint64 offset, qint64 total) const
    {
        const QHash<qint64, QRectF> known = knownBoxes(*handle);
        if (const auto found = known.constFind(offset); found != known.constEnd())
            return *found;
        const quint64 generation = m_connection->contentGeneration();
        if (known.isEmpty()) {
            const auto box = characterExtents(text, offset);
            if (box)
                rememberBoxes(*handle, {{offset, *box}}, generation);
            return box;
        }
        qint64 from = offset;
        qint64 to = offset;
        for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
            from = qMin(from, it.key());
            to = qMax(to, it.key());
        }
        from = qMax<qint64>(from, 0);
        to = qMin<qint64>(to, total - 1);
        // A long run is laid out in stretches around what is asked.
        if (to - from >= maxBoxesAtOnce) {
            from = qMax(from, offset - maxBoxesAtOnce / 2);
            to = qMin(to, from + maxBoxesAtOnce - 1);
        }
        QHash<qint64, QRectF> fetched = characterExtentsAll(handle->accessible, from, to, handle->timeoutMs.load());
        for (auto it = known.constBegin(); it != known.constEnd(); ++it)
            fetched.remove(it.key());
        rememberBoxes(*handle, fetched, generation);
        if (const auto found = fetched.constFind(offset); found != fetched.constEnd())
            return *found;
        return characterExtents(text, offset);
    }

    static constexpr qint64 maxBoxesAtOnce = 64;

    // The box of the characters from..to (to excluded), with the boxes of the carets at its two ends that the
    // handle does not have yet, all asked before the first answer is awaited: a run is placed by its range and
    // its ends. Absent where the application did not answer the range.
    std::optional<QRectF> rangeWithEnds(const AtSpiElement *handle, AtspiText *text, qint64 from, qint64 to,
                                        qint64 total) const
    {
        AtspiAccessible *accessible = handle->accessible;
        const quint64 generation = m_connection->contentGeneration();
        const QHash<qint64, QRectF> known = knownBoxes(*handle);
        const dbus_uint32_t coordinates = ATSPI_COORD_TYPE_SCREEN;
        std::vector<Message> calls;
        Message range = methodCall(accessible, "org.a11y.atspi.Text", "GetRangeExtents");
        const dbus_int32_t first = dbus_int32_t(from);
        const dbus_int32_t last = dbus_int32_t(to);
        if (range
            && !dbus_message_append_args(range.message, DBUS_TYPE_INT32, &first, DBUS_TYPE_INT32, &last,
                                         DBUS_TYPE_UINT32, &coordinates, DBUS_TYPE_INVALID))
            range = Message();
        if (!range)
            return rangeExtents(text, from, to); // libatspi keeps the element's address to itself
        calls.push_back(std::move(range));
        std::vector<qint64> ends;
        for (const qint64 caret : {from, to}) {
            const qint64 character = caretBoxAt(caret, total).character;
            if (known.contains(character) || std::find(ends.begin(), ends.end(), character) != ends.end())
                continue;
            Message box = methodCall(accessible, "org.a11y.atspi.Text", "GetCharacterExtents");
            const dbus_int32_t at = dbus_int32_t(character);
            if (!box
                || !dbus_message_append_args(box.message, DBUS_TYPE_INT32, &at, DBUS_TYPE_UINT32, &coordinates,
                                             DBUS_TYPE_INVALID))
                continue;
            calls.push_back(std::move(box));
            ends.push_back(character);
        }
        const std::vector<Message> replies = callAll(accessible, std::move(calls), handle->timeoutMs.load());
        const auto rectOf = [](const Message &reply) -> std::optional<QRectF> {
            dbus_int32_t x = 0, y = 0, width = 0, height = 0;
            if (!reply
                || !dbus_message_get_args(reply.message, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                                          DBUS_TYPE_INT32, &width, DBUS_TYPE_INT32, &height, DBUS_TYPE_INVALID))
                return std::nullopt;
            return QRectF(x, y, width, height);
        };
        QHash<qint64, QRectF> boxes;
        for (size_t i = 0; i < ends.size(); ++i) {
            // An empty box (see characterExtents) is left to be asked again as a one-character range.
            if (const auto box = rectOf(replies[i + 1]); box && box->height() > 0)
                boxes.insert(ends[i], *box);
        }
        const auto whole = rectOf(replies[0]);
        rememberBoxes(*handle, boxes, generation,
                      whole ? QHash<std::pair<qint64, qint64>, QRectF>{{{from, to}, *whole}}
                            : QHash<std::pair<qint64, qint64>, QRectF>{});
        return whole;
    }

    std::optional<QRectF> boundsForRange(const AtSpiElement *handle, AtspiText *text, Accessibility::Range range) const
    {
        const qint64 location = qMax<qint64>(range.location, 0);
        const qint64 length = qMax<qint64>(range.length, 0);
        // Only the offsets come from the text, which the handle may have just read; the boxes are asked unless the
        // handle has them from this press.
        auto prefix = knownTextForOffsets(*handle);
        if (!prefix)
            prefix = readText(handle, text, 0);
        if (!prefix)
            return std::nullopt;
        const qint64 total = TextOffsets::codePointCount(*prefix);
        const qint64 start = TextOffsets::toCodePoints(*prefix, location);
        if (start > total)
            return std::nullopt;
        if (length == 0) {
            const CaretBox pick = caretBoxAt(start, total);
            const auto box = characterBox(handle, text, pick.character, total);
            if (!box)
                return std::nullopt;
            return caretFromBox(*box, pick.rightEdge);
        }
        const qint64 end = qMin(TextOffsets::toCodePoints(*prefix, location + length), total);
        // One character's range is that character's box, when the handle has it already.
        if (qMax(end, start + 1) == start + 1) {
            const QHash<qint64, QRectF> known = knownBoxes(*handle);
            if (const auto box = known.constFind(start); box != known.constEnd())
                return *box;
        }
        if (const auto box = knownRangeBox(*handle, start, qMax(end, start + 1)))
            return *box;
        if (end > start + 1)
            return rangeWithEnds(handle, text, start, end, total);
        return rangeExtents(text, start, start + 1);
    }

    static std::optional<QRectF> rangeExtents(AtspiText *text, qint64 from, qint64 to)
    {
        HeldError error;
        return screenRect(atspi_text_get_range_extents(text, gint(from), gint(to), ATSPI_COORD_TYPE_SCREEN, error),
                          error);
    }

    // The topmost of the unbroken chain of editable elements that holds this one.
    Unref<AtspiAccessible> highestEditableAncestor(const AtSpiElement *handle) const
    {
        const auto own = roleOf(handle);
        if (!own || *own == ATSPI_ROLE_TERMINAL || !handleHasState(handle, ATSPI_STATE_EDITABLE))
            return nullptr;
        Unref<AtspiAccessible> highest = referenced(handle->accessible);
        for (int depth = 0; depth < 32; ++depth) {
            Unref<AtspiAccessible> parent = parentOf(highest.get());
            if (!parent || !isEditableAncestor(parent.get()))
                break;
            highest = std::move(parent);
        }
        return highest;
    }

    // The window around an element of the focus context; absent when the context cannot tell.
    std::optional<Unref<AtspiAccessible>> knownWindow(AtspiAccessible *accessible) const
    {
        const auto [context, index] = placeInFocusContext(accessible);
        if (!context)
            return std::nullopt;
        for (size_t i = index; i < context->chain.size(); ++i) {
            const AtspiRole role = AtspiRole(context->chain[i].role);
            if (role == ATSPI_ROLE_APPLICATION)
                return Unref<AtspiAccessible>();
            if (isWindowRole(role))
                return referenced(context->chain[i].accessible);
        }
        if (context->reachesTop)
            return Unref<AtspiAccessible>();
        return std::nullopt;
    }

    Unref<AtspiAccessible> windowOf(AtspiAccessible *accessible) const
    {
        if (auto known = knownWindow(accessible))
            return std::move(*known);
        Unref<AtspiAccessible> current = referenced(accessible);
        for (int depth = 0; depth < 64 && current; ++depth) {
            const auto own = role(current.get());
            if (!own || *own == ATSPI_ROLE_APPLICATION || *own == ATSPI_ROLE_DESKTOP_FRAME)
                break;
            if (isWindowRole(*own))
                return current;
            HeldError error;
            Unref<AtspiAccessible> parent(atspi_accessible_get_parent(current.get(), error));
            current = error.failed() ? nullptr : std::move(parent);
        }
        return nullptr;
    }

    Unref<AtspiAccessible> applicationOf(AtspiAccessible *accessible) const
    {
        if (const auto context = m_connection->focusContext();
            context && context->reachesTop && context->indexOf(accessible) >= 0)
            return referenced(context->chain.back().accessible);
        HeldError error;
        Unref<AtspiAccessible> application(atspi_accessible_get_application(accessible, error));
        return error.failed() ? nullptr : std::move(application);
    }

    static bool isFocused(AtspiAccessible *accessible)
    {
        Unref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
        return states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)
            && !atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT);
    }

    static Unref<AtspiAccessible> activeWindow(AtspiAccessible *application)
    {
        const auto count = AtSpiQueries::childCount(application);
        for (gint i = 0; count && i < *count; ++i) {
            Unref<AtspiAccessible> child = AtSpiQueries::childAt(application, i);
            if (child && hasState(child.get(), ATSPI_STATE_ACTIVE))
                return child;
        }
        return nullptr;
    }

    // The focused element inside an application: the tracked focus when it belongs there, else a search
    // of the active window.
    Unref<AtspiAccessible> focusedIn(AtspiAccessible *application) const
    {
        if (Unref<AtspiAccessible> focused = m_connection->lastFocused()) {
            const Unref<AtspiAccessible> owner = applicationOf(focused.get());
            if (owner.get() == application && isFocused(focused.get()))
                return focused;
        }
        const Unref<AtspiAccessible> window = activeWindow(application);
        if (!window)
            return nullptr;
        return AtSpiQueries::focusedInWindow(window.get());
    }

    static Unref<AtspiAccessible> applicationWithProcess(qint64 processId)
    {
        Unref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop)
            return nullptr;
        const auto count = AtSpiQueries::childCount(desktop.get());
        for (gint i = 0; count && i < *count; ++i) {
            Unref<AtspiAccessible> child = AtSpiQueries::childAt(desktop.get(), i);
            if (!child)
                continue;
            HeldError pidError;
            const guint pid = atspi_accessible_get_process_id(child.get(), pidError);
            if (!pidError.failed() && qint64(pid) == processId)
                return child;
        }
        return nullptr;
    }

    // The focused element of the frontmost application, found by a search. A toolkit that makes a field's
    // accessible only after the field took the focus never sends that focus event.
    Unref<AtspiAccessible> focusedInFrontmost() const
    {
        const auto front = Workspace::shared().frontmostApplication();
        if (!front || front->processId <= 0)
            return nullptr;
        const Unref<AtspiAccessible> application = applicationWithProcess(front->processId);
        return application ? focusedIn(application.get()) : nullptr;
    }

    Accessibility::Value systemWideAttribute(const QString &name) const
    {
        if (name == AXAttribute::FocusedUIElement) {
            if (const Accessibility::Value tracked = focusedElementAnswer(m_connection->lastFocused());
                !tracked.isAbsent())
                return tracked;
            return focusedElementAnswer(focusedInFrontmost());
        }
        if (name == AXAttribute::FocusedApplication) {
            const Unref<AtspiAccessible> focused = m_connection->lastFocused();
            return focused ? Accessibility::Value(wrap(applicationOf(focused.get()))) : Accessibility::Value();
        }
        if (name == AXAttribute::Role)
            return QString(AXRole::SystemWide);
        return {};
    }

    // The field that took the focus last, no other element taking it since, while its application is still the
    // frontmost: a keyboard grab (the trigger's own) took the focus a moment ago, and gives it back when it ends.
    bool focusOnlyGrabbedAway(AtspiAccessible *accessible) const
    {
        if (!m_connection->isTrackedFocus(accessible))
            return false;
        const auto context = m_connection->focusContext();
        if (!context || context->indexOf(accessible) != 0 || context->processId <= 0)
            return false;
        const auto front = Workspace::shared().frontmostApplication();
        return front && front->processId == context->processId;
    }

    // The element as the system-wide focus, when it still has the focus.
    Accessibility::Value focusedElementAnswer(Unref<AtspiAccessible> owned) const
    {
        AtspiAccessible *focused = owned.get();
        if (!focused)
            return {};
        // Every caller asks the focused element's role and states next: ask them now, together.
        const quint64 generation = m_connection->contentGeneration();
        std::vector<Message> calls;
        calls.push_back(methodCall(focused, "org.a11y.atspi.Accessible", "GetState"));
        calls.push_back(methodCall(focused, "org.a11y.atspi.Accessible", "GetRole"));
        std::optional<quint64> bits;
        std::optional<AtspiRole> focusedRole;
        if (calls[0] && calls[1]) {
            const std::vector<Message> replies = callAll(focused, std::move(calls), m_timeoutMs);
            bits = stateWords(replies[0]);
            dbus_uint32_t number = 0;
            if (replies[1]
                && dbus_message_get_args(replies[1].message, nullptr, DBUS_TYPE_UINT32, &number, DBUS_TYPE_INVALID)
                && number != ATSPI_ROLE_INVALID && number < ATSPI_ROLE_LAST_DEFINED)
                focusedRole = AtspiRole(number);
        } else {
            Unref<AtspiStateSet> states(atspi_accessible_get_state_set(focused));
            if (states)
                bits = stateBits(states.get());
            focusedRole = role(focused);
        }
        if (!bits || hasBit(*bits, ATSPI_STATE_DEFUNCT)
            || (!hasBit(*bits, ATSPI_STATE_FOCUSED) && !focusOnlyGrabbedAway(focused)))
            return {};
        const Accessibility::Element element = wrap(std::move(owned), focusedRole);
        rememberStates(*element.as<AtSpiElement>(), *bits, generation);
        return element;
    }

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

    // Looks the name up in the handler table below the class.
    Accessibility::Value attribute(const AtSpiElement *handle, const QString &name) const;

    Accessibility::Value readRole(const AttributeRead &read) const
    {
        if (isFieldRole(read.role))
            return axRole(read.role, statesOf(read.handle)).value_or(AXRole::TextField);
        return axRole(read.role);
    }

    Accessibility::Value readSubrole(const AttributeRead &read) const
    {
        if (read.role == ATSPI_ROLE_PASSWORD_TEXT)
            return QString(AXSubrole::SecureTextField);
        return {};
    }

    // A string libatspi hands over for the caller to free.
    static Accessibility::Value ownedString(gchar *(*get)(AtspiAccessible *, GError **), AtspiAccessible *accessible)
    {
        HeldError error;
        const Freed<gchar> text(get(accessible, error));
        return error.failed() ? Accessibility::Value() : Accessibility::Value(fromUtf8(text));
    }

    Accessibility::Value readRoleDescription(const AttributeRead &read) const
    {
        return ownedString(atspi_accessible_get_localized_role_name, read.accessible);
    }

    Accessibility::Value readTitle(const AttributeRead &read) const
    {
        return ownedString(atspi_accessible_get_name, read.accessible);
    }

    Accessibility::Value readDescription(const AttributeRead &read) const
    {
        return ownedString(atspi_accessible_get_description, read.accessible);
    }

    Accessibility::Value readFocused(const AttributeRead &read) const
    {
        return hasState(read.accessible, ATSPI_STATE_FOCUSED);
    }

    Accessibility::Value readEnabled(const AttributeRead &read) const
    {
        return hasState(read.accessible, ATSPI_STATE_ENABLED);
    }

    Accessibility::Value readParent(const AttributeRead &read) const
    {
        Unref<AtspiAccessible> parent = parentOf(read.accessible);
        if (!parent)
            return {};
        const auto parentRole = role(parent.get());
        if (parentRole && *parentRole == ATSPI_ROLE_DESKTOP_FRAME)
            return {};
        return wrap(std::move(parent), parentRole);
    }

    Accessibility::Value readChildren(const AttributeRead &read) const
    {
        const auto count = AtSpiQueries::childCount(read.accessible);
        if (!count)
            return {};
        QList<Accessibility::Element> children;
        for (gint i = 0; i < qMin(*count, 1000); ++i) {
            if (Unref<AtspiAccessible> child = AtSpiQueries::childAt(read.accessible, i))
                children.append(wrap(std::move(child)));
        }
        return children;
    }

    Accessibility::Value readWindow(const AttributeRead &read) const
    {
        Unref<AtspiAccessible> window = windowOf(read.accessible);
        return window ? Accessibility::Value(wrap(std::move(window))) : Accessibility::Value();
    }

    Accessibility::Value readFocusedUIElement(const AttributeRead &read) const
    {
        Unref<AtspiAccessible> focused = focusedIn(read.accessible);
        return focused ? Accessibility::Value(wrap(std::move(focused))) : Accessibility::Value();
    }

    Accessibility::Value readFocusedWindow(const AttributeRead &read) const
    {
        Unref<AtspiAccessible> window;
        if (const auto context = m_connection->focusContext();
            context && context->reachesTop && context->chain.back().accessible == read.accessible)
            window = windowOf(context->chain.front().accessible);
        if (!window)
            window = activeWindow(read.accessible);
        if (!window) {
            const Unref<AtspiAccessible> focused = focusedIn(read.accessible);
            window = focused ? windowOf(focused.get()) : nullptr;
        }
        return window ? Accessibility::Value(wrap(std::move(window))) : Accessibility::Value();
    }

    Accessibility::Value readHighestEditableAncestor(const AttributeRead &read) const
    {
        if (const auto known = knownEditableAncestor(*read.handle))
            return *known;
        const quint64 generation = m_connection->contentGeneration();
        Unref<AtspiAccessible> editable = highestEditableAncestor(read.handle);
        const Accessibility::Value answer =
            editable ? Accessibility::Value(wrap(std::move(editable))) : Accessibility::Value();
        rememberEditableAncestor(*read.handle, answer, generation);
        return answer;
    }

    Accessibility::Value readEditableAncestor(const AttributeRead &read) const
    {
        if (!handleHasState(read.handle, ATSPI_STATE_EDITABLE) || read.role == ATSPI_ROLE_TERMINAL)
            return {};
        return wrap(referenced(read.accessible));
    }

    // The frame, its position or its size.
    Accessibility::Value readFrame(const AttributeRead &read) const
    {
        Unref<AtspiComponent> component(atspi_accessible_get_component_iface(read.accessible));
        if (!component)
            return {};
        const quint64 generation = m_connection->contentGeneration();
        const auto frame = extents(component.get());
        if (!frame)
            return {};
        if (isWindowRole(read.role))
            m_connection->rememberWindowFrame(read.accessible, *frame, generation);
        if (read.name == AXAttribute::Position)
            return frame->topLeft();
        if (read.name == AXAttribute::Size)
            return frame->size();
        return *frame;
    }

    Accessibility::Value readValue(const AttributeRead &read) const
    {
        const auto all = readText(read.handle, read.text, ValueAnswer);
        return all ? Accessibility::Value(*all) : Accessibility::Value();
    }

    Accessibility::Value readNumberOfCharacters(const AttributeRead &read) const
    {
        const auto all = readText(read.handle, read.text, CountAnswer);
        return all ? Accessibility::Value(qint64(all->size())) : Accessibility::Value();
    }

    Accessibility::Value readSelectedTextRange(const AttributeRead &read) const
    {
        const auto range = selectedRange(read.handle, read.text);
        return range ? Accessibility::Value(*range) : Accessibility::Value();
    }

    Accessibility::Value readSelectedText(const AttributeRead &read) const
    {
        const auto selection = selectionInCodePoints(read.text);
        if (!selection)
            return {};
        const auto prefix = textPrefix(read.text, selection->second);
        if (!prefix)
            return {};
        const qint64 start = TextOffsets::toUtf16(*prefix, selection->first);
        return prefix->mid(start);
    }

    Accessibility::Value parameterized(const AtSpiElement *handle, const QString &name,
                                       const Accessibility::Value &parameter) const
    {
        AtspiAccessible *accessible = handle->accessible;
        const auto range = parameter.toRange();
        if (!range)
            return {};
        Unref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
        if (!text)
            return {};
        if (name == AXAttribute::StringForRange) {
            const qint64 location = qMax<qint64>(range->location, 0);
            const qint64 length = qMax<qint64>(range->length, 0);
            // At most location + length characters cover location + length UTF-16 units.
            const auto prefix = textPrefix(text.get(), location + length);
            if (!prefix || location > prefix->size())
                return {};
            return prefix->mid(location, length);
        }
        if (name == AXAttribute::BoundsForRange) {
            const auto bounds = boundsForRange(handle, text.get(), *range);
            return bounds ? Accessibility::Value(*bounds) : Accessibility::Value();
        }
        return {};
    }

    bool setAttribute(AtspiAccessible *accessible, const QString &name, const Accessibility::Value &value) const
    {
        if (name == AXAttribute::Focused) {
            Unref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
            if (value.toBool() != true || !component)
                return false;
            HeldError error;
            return atspi_component_grab_focus(component.get(), error) && !error.failed();
        }
        Unref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
        if (!text)
            return false;
        if (name == AXAttribute::SelectedTextRange) {
            const auto range = value.toRange();
            if (!range || range->location < 0 || range->length < 0)
                return false;
            const auto prefix = textPrefix(text.get(), range->location + range->length);
            if (!prefix || range->location + range->length > prefix->size())
                return false;
            const gint start = gint(TextOffsets::toCodePoints(*prefix, range->location));
            const gint end = gint(TextOffsets::toCodePoints(*prefix, range->location + range->length));
            HeldError error;
            if (start == end)
                return atspi_text_set_caret_offset(text.get(), start, error) && !error.failed();
            HeldError countError;
            const gint selections = atspi_text_get_n_selections(text.get(), countError);
            if (!countError.failed() && selections > 0)
                return atspi_text_set_selection(text.get(), 0, start, end, error) && !error.failed();
            return atspi_text_add_selection(text.get(), start, end, error) && !error.failed();
        }
        if (name == AXAttribute::SelectedText || name == AXAttribute::Value) {
            const auto replacement = value.toString();
            Unref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
            if (!replacement || !editable || !hasState(accessible, ATSPI_STATE_EDITABLE))
                return false;
            HeldError error;
            if (name == AXAttribute::Value)
                return atspi_editable_text_set_text_contents(editable.get(), replacement->toUtf8().constData(), error)
                    && !error.failed();
            // Replace the selection (or insert at the caret).
            const auto selection = selectionInCodePoints(text.get());
            if (!selection)
                return false;
            return editRange(accessible, text.get(), editable.get(), selection->first, selection->second, *replacement);
        }
        return false;
    }

    // The range of UTF-16 units replaced by offsets; absent where the element has no editable text.
    std::optional<bool> replaceText(AtspiAccessible *accessible, Accessibility::Range range, const QString &replacement) const
    {
        Unref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
        Unref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
        if (!text || !editable || !hasState(accessible, ATSPI_STATE_EDITABLE))
            return std::nullopt;
        if (range.location < 0 || range.length < 0)
            return false;
        const auto prefix = textPrefix(text.get(), range.location + range.length);
        if (!prefix || range.location + range.length > prefix->size())
            return false;
        return editRange(accessible, text.get(), editable.get(), TextOffsets::toCodePoints(*prefix, range.location),
                         TextOffsets::toCodePoints(*prefix, range.location + range.length), replacement);
    }

    // Replaces the characters from..to and leaves the caret after the new text. Two bus requests. When the
    // insert answers failure after the delete went through, the field tells what happened: the new text is
    // there after all (a late answer), or the removed text goes back, so that a failed write leaves the field
    // as it was (the caller then types instead). An application whose editable text does nothing is refused
    // from then on.
    bool editRange(AtspiAccessible *accessible, AtspiText *text, AtspiEditableText *editable, qint64 from, qint64 to,
                   const QString &replacement) const
    {
        if (m_connection->refusesEdits(accessible))
            return false;
        const auto before = textPrefix(text, -1);
        if (!before)
            return false;
        const QByteArray utf8 = replacement.toUtf8();
        // Whether a request that answered success changed nothing; asked once more after a moment, for an
        // application that shows its edits a little late.
        const auto didNothing = [&] {
            for (int look = 0; look < 2; ++look) {
                const auto now = textPrefix(text, -1);
                if (!now || *now != *before)
                    return false;
                if (look == 0)
                    g_usleep(30 * 1000);
            }
            m_connection->rememberRefusesEdits(accessible);
            return true;
        };
        HeldError error;
        QByteArray removed;
        if (to > from) {
            removed = before->mid(TextOffsets::toUtf16(*before, from),
                                  TextOffsets::toUtf16(*before, to) - TextOffsets::toUtf16(*before, from))
                          .toUtf8();
            if (!atspi_editable_text_delete_text(editable, gint(from), gint(to), error) || error.failed()) {
                // A plain "no" (not a time-out): this application takes no edits by offset.
                if (!error.failed())
                    m_connection->rememberRefusesEdits(accessible);
                return false;
            }
            if (didNothing())
                return false;
        }
        if (!utf8.isEmpty()
            && (!atspi_editable_text_insert_text(editable, gint(from), utf8.constData(), gint(utf8.size()), error)
                || error.failed())) {
            if (removed.isEmpty())
                return false;
            const qint64 insertedEnd = from + TextOffsets::codePointCount(replacement);
            const auto after = textPrefix(text, insertedEnd);
            if (!after)
                return false; // the application does not answer: nothing more can be done safely
            if (after->mid(TextOffsets::toUtf16(*after, from)) != replacement) {
                HeldError restoreError;
                atspi_editable_text_insert_text(editable, gint(from), removed.constData(), gint(removed.size()),
                                                restoreError);
                return false;
            }
        } else if (!utf8.isEmpty() && removed.isEmpty() && didNothing()) {
            return false;
        }
        HeldError caretError;
        atspi_text_set_caret_offset(text, gint(from + TextOffsets::codePointCount(replacement)), caretError);
        return true;
    }

    std::optional<bool> isSettable(AtspiAccessible *accessible, const QString &name) const
    {
        if (!role(accessible))
            return std::nullopt;
        if (name == AXAttribute::Value || name == AXAttribute::SelectedText)
            return Unref<AtspiEditableText>(atspi_accessible_get_editable_text_iface(accessible)).get() != nullptr
                && hasState(accessible, ATSPI_STATE_EDITABLE) && !m_connection->refusesEdits(accessible);
        if (name == AXAttribute::SelectedTextRange)
            return Unref<AtspiText>(atspi_accessible_get_text_iface(accessible)).get() != nullptr;
        if (name == AXAttribute::Focused)
            return hasState(accessible, ATSPI_STATE_FOCUSABLE);
        return false;
    }

private:
    std::shared_ptr<AtSpiConnection> m_connection;
    int m_timeoutMs;
};

// What an attribute's handler needs before it runs: the element's role (every handler has it), an
// application, or the element's text.
enum class AttributeNeeds { Role, Application, Text };

struct AttributeHandler
{
    QLatin1StringView name;
    AttributeNeeds needs;
    Accessibility::Value (Worker::*read)(const Worker::AttributeRead &) const;
};

constexpr AttributeHandler attributeHandlers[] = {
    {AXAttribute::Role, AttributeNeeds::Role, &Worker::readRole},
    {AXAttribute::Subrole, AttributeNeeds::Role, &Worker::readSubrole},
    {AXAttribute::RoleDescription, AttributeNeeds::Role, &Worker::readRoleDescription},
    {AXAttribute::Title, AttributeNeeds::Role, &Worker::readTitle},
    {AXAttribute::Description, AttributeNeeds::Role, &Worker::readDescription},
    {AXAttribute::Focused, AttributeNeeds::Role, &Worker::readFocused},
    {AXAttribute::Enabled, AttributeNeeds::Role, &Worker::readEnabled},
    {AXAttribute::Parent, AttributeNeeds::Role, &Worker::readParent},
    {AXAttribute::Children, AttributeNeeds::Role, &Worker::readChildren},
    {AXAttribute::Windows, AttributeNeeds::Role, &Worker::readChildren},
    {AXAttribute::Window, AttributeNeeds::Role, &Worker::readWindow},
    {AXAttribute::TopLevelUIElement, AttributeNeeds::Role, &Worker::readWindow},
    {AXAttribute::FocusedUIElement, AttributeNeeds::Application, &Worker::readFocusedUIElement},
    {AXAttribute::FocusedWindow, AttributeNeeds::Application, &Worker::readFocusedWindow},
    {AXAttribute::MainWindow, AttributeNeeds::Application, &Worker::readFocusedWindow},
    {AXAttribute::HighestEditableAncestor, AttributeNeeds::Role, &Worker::readHighestEditableAncestor},
    {AXAttribute::EditableAncestor, AttributeNeeds::Role, &Worker::readEditableAncestor},
    {AXAttribute::Frame, AttributeNeeds::Role, &Worker::readFrame},
    {AXAttribute::Position, AttributeNeeds::Role, &Worker::readFrame},
    {AXAttribute::Size, AttributeNeeds::Role, &Worker::readFrame},
    {AXAttribute::Value, AttributeNeeds::Text, &Worker::readValue},
    {AXAttribute::NumberOfCharacters, AttributeNeeds::Text, &Worker::readNumberOfCharacters},
    {AXAttribute::SelectedTextRange, AttributeNeeds::Text, &Worker::readSelectedTextRange},
    {AXAttribute::SelectedText, AttributeNeeds::Text, &Worker::readSelectedText},
};

Accessibility::Value Worker::attribute(const AtSpiElement *handle, const QString &name) const
{
    const auto ownRole = roleOf(handle);
    if (!ownRole)
        return {}; // gone, or the application does not answer
    const auto *handler = std::find_if(std::begin(attributeHandlers), std::end(attributeHandlers),
                                       [&name](const AttributeHandler &entry) { return entry.name == name; });
    if (handler == std::end(attributeHandlers)
        || (handler->needs == AttributeNeeds::Application && *ownRole != ATSPI_ROLE_APPLICATION))
        return {};
    Unref<AtspiText> text(handler->needs == AttributeNeeds::Text ? atspi_accessible_get_text_iface(handle->accessible)
                                                                 : nullptr);
    if (handler->needs == AttributeNeeds::Text && !text)
        return {};
    return (this->*handler->read)(AttributeRead{handle, handle->accessible, *ownRole, name, text.get()});
}

// Attributes AT-SPI has nothing for (text markers, marked text of input methods): absent without asking.
bool hasNoCounterpart(const QString &name)
{
    static constexpr QLatin1StringView names[] = {
        AXAttribute::SelectedTextMarkerRange, AXAttribute::TextInputMarkedRange,
        AXAttribute::TextInputMarkedTextMarkerRange, AXAttribute::StartTextMarker,
        AXAttribute::EndTextMarker, AXAttribute::ManualAccessibility,
        AXAttribute::InsertionPointLineNumber};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

int timeoutOf(const AtSpiElement *element)
{
    return element ? element->timeoutMs.load() : AtSpiAccessibility::defaultTimeoutMs;
}

// An element of the focus context, wrapped with its role (any thread: the context holds a reference and its
// application's connection is already adopted).
Accessibility::Element contextElement(const AtSpiElement &from, const AtSpiConnection::FocusContext::Link &link)
{
    return Worker::wrapAdopted(from.connection, referenced(link.accessible), timeoutOf(&from), AtspiRole(link.role));
}

// Answers that need no bus request, from what the handle or the focus context already holds; absent when a
// request is needed. Any thread.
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
        if (const auto answer = Worker::axRole(*role, knownStates(handle)))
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
    if (name == AXAttribute::HighestEditableAncestor) {
        if (auto known = knownEditableAncestor(handle))
            return known;
        const quint64 generation = handle.connection->contentGeneration();
        const auto states = knownStates(handle);
        const auto context = handle.connection->focusContext();
        const int index = context ? context->indexOf(handle.accessible) : -1;
        if (!states || index < 0)
            return std::nullopt;
        Accessibility::Value answer;
        if (*role != ATSPI_ROLE_TERMINAL && hasBit(*states, ATSPI_STATE_EDITABLE)) {
            size_t top = size_t(index);
            while (top + 1 < context->chain.size() && context->chain[top + 1].editable)
                ++top;
            if (top + 1 == context->chain.size() && !context->reachesTop)
                return std::nullopt;
            answer = top == size_t(index)
                ? Accessibility::Value(
                    Worker::wrapAdopted(handle.connection, referenced(handle.accessible), timeoutOf(&handle), *role))
                : Accessibility::Value(contextElement(handle, context->chain[top]));
        }
        rememberEditableAncestor(handle, answer, generation);
        return answer;
    }
    if (name == AXAttribute::Frame && Worker::isWindowRole(*role)) {
        if (const auto frame = handle.connection->recentWindowFrame(handle.accessible))
            return Accessibility::Value(*frame);
        return std::nullopt;
    }
    const bool parent = name == AXAttribute::Parent;
    const bool window = name == AXAttribute::Window || name == AXAttribute::TopLevelUIElement;
    const bool focusedWindow = *role == ATSPI_ROLE_APPLICATION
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
        if (Worker::isWindowRole(linkRole))
            return Accessibility::Value(contextElement(handle, chain[i]));
    }
    // The focused window falls back to asking the application which of its windows is active.
    if (focusedWindow || !context->reachesTop)
        return std::nullopt;
    return Accessibility::Value();
}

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

} // namespace

AtSpiAccessibility::AtSpiAccessibility(std::shared_ptr<AtSpiConnection> connection, AtSpiStatus &status)
    : m_connection(std::move(connection))
    , m_status(status)
    , m_systemWide(std::make_shared<AtSpiElement>(m_connection, AtSpiElement::Kind::SystemWide, nullptr,
                                                  defaultTimeoutMs))
{
}

AtSpiAccessibility::~AtSpiAccessibility() = default;

void AtSpiAccessibility::pause(int milliseconds)
{
    // A caller pauses to let the application settle: what it asks next must be read anew.
    m_connection->contentChanged();
    Accessibility::pause(milliseconds);
    m_connection->contentChanged();
}

bool AtSpiAccessibility::focusIsSecret() const
{
    return m_connection->focusIsSecret();
}

quint64 AtSpiAccessibility::busRequests() const
{
    return m_connection->requestsRun();
}

bool AtSpiAccessibility::isProcessTrusted(bool prompt)
{
    if (!m_connection->isAvailable())
        return false;
    if (prompt)
        m_status.requestEnable();
    return m_status.isEnabled().value_or(false);
}

Accessibility::Element AtSpiAccessibility::systemWideElement()
{
    return m_systemWide;
}

Accessibility::Element AtSpiAccessibility::applicationElement(qint64 processId)
{
    if (processId <= 0)
        return {};
    // The focused element's application is known from its focus event.
    if (const auto context = m_connection->focusContext();
        context && context->reachesTop && context->processId == processId) {
        return Worker::wrapAdopted(m_connection, referenced(context->chain.back().accessible), defaultTimeoutMs,
                                   ATSPI_ROLE_APPLICATION);
    }
    auto connection = m_connection;
    const auto found = m_connection->call<Element>(
        [connection, processId]() -> Element {
            return Worker(connection, defaultTimeoutMs).wrap(Worker::applicationWithProcess(processId));
        },
        defaultTimeoutMs);
    return found.value_or(Element());
}

void AtSpiAccessibility::setMessagingTimeout(const Element &element, double seconds)
{
    const auto *handle = element.as<AtSpiElement>();
    if (!handle || !std::isfinite(seconds))
        return;
    handle->timeoutMs = seconds <= 0 ? defaultTimeoutMs : int(qBound(1.0, seconds * 1000.0, 60000.0));
}

Accessibility::Value AtSpiAccessibility::attribute(const Element &element, const QString &name)
{
    const auto *handle = element.as<AtSpiElement>();
    if (!handle || hasNoCounterpart(name))
        return {};
    if (auto known = knownAnswer(*handle, name))
        return std::move(*known);
    // A press asks for the focused element in its snapshot and again for its underline: while nothing changed
    // (no focus event, no write) and only moments apart, it gets the same handle, with what that already read.
    const bool focusQuestion = handle->kind == AtSpiElement::Kind::SystemWide && name == AXAttribute::FocusedUIElement;
    if (focusQuestion) {
        QMutexLocker lock(&m_focusAnswerMutex);
        const auto *known = m_focusAnswer.as<AtSpiElement>();
        if (known && known->fresh(m_focusAnswerGeneration))
            return Value(m_focusAnswer);
    }
    const quint64 generation = m_connection->contentGeneration();
    const int timeout = timeoutOf(handle);
    auto connection = m_connection;
    const Element keep = element;
    Value answer = m_connection
        ->call<Value>(
            [connection, keep, name, timeout]() -> Value {
                const auto *handle = keep.as<AtSpiElement>();
                Worker worker(connection, timeout);
                if (handle->kind == AtSpiElement::Kind::SystemWide)
                    return worker.systemWideAttribute(name);
                connection->adopt(handle->accessible);
                return worker.attribute(handle, name);
            },
            timeout)
        .value_or(Value());
    if (focusQuestion) {
        QMutexLocker lock(&m_focusAnswerMutex);
        m_focusAnswer = answer.toElement();
        m_focusAnswerGeneration = generation;
    }
    return answer;
}

Accessibility::Value AtSpiAccessibility::parameterizedAttribute(const Element &element, const QString &name,
                                                                const Value &parameter)
{
    const auto *handle = element.as<AtSpiElement>();
    if (!handle || handle->kind != AtSpiElement::Kind::Object)
        return {};
    if (auto known = knownParameterized(*handle, name, parameter))
        return std::move(*known);
    const int timeout = timeoutOf(handle);
    auto connection = m_connection;
    const Element keep = element;
    return m_connection
        ->call<Value>(
            [connection, keep, name, parameter, timeout]() -> Value {
                connection->adopt(keep.as<AtSpiElement>()->accessible);
                return Worker(connection, timeout).parameterized(keep.as<AtSpiElement>(), name, parameter);
            },
            timeout)
        .value_or(Value());
}

bool AtSpiAccessibility::setAttribute(const Element &element, const QString &name, const Value &value)
{
    const auto *handle = element.as<AtSpiElement>();
    if (!handle || handle->kind != AtSpiElement::Kind::Object)
        return false;
    const int timeout = timeoutOf(handle);
    auto connection = m_connection;
    const Element keep = element;
    // Nothing read before a write is reused after it, also when the write answers late.
    m_connection->contentChanged();
    const bool done = m_connection
                          ->call<bool>(
                              [connection, keep, name, value, timeout]() -> bool {
                                  connection->adopt(keep.as<AtSpiElement>()->accessible);
                                  const bool taken = Worker(connection, timeout)
                                                         .setAttribute(keep.as<AtSpiElement>()->accessible, name, value);
                                  connection->contentChanged();
                                  return taken;
                              },
                              timeout)
                          .value_or(false);
    m_connection->contentChanged();
    return done;
}

std::optional<bool> AtSpiAccessibility::replaceText(const Element &element, Range range, const QString &text)
{
    const auto *handle = element.as<AtSpiElement>();
    if (!handle || handle->kind != AtSpiElement::Kind::Object)
        return std::nullopt;
    const int timeout = timeoutOf(handle);
    auto connection = m_connection;
    const Element keep = element;
    m_connection->contentChanged();
    const auto done = m_connection->call<std::optional<bool>>(
        [connection, keep, range, text, timeout]() -> std::optional<bool> {
            connection->adopt(keep.as<AtSpiElement>()->accessible);
            const auto taken = Worker(connection, timeout).replaceText(keep.as<AtSpiElement>()->accessible, range, text);
            connection->contentChanged();
            return taken;
        },
        timeout);
    m_connection->contentChanged();
    // A request that ran past its time-out counts as refused: the caller then looks whether it landed.
    return done.value_or(std::optional<bool>(false));
}

std::optional<bool> AtSpiAccessibility::isSameElement(const Element &a, const Element &b)
{
    const auto *first = a.as<AtSpiElement>();
    const auto *second = b.as<AtSpiElement>();
    if (!first || !second)
        return std::nullopt;
    if (first->kind != second->kind)
        return false;
    if (first->kind == AtSpiElement::Kind::SystemWide || first->accessible == second->accessible)
        return true;
    // One object is one bus name and path; both are fixed when libatspi makes the proxy, so no request is needed.
    const AtspiAccessible *x = first->accessible;
    const AtspiAccessible *y = second->accessible;
    if (!x || !y || !x->parent.app || !y->parent.app || !x->parent.app->bus_name || !y->parent.app->bus_name
        || !x->parent.path || !y->parent.path)
        return std::nullopt;
    return qstrcmp(x->parent.app->bus_name, y->parent.app->bus_name) == 0 && qstrcmp(x->parent.path, y->parent.path) == 0;
}

std::optional<bool> AtSpiAccessibility::isAttributeSettable(const Element &element, const QString &name)
{
    const auto *handle = element.as<AtSpiElement>();
    if (!handle)
        return std::nullopt;
    if (handle->kind != AtSpiElement::Kind::Object)
        return false;
    const int timeout = timeoutOf(handle);
    auto connection = m_connection;
    const Element keep = element;
    const auto answer = m_connection->call<std::optional<bool>>(
        [connection, keep, name, timeout]() -> std::optional<bool> {
            connection->adopt(keep.as<AtSpiElement>()->accessible);
            return Worker(connection, timeout).isSettable(keep.as<AtSpiElement>()->accessible, name);
        },
        timeout);
    return answer.value_or(std::nullopt);
}
