#include "AtSpiAccessibility.h"

#include "AtSpiConnection.h"
#include "TextOffsets.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QThread>
#include <atomic>
#include <cmath>

#include <atspi/atspi.h>

namespace {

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
    {
    }
    ~AtSpiElement() override
    {
        if (accessible)
            connection->release(accessible);
    }

    std::shared_ptr<AtSpiConnection> connection;
    Kind kind;
    AtspiAccessible *accessible;
    mutable std::atomic<int> timeoutMs;
    // An element keeps its role; read once, on the connection thread only.
    mutable std::optional<AtspiRole> role;
};

// Frees a GError on every path.
struct Error
{
    GError *error = nullptr;
    ~Error() { g_clear_error(&error); }
    operator GError **() { return &error; }
    bool failed() const { return error != nullptr; }
};

template <typename T> struct Unref
{
    T *object;
    explicit Unref(T *o) : object(o) {}
    ~Unref()
    {
        if (object)
            g_object_unref(object);
    }
    Unref(const Unref &) = delete;
    T *get() const { return object; }
    T *take() { return std::exchange(object, nullptr); }
    explicit operator bool() const { return object != nullptr; }
};

QString fromUtf8(gchar *text)
{
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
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

    Accessibility::Element wrap(AtspiAccessible *owned) const
    {
        if (!owned)
            return {};
        m_connection->adopt(owned);
        return Accessibility::Element(std::make_shared<AtSpiElement>(m_connection, AtSpiElement::Kind::Object,
                                                                     owned, m_timeoutMs));
    }

    static bool hasState(AtspiAccessible *accessible, AtspiStateType state)
    {
        Unref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
        return states && atspi_state_set_contains(states.get(), state);
    }

    static std::optional<AtspiRole> role(AtspiAccessible *accessible)
    {
        Error error;
        const AtspiRole role = atspi_accessible_get_role(accessible, error);
        if (error.failed())
            return std::nullopt;
        return role;
    }

    static bool isWindowRole(AtspiRole role)
    {
        return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_WINDOW
            || role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER || role == ATSPI_ROLE_COLOR_CHOOSER;
    }

    static QString axRole(AtspiAccessible *accessible, AtspiRole role)
    {
        switch (role) {
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
        case ATSPI_ROLE_SPIN_BUTTON:
            return hasState(accessible, ATSPI_STATE_MULTI_LINE) ? QStringLiteral("AXTextArea")
                                                                : QStringLiteral("AXTextField");
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_TERMINAL:
        case ATSPI_ROLE_EDITBAR:
            return QStringLiteral("AXTextArea");
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_FRAME:
            return QStringLiteral("AXWebArea");
        case ATSPI_ROLE_COMBO_BOX:
            return QStringLiteral("AXComboBox");
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
            return QStringLiteral("AXButton");
        case ATSPI_ROLE_CHECK_BOX:
            return QStringLiteral("AXCheckBox");
        case ATSPI_ROLE_RADIO_BUTTON:
            return QStringLiteral("AXRadioButton");
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
            return QStringLiteral("AXStaticText");
        case ATSPI_ROLE_LINK:
            return QStringLiteral("AXLink");
        case ATSPI_ROLE_IMAGE:
            return QStringLiteral("AXImage");
        case ATSPI_ROLE_LIST:
        case ATSPI_ROLE_LIST_BOX:
            return QStringLiteral("AXList");
        case ATSPI_ROLE_TABLE:
        case ATSPI_ROLE_TREE_TABLE:
            return QStringLiteral("AXTable");
        case ATSPI_ROLE_MENU:
            return QStringLiteral("AXMenu");
        case ATSPI_ROLE_MENU_ITEM:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
        case ATSPI_ROLE_RADIO_MENU_ITEM:
            return QStringLiteral("AXMenuItem");
        case ATSPI_ROLE_MENU_BAR:
            return QStringLiteral("AXMenuBar");
        case ATSPI_ROLE_TOOL_BAR:
            return QStringLiteral("AXToolbar");
        case ATSPI_ROLE_SCROLL_PANE:
            return QStringLiteral("AXScrollArea");
        case ATSPI_ROLE_SCROLL_BAR:
            return QStringLiteral("AXScrollBar");
        case ATSPI_ROLE_SLIDER:
            return QStringLiteral("AXSlider");
        case ATSPI_ROLE_APPLICATION:
            return QStringLiteral("AXApplication");
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_FILLER:
        case ATSPI_ROLE_SECTION:
        case ATSPI_ROLE_GROUPING:
        case ATSPI_ROLE_FORM:
            return QStringLiteral("AXGroup");
        default:
            return isWindowRole(role) ? QStringLiteral("AXWindow") : QStringLiteral("AXUnknown");
        }
    }

    // The text from the start up to codePoints characters (all of it for -1).
    static std::optional<QString> textPrefix(AtspiText *text, qint64 codePoints)
    {
        Error error;
        gchar *raw = atspi_text_get_text(text, 0, codePoints < 0 ? -1 : gint(qMin<qint64>(codePoints, INT_MAX)),
                                         error);
        if (error.failed() || !raw) {
            g_free(raw);
            return std::nullopt;
        }
        return fromUtf8(raw);
    }

    // The selection, or the collapsed caret, in characters.
    static std::optional<std::pair<qint64, qint64>> selectionInCodePoints(AtspiText *text)
    {
        Error error;
        const gint selections = atspi_text_get_n_selections(text, error);
        if (!error.failed() && selections > 0) {
            Error rangeError;
            AtspiRange *range = atspi_text_get_selection(text, 0, rangeError);
            if (!rangeError.failed() && range) {
                std::pair<qint64, qint64> result{qMin(range->start_offset, range->end_offset),
                                                 qMax(range->start_offset, range->end_offset)};
                g_free(range);
                if (result.first >= 0)
                    return result;
            }
            g_free(range);
        }
        Error caretError;
        const gint caret = atspi_text_get_caret_offset(text, caretError);
        if (caretError.failed() || caret < 0)
            return std::nullopt;
        return std::pair<qint64, qint64>{caret, caret};
    }

    static std::optional<Accessibility::Range> selectedRange(AtspiText *text)
    {
        const auto selection = selectionInCodePoints(text);
        if (!selection)
            return std::nullopt;
        const auto prefix = textPrefix(text, selection->second);
        if (!prefix)
            return std::nullopt;
        const qint64 start = TextOffsets::toUtf16(*prefix, selection->first);
        const qint64 end = TextOffsets::toUtf16(*prefix, selection->second);
        return Accessibility::Range{start, end - start};
    }

    static std::optional<QRectF> extents(AtspiComponent *component)
    {
        Error error;
        AtspiRect *rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error);
        if (error.failed() || !rect) {
            g_free(rect);
            return std::nullopt;
        }
        const QRectF result(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return result;
    }

    static std::optional<QRectF> characterExtents(AtspiText *text, qint64 offset)
    {
        Error error;
        AtspiRect *rect = atspi_text_get_character_extents(text, gint(offset), ATSPI_COORD_TYPE_SCREEN, error);
        if (error.failed() || !rect) {
            g_free(rect);
            return std::nullopt;
        }
        const QRectF result(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return result;
    }

    std::optional<QRectF> boundsForRange(AtspiText *text, Accessibility::Range range) const
    {
        const qint64 location = qMax<qint64>(range.location, 0);
        const qint64 length = qMax<qint64>(range.length, 0);
        const auto prefix = textPrefix(text, location + length + 1);
        if (!prefix)
            return std::nullopt;
        const qint64 total = TextOffsets::codePointCount(*prefix);
        const qint64 start = TextOffsets::toCodePoints(*prefix, location);
        if (start > total)
            return std::nullopt;
        if (length == 0) {
            // A caret: the left edge of the character after it, or the right edge of the last one.
            if (start < total) {
                const auto box = characterExtents(text, start);
                if (!box)
                    return std::nullopt;
                return QRectF(box->x(), box->y(), 0, box->height());
            }
            if (start > 0) {
                const auto box = characterExtents(text, start - 1);
                if (!box)
                    return std::nullopt;
                return QRectF(box->x() + box->width(), box->y(), 0, box->height());
            }
            const auto box = characterExtents(text, 0);
            if (!box)
                return std::nullopt;
            return QRectF(box->x(), box->y(), 0, box->height());
        }
        const qint64 end = qMin(TextOffsets::toCodePoints(*prefix, location + length), total);
        Error error;
        AtspiRect *rect = atspi_text_get_range_extents(text, gint(start), gint(qMax(end, start + 1)),
                                                       ATSPI_COORD_TYPE_SCREEN, error);
        if (error.failed() || !rect) {
            g_free(rect);
            return std::nullopt;
        }
        const QRectF result(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return result;
    }

    // The topmost of the unbroken chain of editable elements that holds this one.
    AtspiAccessible *highestEditableAncestor(AtspiAccessible *accessible) const
    {
        const auto own = role(accessible);
        if (!own || *own == ATSPI_ROLE_TERMINAL || !hasState(accessible, ATSPI_STATE_EDITABLE))
            return nullptr;
        AtspiAccessible *highest = static_cast<AtspiAccessible *>(g_object_ref(accessible));
        for (int depth = 0; depth < 32; ++depth) {
            Error error;
            AtspiAccessible *parent = atspi_accessible_get_parent(highest, error);
            if (error.failed() || !parent)
                break;
            if (!hasState(parent, ATSPI_STATE_EDITABLE)) {
                g_object_unref(parent);
                break;
            }
            g_object_unref(highest);
            highest = parent;
        }
        return highest;
    }

    static AtspiAccessible *windowOf(AtspiAccessible *accessible)
    {
        AtspiAccessible *current = static_cast<AtspiAccessible *>(g_object_ref(accessible));
        for (int depth = 0; depth < 64 && current; ++depth) {
            const auto own = role(current);
            if (!own || *own == ATSPI_ROLE_APPLICATION || *own == ATSPI_ROLE_DESKTOP_FRAME)
                break;
            if (isWindowRole(*own))
                return current;
            Error error;
            AtspiAccessible *parent = atspi_accessible_get_parent(current, error);
            g_object_unref(current);
            current = error.failed() ? nullptr : parent;
        }
        if (current)
            g_object_unref(current);
        return nullptr;
    }

    static AtspiAccessible *applicationOf(AtspiAccessible *accessible)
    {
        Error error;
        AtspiAccessible *application = atspi_accessible_get_application(accessible, error);
        return error.failed() ? nullptr : application;
    }

    static bool isFocused(AtspiAccessible *accessible)
    {
        Unref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
        return states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)
            && !atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT);
    }

    static AtspiAccessible *activeWindow(AtspiAccessible *application)
    {
        Error error;
        const gint count = atspi_accessible_get_child_count(application, error);
        if (error.failed())
            return nullptr;
        for (gint i = 0; i < count; ++i) {
            Error childError;
            AtspiAccessible *child = atspi_accessible_get_child_at_index(application, i, childError);
            if (childError.failed() || !child)
                continue;
            if (hasState(child, ATSPI_STATE_ACTIVE))
                return child;
            g_object_unref(child);
        }
        return nullptr;
    }

    // The focused element inside an application: the tracked focus when it belongs there, else a search
    // of the active window.
    AtspiAccessible *focusedIn(AtspiAccessible *application) const
    {
        if (AtspiAccessible *focused = m_connection->lastFocused()) {
            Unref<AtspiAccessible> owner(applicationOf(focused));
            if (owner.get() == application && isFocused(focused))
                return focused;
            g_object_unref(focused);
        }
        Unref<AtspiAccessible> window(activeWindow(application));
        if (!window)
            return nullptr;
        Unref<AtspiCollection> collection(atspi_accessible_get_collection_iface(window.get()));
        if (!collection)
            return nullptr;
        Unref<AtspiStateSet> states(atspi_state_set_new(nullptr));
        atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
        Unref<AtspiMatchRule> rule(atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                        ATSPI_Collection_MATCH_ALL, nullptr,
                                                        ATSPI_Collection_MATCH_ALL, nullptr,
                                                        ATSPI_Collection_MATCH_ALL, FALSE));
        Error error;
        GArray *matches = atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                       1, TRUE, error);
        AtspiAccessible *found = nullptr;
        if (!error.failed() && matches) {
            for (guint i = 0; i < matches->len; ++i) {
                AtspiAccessible *match = g_array_index(matches, AtspiAccessible *, i);
                if (!found && match)
                    found = static_cast<AtspiAccessible *>(g_object_ref(match));
                if (match)
                    g_object_unref(match);
            }
        }
        if (matches)
            g_array_free(matches, TRUE);
        return found;
    }

    static AtspiAccessible *applicationWithProcess(qint64 processId)
    {
        Unref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop)
            return nullptr;
        Error error;
        const gint count = atspi_accessible_get_child_count(desktop.get(), error);
        if (error.failed())
            return nullptr;
        for (gint i = 0; i < count; ++i) {
            Error childError;
            AtspiAccessible *child = atspi_accessible_get_child_at_index(desktop.get(), i, childError);
            if (childError.failed() || !child)
                continue;
            Error pidError;
            const guint pid = atspi_accessible_get_process_id(child, pidError);
            if (!pidError.failed() && qint64(pid) == processId)
                return child;
            g_object_unref(child);
        }
        return nullptr;
    }

    Accessibility::Value systemWideAttribute(const QString &name) const
    {
        if (name == QLatin1String("AXFocusedUIElement")) {
            AtspiAccessible *focused = m_connection->lastFocused();
            if (focused && isFocused(focused))
                return wrap(focused);
            if (focused)
                g_object_unref(focused);
            return {};
        }
        if (name == QLatin1String("AXFocusedApplication")) {
            Unref<AtspiAccessible> focused(m_connection->lastFocused());
            return focused ? Accessibility::Value(wrap(applicationOf(focused.get()))) : Accessibility::Value();
        }
        if (name == QLatin1String("AXRole"))
            return QStringLiteral("AXSystemWide");
        return {};
    }

    Accessibility::Value attribute(const AtSpiElement *handle, const QString &name) const
    {
        AtspiAccessible *accessible = handle->accessible;
        if (!handle->role)
            handle->role = role(accessible);
        const auto ownRole = handle->role;
        if (!ownRole)
            return {}; // gone, or the application does not answer
        if (name == QLatin1String("AXRole"))
            return axRole(accessible, *ownRole);
        if (name == QLatin1String("AXSubrole")) {
            if (*ownRole == ATSPI_ROLE_PASSWORD_TEXT)
                return QStringLiteral("AXSecureTextField");
            return {};
        }
        if (name == QLatin1String("AXRoleDescription")) {
            Error error;
            gchar *text = atspi_accessible_get_localized_role_name(accessible, error);
            return error.failed() ? (g_free(text), Accessibility::Value()) : Accessibility::Value(fromUtf8(text));
        }
        if (name == QLatin1String("AXTitle")) {
            Error error;
            gchar *text = atspi_accessible_get_name(accessible, error);
            return error.failed() ? (g_free(text), Accessibility::Value()) : Accessibility::Value(fromUtf8(text));
        }
        if (name == QLatin1String("AXDescription")) {
            Error error;
            gchar *text = atspi_accessible_get_description(accessible, error);
            return error.failed() ? (g_free(text), Accessibility::Value()) : Accessibility::Value(fromUtf8(text));
        }
        if (name == QLatin1String("AXFocused"))
            return hasState(accessible, ATSPI_STATE_FOCUSED);
        if (name == QLatin1String("AXEnabled"))
            return hasState(accessible, ATSPI_STATE_ENABLED);
        if (name == QLatin1String("AXParent")) {
            Error error;
            AtspiAccessible *parent = atspi_accessible_get_parent(accessible, error);
            if (error.failed() || !parent) {
                if (parent)
                    g_object_unref(parent);
                return {};
            }
            const auto parentRole = role(parent);
            if (parentRole && *parentRole == ATSPI_ROLE_DESKTOP_FRAME) {
                g_object_unref(parent);
                return {};
            }
            const Accessibility::Element element = wrap(parent);
            element.as<AtSpiElement>()->role = parentRole;
            return element;
        }
        if (name == QLatin1String("AXChildren") || name == QLatin1String("AXWindows")) {
            Error error;
            const gint count = atspi_accessible_get_child_count(accessible, error);
            if (error.failed())
                return {};
            QList<Accessibility::Element> children;
            for (gint i = 0; i < qMin(count, 1000); ++i) {
                Error childError;
                AtspiAccessible *child = atspi_accessible_get_child_at_index(accessible, i, childError);
                if (!childError.failed() && child)
                    children.append(wrap(child));
            }
            return children;
        }
        if (name == QLatin1String("AXWindow") || name == QLatin1String("AXTopLevelUIElement")) {
            AtspiAccessible *window = windowOf(accessible);
            return window ? Accessibility::Value(wrap(window)) : Accessibility::Value();
        }
        if (*ownRole == ATSPI_ROLE_APPLICATION) {
            if (name == QLatin1String("AXFocusedUIElement")) {
                AtspiAccessible *focused = focusedIn(accessible);
                return focused ? Accessibility::Value(wrap(focused)) : Accessibility::Value();
            }
            if (name == QLatin1String("AXFocusedWindow") || name == QLatin1String("AXMainWindow")) {
                AtspiAccessible *window = activeWindow(accessible);
                if (!window) {
                    Unref<AtspiAccessible> focused(focusedIn(accessible));
                    window = focused ? windowOf(focused.get()) : nullptr;
                }
                return window ? Accessibility::Value(wrap(window)) : Accessibility::Value();
            }
        }
        if (name == QLatin1String("AXHighestEditableAncestor") || name == QLatin1String("AXEditableAncestor")) {
            AtspiAccessible *editable = name == QLatin1String("AXEditableAncestor")
                ? (hasState(accessible, ATSPI_STATE_EDITABLE) && *ownRole != ATSPI_ROLE_TERMINAL
                       ? static_cast<AtspiAccessible *>(g_object_ref(accessible))
                       : nullptr)
                : highestEditableAncestor(accessible);
            return editable ? Accessibility::Value(wrap(editable)) : Accessibility::Value();
        }
        if (name == QLatin1String("AXFrame") || name == QLatin1String("AXPosition")
            || name == QLatin1String("AXSize")) {
            Unref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
            if (!component)
                return {};
            const auto frame = extents(component.get());
            if (!frame)
                return {};
            if (name == QLatin1String("AXPosition"))
                return frame->topLeft();
            if (name == QLatin1String("AXSize"))
                return frame->size();
            return *frame;
        }
        Unref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
        if (!text)
            return {};
        if (name == QLatin1String("AXValue")) {
            const auto all = textPrefix(text.get(), -1);
            return all ? Accessibility::Value(*all) : Accessibility::Value();
        }
        if (name == QLatin1String("AXNumberOfCharacters")) {
            const auto all = textPrefix(text.get(), -1);
            return all ? Accessibility::Value(qint64(all->size())) : Accessibility::Value();
        }
        if (name == QLatin1String("AXSelectedTextRange")) {
            const auto range = selectedRange(text.get());
            return range ? Accessibility::Value(*range) : Accessibility::Value();
        }
        if (name == QLatin1String("AXSelectedText")) {
            const auto selection = selectionInCodePoints(text.get());
            if (!selection)
                return {};
            const auto prefix = textPrefix(text.get(), selection->second);
            if (!prefix)
                return {};
            const qint64 start = TextOffsets::toUtf16(*prefix, selection->first);
            return prefix->mid(start);
        }
        return {};
    }

    Accessibility::Value parameterized(AtspiAccessible *accessible, const QString &name,
                                       const Accessibility::Value &parameter) const
    {
        const auto range = parameter.toRange();
        if (!range)
            return {};
        Unref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
        if (!text)
            return {};
        if (name == QLatin1String("AXStringForRange")) {
            const qint64 location = qMax<qint64>(range->location, 0);
            const qint64 length = qMax<qint64>(range->length, 0);
            // At most location + length characters cover location + length UTF-16 units.
            const auto prefix = textPrefix(text.get(), location + length);
            if (!prefix || location > prefix->size())
                return {};
            return prefix->mid(location, length);
        }
        if (name == QLatin1String("AXBoundsForRange")) {
            const auto bounds = boundsForRange(text.get(), *range);
            return bounds ? Accessibility::Value(*bounds) : Accessibility::Value();
        }
        return {};
    }

    bool setAttribute(AtspiAccessible *accessible, const QString &name, const Accessibility::Value &value) const
    {
        if (name == QLatin1String("AXFocused")) {
            Unref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
            if (value.toBool() != true || !component)
                return false;
            Error error;
            return atspi_component_grab_focus(component.get(), error) && !error.failed();
        }
        Unref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
        if (!text)
            return false;
        if (name == QLatin1String("AXSelectedTextRange")) {
            const auto range = value.toRange();
            if (!range || range->location < 0 || range->length < 0)
                return false;
            const auto prefix = textPrefix(text.get(), range->location + range->length);
            if (!prefix || range->location + range->length > prefix->size())
                return false;
            const gint start = gint(TextOffsets::toCodePoints(*prefix, range->location));
            const gint end = gint(TextOffsets::toCodePoints(*prefix, range->location + range->length));
            Error error;
            if (start == end)
                return atspi_text_set_caret_offset(text.get(), start, error) && !error.failed();
            Error countError;
            const gint selections = atspi_text_get_n_selections(text.get(), countError);
            if (!countError.failed() && selections > 0)
                return atspi_text_set_selection(text.get(), 0, start, end, error) && !error.failed();
            return atspi_text_add_selection(text.get(), start, end, error) && !error.failed();
        }
        if (name == QLatin1String("AXSelectedText") || name == QLatin1String("AXValue")) {
            const auto replacement = value.toString();
            Unref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
            if (!replacement || !editable || !hasState(accessible, ATSPI_STATE_EDITABLE))
                return false;
            const QByteArray utf8 = replacement->toUtf8();
            Error error;
            if (name == QLatin1String("AXValue"))
                return atspi_editable_text_set_text_contents(editable.get(), utf8.constData(), error)
                    && !error.failed();
            // Replace the selection (or insert at the caret) and leave the caret after the new text.
            const auto selection = selectionInCodePoints(text.get());
            if (!selection)
                return false;
            // Two bus requests. When the insert answers failure after the delete went through, the field
            // tells what happened: the new text is there after all (a late answer), or the removed text goes
            // back, so that a failed write leaves the field as it was (the caller then types instead).
            QByteArray removed;
            if (selection->second > selection->first) {
                const auto prefix = textPrefix(text.get(), selection->second);
                if (!prefix)
                    return false;
                removed = prefix->mid(TextOffsets::toUtf16(*prefix, selection->first)).toUtf8();
                if (!atspi_editable_text_delete_text(editable.get(), gint(selection->first), gint(selection->second),
                                                     error)
                    || error.failed())
                    return false;
            }
            if (!utf8.isEmpty()
                && (!atspi_editable_text_insert_text(editable.get(), gint(selection->first), utf8.constData(),
                                                     gint(utf8.size()), error)
                    || error.failed())) {
                if (removed.isEmpty())
                    return false;
                const qint64 insertedEnd = selection->first + TextOffsets::codePointCount(*replacement);
                const auto after = textPrefix(text.get(), insertedEnd);
                if (!after)
                    return false; // the application does not answer: nothing more can be done safely
                if (after->mid(TextOffsets::toUtf16(*after, selection->first)) != *replacement) {
                    Error restoreError;
                    atspi_editable_text_insert_text(editable.get(), gint(selection->first), removed.constData(),
                                                    gint(removed.size()), restoreError);
                    return false;
                }
            }
            Error caretError;
            atspi_text_set_caret_offset(text.get(),
                                        gint(selection->first + TextOffsets::codePointCount(*replacement)),
                                        caretError);
            return true;
        }
        return false;
    }

    std::optional<bool> isSettable(AtspiAccessible *accessible, const QString &name) const
    {
        if (!role(accessible))
            return std::nullopt;
        if (name == QLatin1String("AXValue") || name == QLatin1String("AXSelectedText"))
            return Unref<AtspiEditableText>(atspi_accessible_get_editable_text_iface(accessible)).get() != nullptr
                && hasState(accessible, ATSPI_STATE_EDITABLE);
        if (name == QLatin1String("AXSelectedTextRange"))
            return Unref<AtspiText>(atspi_accessible_get_text_iface(accessible)).get() != nullptr;
        if (name == QLatin1String("AXFocused"))
            return hasState(accessible, ATSPI_STATE_FOCUSABLE);
        return false;
    }

