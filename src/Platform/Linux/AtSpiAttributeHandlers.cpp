#include "AtSpiWorker.h"

#include "AtSpiQueries.h"
#include "TextOffsets.h"

#include <algorithm>
#include <iterator>

Accessibility::Value AtSpiWorker::readRole(const AttributeRead &read) const
{
    if (isFieldRole(read.role))
        return axRole(read.role, statesOf(read.handle)).value_or(AXRole::TextField);
    return axRole(read.role);
}

Accessibility::Value AtSpiWorker::readSubrole(const AttributeRead &read) const
{
    if (read.role == ATSPI_ROLE_PASSWORD_TEXT)
        return QString(AXSubrole::SecureTextField);
    return {};
}

Accessibility::Value AtSpiWorker::ownedString(gchar *(*get)(AtspiAccessible *, GError **), AtspiAccessible *accessible)
{
    HeldError error;
    const Freed<gchar> text(get(accessible, error));
    return error.failed() ? Accessibility::Value() : Accessibility::Value(fromUtf8(text));
}

Accessibility::Value AtSpiWorker::readRoleDescription(const AttributeRead &read) const
{
    return ownedString(atspi_accessible_get_localized_role_name, read.accessible);
}

Accessibility::Value AtSpiWorker::readTitle(const AttributeRead &read) const
{
    return ownedString(atspi_accessible_get_name, read.accessible);
}

Accessibility::Value AtSpiWorker::readDescription(const AttributeRead &read) const
{
    return ownedString(atspi_accessible_get_description, read.accessible);
}

Accessibility::Value AtSpiWorker::readFocused(const AttributeRead &read) const
{
    return hasState(read.accessible, ATSPI_STATE_FOCUSED);
}

Accessibility::Value AtSpiWorker::readEnabled(const AttributeRead &read) const
{
    return hasState(read.accessible, ATSPI_STATE_ENABLED);
}

Accessibility::Value AtSpiWorker::readParent(const AttributeRead &read) const
{
    Unref<AtspiAccessible> parent = parentOf(read.accessible);
    if (!parent)
        return {};
    const auto parentRole = role(parent.get());
    if (parentRole && *parentRole == ATSPI_ROLE_DESKTOP_FRAME)
        return {};
    return wrap(std::move(parent), parentRole);
}

Accessibility::Value AtSpiWorker::readChildren(const AttributeRead &read) const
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

Accessibility::Value AtSpiWorker::readWindow(const AttributeRead &read) const
{
    Unref<AtspiAccessible> window = windowOf(read.accessible);
    return window ? Accessibility::Value(wrap(std::move(window))) : Accessibility::Value();
}

Accessibility::Value AtSpiWorker::readFocusedUIElement(const AttributeRead &read) const
{
    Unref<AtspiAccessible> focused = focusedIn(read.accessible);
    return focused ? Accessibility::Value(wrap(std::move(focused))) : Accessibility::Value();
}

Accessibility::Value AtSpiWorker::readFocusedWindow(const AttributeRead &read) const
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

Accessibility::Value AtSpiWorker::readHighestEditableAncestor(const AttributeRead &read) const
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

Accessibility::Value AtSpiWorker::readEditableAncestor(const AttributeRead &read) const
{
    if (!handleHasState(read.handle, ATSPI_STATE_EDITABLE) || read.role == ATSPI_ROLE_TERMINAL)
        return {};
    return wrap(referenced(read.accessible));
}

Accessibility::Value AtSpiWorker::readFrame(const AttributeRead &read) const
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

Accessibility::Value AtSpiWorker::readValue(const AttributeRead &read) const
{
    const auto all = readText(read.handle, read.text, ValueAnswer);
    return all ? Accessibility::Value(*all) : Accessibility::Value();
}

Accessibility::Value AtSpiWorker::readNumberOfCharacters(const AttributeRead &read) const
{
    const auto all = readText(read.handle, read.text, CountAnswer);
    return all ? Accessibility::Value(qint64(all->size())) : Accessibility::Value();
}

Accessibility::Value AtSpiWorker::readSelectedTextRange(const AttributeRead &read) const
{
    const auto range = selectedRange(read.handle, read.text);
    return range ? Accessibility::Value(*range) : Accessibility::Value();
}

Accessibility::Value AtSpiWorker::readSelectedText(const AttributeRead &read) const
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

namespace {

// What an attribute's handler needs before it runs: the element's role (every handler has it), an
// application, or the element's text.
enum class AttributeNeeds { Role, Application, Text };

struct AttributeHandler
{
    QLatin1StringView name;
    AttributeNeeds needs;
    Accessibility::Value (AtSpiWorker::*read)(const AtSpiWorker::AttributeRead &) const;
};

constexpr AttributeHandler attributeHandlers[] = {
    {AXAttribute::Role, AttributeNeeds::Role, &AtSpiWorker::readRole},
    {AXAttribute::Subrole, AttributeNeeds::Role, &AtSpiWorker::readSubrole},
    {AXAttribute::RoleDescription, AttributeNeeds::Role, &AtSpiWorker::readRoleDescription},
    {AXAttribute::Title, AttributeNeeds::Role, &AtSpiWorker::readTitle},
    {AXAttribute::Description, AttributeNeeds::Role, &AtSpiWorker::readDescription},
    {AXAttribute::Focused, AttributeNeeds::Role, &AtSpiWorker::readFocused},
    {AXAttribute::Enabled, AttributeNeeds::Role, &AtSpiWorker::readEnabled},
    {AXAttribute::Parent, AttributeNeeds::Role, &AtSpiWorker::readParent},
    {AXAttribute::Children, AttributeNeeds::Role, &AtSpiWorker::readChildren},
    {AXAttribute::Windows, AttributeNeeds::Role, &AtSpiWorker::readChildren},
    {AXAttribute::Window, AttributeNeeds::Role, &AtSpiWorker::readWindow},
    {AXAttribute::TopLevelUIElement, AttributeNeeds::Role, &AtSpiWorker::readWindow},
    {AXAttribute::FocusedUIElement, AttributeNeeds::Application, &AtSpiWorker::readFocusedUIElement},
    {AXAttribute::FocusedWindow, AttributeNeeds::Application, &AtSpiWorker::readFocusedWindow},
    {AXAttribute::MainWindow, AttributeNeeds::Application, &AtSpiWorker::readFocusedWindow},
    {AXAttribute::HighestEditableAncestor, AttributeNeeds::Role, &AtSpiWorker::readHighestEditableAncestor},
    {AXAttribute::EditableAncestor, AttributeNeeds::Role, &AtSpiWorker::readEditableAncestor},
    {AXAttribute::Frame, AttributeNeeds::Role, &AtSpiWorker::readFrame},
    {AXAttribute::Position, AttributeNeeds::Role, &AtSpiWorker::readFrame},
    {AXAttribute::Size, AttributeNeeds::Role, &AtSpiWorker::readFrame},
    {AXAttribute::Value, AttributeNeeds::Text, &AtSpiWorker::readValue},
    {AXAttribute::NumberOfCharacters, AttributeNeeds::Text, &AtSpiWorker::readNumberOfCharacters},
    {AXAttribute::SelectedTextRange, AttributeNeeds::Text, &AtSpiWorker::readSelectedTextRange},
    {AXAttribute::SelectedText, AttributeNeeds::Text, &AtSpiWorker::readSelectedText},
};

} // namespace

Accessibility::Value AtSpiWorker::attribute(const AtSpiElement *handle, const QString &name) const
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
