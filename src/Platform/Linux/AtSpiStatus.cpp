#include "AtSpiStatus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kIsEnabled = QStringLiteral("IsEnabled");
constexpr int kTimeoutMs = 500;
} // namespace

AtSpiStatus::AtSpiStatus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the first read, so a change between the two is not missed.
    bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    readNow();
}

AtSpiStatus::~AtSpiStatus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.disconnect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

std::optional<bool> AtSpiStatus::isEnabled() const
{
    const int enabled = m_enabled.load();
    if (enabled < 0)
        return std::nullopt;
    return enabled == 1;
}

void AtSpiStatus::requestEnable()
{
    QDBusMessage set = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Set"));
    set << kStatus << kIsEnabled << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection::sessionBus().asyncCall(set, kTimeoutMs);
}

void AtSpiStatus::readNow()
{
    // Once, at start-up, before anything asks: the agent's first decisions (onboarding, the tap) need it.
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kStatus << kIsEnabled;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, kTimeoutMs);
    // No launcher on the bus means no accessibility, which is what the rest of the session sees too.
    const bool enabled = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
    m_enabled.store(enabled ? 1 : 0);
}

void AtSpiStatus::propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    if (interface != kStatus)
        return;
    if (const auto it = changed.constFind(kIsEnabled); it != changed.constEnd()) {
        publish(it->toBool());
        return;
    }
    if (!invalidated.contains(kIsEnabled))
        return;
    // Invalidated without a value: ask for it, without waiting on the main thread.
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kStatus << kIsEnabled;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        QDBusPendingReply<QDBusVariant> reply = *watcher;
        publish(!reply.isError() && reply.value().variant().toBool());
        watcher->deleteLater();
    });
}

void AtSpiStatus::publish(bool enabled)
{
    const int value = enabled ? 1 : 0;
    if (m_enabled.exchange(value) == value)
        return;
    emit changed(enabled);
}