private:
    std::shared_ptr<AtSpiConnection> m_connection;
    int m_timeoutMs;
};

// Attributes AT-SPI has nothing for (text markers, marked text of input methods): absent without asking.
bool hasNoCounterpart(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("AXSelectedTextMarkerRange"), QStringLiteral("AXTextInputMarkedRange"),
        QStringLiteral("AXTextInputMarkedTextMarkerRange"), QStringLiteral("AXStartTextMarker"),
        QStringLiteral("AXEndTextMarker"), QStringLiteral("AXManualAccessibility"),
        QStringLiteral("AXInsertionPointLineNumber")};
    return names.contains(name);
}

int timeoutOf(const AtSpiElement *element)
{
    return element ? element->timeoutMs.load() : AtSpiAccessibility::defaultTimeoutMs;
}

} // namespace

AtSpiAccessibility::AtSpiAccessibility(std::shared_ptr<AtSpiConnection> connection)
    : m_connection(std::move(connection))
    , m_systemWide(std::make_shared<AtSpiElement>(m_connection, AtSpiElement::Kind::SystemWide, nullptr,
                                                  defaultTimeoutMs))
{
}

AtSpiAccessibility::~AtSpiAccessibility() = default;

bool AtSpiAccessibility::focusIsSecret() const
{
    return m_connection->focusIsSecret();
}

