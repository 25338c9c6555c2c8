#include "AtSpiWorker.h"

#include "AtSpiMessage.h"
#include "AtSpiQueries.h"
#include "Platform/Workspace.h"

Accessibility::Element AtSpiWorker::wrap(Unref<AtspiAccessible> owned, std::optional<AtspiRole> knownRole) const
{
    if (!owned)
        return {};
    m_connection->adopt(owned.get());
    return wrapAdopted(m_connection, std::move(owned), m_timeoutMs, knownRole);
}

Accessibility::Element AtSpiWorker::wrapAdopted(const std::shared_ptr<AtSpiConnection> &connection,
                                          Unref<AtspiAccessible> owned, int timeoutMs,
                                          std::optional<AtspiRole> knownRole)
{
    auto handle = std::make_shared<AtSpiElement>(connection, AtSpiElement::Kind::Object, owned.release(), timeoutMs);
    handle->memo.role = knownRole;
    return Accessibility::Element(std::move(handle));
}

bool AtSpiWorker::hasState(AtspiAccessible *accessible, AtspiStateType state)
{
    return AtSpiQueries::hasState(accessible, state);
}

quint64 AtSpiWorker::stateBits(AtspiStateSet *states)
{
    quint64 bits = 0;
    for (int state = 0; state < 64 && state < ATSPI_STATE_LAST_DEFINED; ++state) {
        if (atspi_state_set_contains(states, AtspiStateType(state)))
            bits |= quint64(1) << state;
    }
    return bits;
}

std::optional<quint64> AtSpiWorker::statesOf(const AtSpiElement *handle)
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

bool AtSpiWorker::handleHasState(const AtSpiElement *handle, AtspiStateType state)
{
    const auto states = statesOf(handle);
    return states && hasBit(*states, state);
}

std::optional<AtspiRole> AtSpiWorker::roleOf(const AtSpiElement *handle)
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

std::pair<std::shared_ptr<const AtSpiConnection::FocusContext>, size_t> AtSpiWorker::placeInFocusContext(
    AtspiAccessible *accessible) const
{
    auto context = m_connection->focusContext();
    const int index = context ? context->indexOf(accessible) : -1;
    if (index < 0)
        return {nullptr, 0};
    return {std::move(context), size_t(index)};
}

std::optional<Unref<AtspiAccessible>> AtSpiWorker::knownParent(AtspiAccessible *accessible) const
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

bool AtSpiWorker::isEditableAncestor(AtspiAccessible *accessible) const
{
    if (const auto context = m_connection->focusContext()) {
        if (const int index = context->indexOf(accessible); index > 0)
            return context->chain[size_t(index)].editable;
    }
    return hasState(accessible, ATSPI_STATE_EDITABLE);
}

Unref<AtspiAccessible> AtSpiWorker::parentOf(AtspiAccessible *accessible) const
{
    if (auto known = knownParent(accessible))
        return std::move(*known);
    HeldError error;
    Unref<AtspiAccessible> parent(atspi_accessible_get_parent(accessible, error));
    if (error.failed())
        return nullptr;
    return parent;
}

std::optional<AtspiRole> AtSpiWorker::role(AtspiAccessible *accessible)
{
    return AtSpiQueries::role(accessible);
}

Unref<AtspiAccessible> AtSpiWorker::highestEditableAncestor(const AtSpiElement *handle) const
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

std::optional<Unref<AtspiAccessible>> AtSpiWorker::knownWindow(AtspiAccessible *accessible) const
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

Unref<AtspiAccessible> AtSpiWorker::windowOf(AtspiAccessible *accessible) const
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

Unref<AtspiAccessible> AtSpiWorker::applicationOf(AtspiAccessible *accessible) const
{
    if (const auto context = m_connection->focusContext();
        context && context->reachesTop && context->indexOf(accessible) >= 0)
        return referenced(context->chain.back().accessible);
    HeldError error;
    Unref<AtspiAccessible> application(atspi_accessible_get_application(accessible, error));
    return error.failed() ? nullptr : std::move(application);
}

bool AtSpiWorker::isFocused(AtspiAccessible *accessible)
{
    Unref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)
        && !atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT);
}

Unref<AtspiAccessible> AtSpiWorker::activeWindow(AtspiAccessible *application)
{
    const auto count = AtSpiQueries::childCount(application);
    for (gint i = 0; count && i < *count; ++i) {
        Unref<AtspiAccessible> child = AtSpiQueries::childAt(application, i);
        if (child && hasState(child.get(), ATSPI_STATE_ACTIVE))
            return child;
    }
    return nullptr;
}

Unref<AtspiAccessible> AtSpiWorker::focusedIn(AtspiAccessible *application) const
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

Unref<AtspiAccessible> AtSpiWorker::applicationWithProcess(qint64 processId)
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

Unref<AtspiAccessible> AtSpiWorker::focusedInFrontmost() const
{
    const auto front = Workspace::shared().frontmostApplication();
    if (!front || front->processId <= 0)
        return nullptr;
    const Unref<AtspiAccessible> application = applicationWithProcess(front->processId);
    return application ? focusedIn(application.get()) : nullptr;
}

Accessibility::Value AtSpiWorker::systemWideAttribute(const QString &name) const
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

bool AtSpiWorker::focusOnlyGrabbedAway(AtspiAccessible *accessible) const
{
    if (!m_connection->isTrackedFocus(accessible))
        return false;
    const auto context = m_connection->focusContext();
    if (!context || context->indexOf(accessible) != 0 || context->processId <= 0)
        return false;
    const auto front = Workspace::shared().frontmostApplication();
    return front && front->processId == context->processId;
}

Accessibility::Value AtSpiWorker::focusedElementAnswer(Unref<AtspiAccessible> owned) const
{
    AtspiAccessible *focused = owned.get();
    if (!focused)
        return {};
    // Every caller asks the focused element's role and states next: ask them now, together.
    const quint64 generation = m_connection->contentGeneration();
    std::vector<AtSpiMessage> calls;
    calls.push_back(methodCall(focused, "org.a11y.atspi.Accessible", "GetState"));
    calls.push_back(methodCall(focused, "org.a11y.atspi.Accessible", "GetRole"));
    std::optional<quint64> bits;
    std::optional<AtspiRole> focusedRole;
    if (calls[0] && calls[1]) {
        const std::vector<AtSpiMessage> replies = callAll(focused, std::move(calls), m_timeoutMs);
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

Accessibility::Value AtSpiWorker::parameterized(const AtSpiElement *handle, const QString &name,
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

std::optional<bool> AtSpiWorker::isSettable(AtspiAccessible *accessible, const QString &name) const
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

bool AtSpiWorker::isWindowRole(AtspiRole role)
{
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_WINDOW
        || role == ATSPI_ROLE_ALERT || role == ATSPI_ROLE_FILE_CHOOSER || role == ATSPI_ROLE_COLOR_CHOOSER;
}

bool AtSpiWorker::isFieldRole(AtspiRole role)
{
    return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_PASSWORD_TEXT
        || role == ATSPI_ROLE_SPIN_BUTTON;
}

std::optional<QString> AtSpiWorker::axRole(AtspiRole role, std::optional<quint64> states)
{
    if (isFieldRole(role)) {
        if (!states)
            return std::nullopt;
        return hasBit(*states, ATSPI_STATE_MULTI_LINE) ? AXRole::TextArea : AXRole::TextField;
    }
    return axRole(role);
}

QString AtSpiWorker::axRole(AtspiRole role)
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
