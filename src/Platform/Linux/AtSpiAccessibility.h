#pragma once

#include "Platform/Accessibility.h"

#include <QMutex>
#include <QtGlobal>
#include <functional>
#include <memory>

class AtSpiConnection;
class AtSpiStatus;

// Other applications' elements over AT-SPI 2: text, editable text, component and state interfaces, with
// keyboard focus followed from the bus's focus events. Offsets cross over between UTF-16 (here) and
// characters (the bus); positions are screen coordinates. What the bus has no counterpart for (text
// markers, marked text, the opt-in of some browsers) answers absent.
class AtSpiAccessibility final : public Accessibility
{
public:
    AtSpiAccessibility(std::shared_ptr<AtSpiConnection> connection, AtSpiStatus &status);
    ~AtSpiAccessibility() override;

    // Trusted means the session has accessibility switched on (org.a11y.Status IsEnabled, as the status
    // follows it) and the accessibility bus answers; prompt switches it on.
    bool isProcessTrusted(bool prompt) override;

    Element systemWideElement() override;
    Element applicationElement(qint64 processId) override;
    void setMessagingTimeout(const Element &element, double seconds) override;
    Value attribute(const Element &element, const QString &name) override;
    Value parameterizedAttribute(const Element &element, const QString &name, const Value &parameter) override;
    bool setAttribute(const Element &element, const QString &name, const Value &value) override;
    std::optional<bool> replaceText(const Element &element, Range range, const QString &text) override;
    std::optional<bool> isAttributeSettable(const Element &element, const QString &name) override;
    std::optional<bool> isSameElement(const Element &a, const Element &b) override;
    void pause(int milliseconds) override;

    // Whether the element that has keyboard focus is a password field (as of the last focus change).
    bool focusIsSecret() const;
    // How many requests went to the bus so far; the others were answered from what was already known.
    quint64 busRequests() const;

    // The default time-out of every bus request, for elements that were given none.
    static constexpr int defaultTimeoutMs = 1000;

private:
    std::shared_ptr<AtSpiConnection> m_connection;
    AtSpiStatus &m_status;
    Element m_systemWide;
    QMutex m_focusAnswerMutex;
    Element m_focusAnswer; // the last focused element answered, guarded by m_focusAnswerMutex
    quint64 m_focusAnswerGeneration = 0;
};
