#pragma once

#include "Platform/AccessibilityStatus.h"

#include <QStringList>
#include <QVariantMap>
#include <atomic>

// The session's org.a11y.Status IsEnabled, read once and then followed through the bus launcher's
// PropertiesChanged signal, so nothing polls the bus while the agent idles. Made on the main thread.
class AtSpiStatus final : public AccessibilityStatus
{
    Q_OBJECT
public:
    AtSpiStatus();
    ~AtSpiStatus() override;

    std::optional<bool> isEnabled() const override;

    // Asks the session to switch accessibility on; the change arrives through the signal.
    void requestEnable();

private slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void readNow();
    void publish(bool enabled);

    // -1 unknown, 0 off, 1 on: read by any thread.
    std::atomic<int> m_enabled{-1};
};