std::optional<bool> AtSpiAccessibility::readIsEnabled(bool refreshAsync)
{
    static const QString service = QStringLiteral("org.a11y.Bus");
    static const QString path = QStringLiteral("/org/a11y/bus");
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    if (refreshAsync) {
        // On the main thread: never wait for the bus; the answer lands in the cache.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, 500), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, watcher] {
            QDBusPendingReply<QDBusVariant> reply = *watcher;
            QMutexLocker lock(&m_trustMutex);
            m_refreshing = false;
            // A failed read counts as "not enabled" and stays cached, so the main thread never waits again.
            m_enabled = !reply.isError() && reply.value().variant().toBool();
            m_enabledReadAtMs = QDateTime::currentMSecsSinceEpoch();
            watcher->deleteLater();
        });
        return std::nullopt;
    }
    const QDBusMessage reply = bus.call(get, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

bool AtSpiAccessibility::isProcessTrusted(bool prompt)
{
    if (!m_connection->isAvailable())
        return false;
    if (prompt) {
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(true));
        QDBusConnection::sessionBus().asyncCall(set, 500);
    }
    const bool mainThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    {
        QMutexLocker lock(&m_trustMutex);
        const bool fresh = m_enabled.has_value() && now - m_enabledReadAtMs < 1000;
        if (fresh && !prompt)
            return *m_enabled;
        if (mainThread && m_enabled.has_value()) {
            // Answer from the cache at once and refresh it behind the caller's back.
            const bool known = *m_enabled;
            if (!m_refreshing) {
                m_refreshing = true;
                lock.unlock();
                readIsEnabled(true);
            }
            return known;
        }
    }
    const bool enabled = readIsEnabled(false).value_or(false);
    QMutexLocker lock(&m_trustMutex);
    m_enabled = enabled;
    m_enabledReadAtMs = now;
    return enabled;
}

