#pragma once

#include <QMutex>
#include <QString>
#include <optional>

// The account's keychain items as the cloud classes use them. The standard one is the program's keychain;
// tests give each simulated machine its own.
class CloudKeychain
{
public:
    virtual ~CloudKeychain() = default;

    static CloudKeychain &standard();

    virtual std::optional<QString> get(const QString &account) const = 0;
    // Nothing removes the item.
    virtual void set(const std::optional<QString> &value, const QString &account) = 0;
    virtual void remove(const QString &account) = 0;

    // "cloudDeviceID", made (upper-case UUID text) and stored the first time anyone needs it.
    QString deviceId();

private:
    QMutex m_deviceLock;
};
