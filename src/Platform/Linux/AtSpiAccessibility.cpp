#include "AtSpiAccessibility.h"

#include "AtSpiConnection.h"
#include "AtSpiElement.h"
#include "AtSpiHolders.h"
#include "AtSpiKnownAnswers.h"
#include "AtSpiStatus.h"
#include "AtSpiWorker.h"

#include <cmath>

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
        return AtSpiWorker::wrapAdopted(m_connection, referenced(context->chain.back().accessible), defaultTimeoutMs,
                                   ATSPI_ROLE_APPLICATION);
    }
    auto connection = m_connection;
    const auto found = m_connection->call<Element>(
        [connection, processId]() -> Element {
            return AtSpiWorker(connection, defaultTimeoutMs).wrap(AtSpiWorker::applicationWithProcess(processId));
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
                AtSpiWorker worker(connection, timeout);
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
                return AtSpiWorker(connection, timeout).parameterized(keep.as<AtSpiElement>(), name, parameter);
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
                                  const bool taken = AtSpiWorker(connection, timeout)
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
            const auto taken = AtSpiWorker(connection, timeout).replaceText(keep.as<AtSpiElement>()->accessible, range, text);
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
            return AtSpiWorker(connection, timeout).isSettable(keep.as<AtSpiElement>()->accessible, name);
        },
        timeout);
    return answer.value_or(std::nullopt);
}