Accessibility::Element AtSpiAccessibility::systemWideElement()
{
    return m_systemWide;
}

Accessibility::Element AtSpiAccessibility::applicationElement(qint64 processId)
{
    if (processId <= 0)
        return {};
    auto connection = m_connection;
    const auto found = m_connection->call<Element>(
        [connection, processId]() -> Element {
            AtspiAccessible *application = Worker::applicationWithProcess(processId);
            return Worker(connection, defaultTimeoutMs).wrap(application);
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
    const int timeout = timeoutOf(handle);
    auto connection = m_connection;
    const Element keep = element;
    return m_connection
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
}

Accessibility::Value AtSpiAccessibility::parameterizedAttribute(const Element &element, const QString &name,
                                                                const Value &parameter)
{
    const auto *handle = element.as<AtSpiElement>();
    if (!handle || handle->kind != AtSpiElement::Kind::Object)
        return {};
    const int timeout = timeoutOf(handle);
    auto connection = m_connection;
    const Element keep = element;
    return m_connection
        ->call<Value>(
            [connection, keep, name, parameter, timeout]() -> Value {
                connection->adopt(keep.as<AtSpiElement>()->accessible);
                return Worker(connection, timeout).parameterized(keep.as<AtSpiElement>()->accessible, name, parameter);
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
    return m_connection
        ->call<bool>(
            [connection, keep, name, value, timeout]() -> bool {
                connection->adopt(keep.as<AtSpiElement>()->accessible);
                return Worker(connection, timeout).setAttribute(keep.as<AtSpiElement>()->accessible, name, value);
            },
            timeout)
        .value_or(false);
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
