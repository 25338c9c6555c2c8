/*
 * Connects the standard keychain to the program's Keychain functions, and makes the device
 * identifier through the virtual get() and set(), so each implementation keeps its own.
 */
#include "CloudKeychain.h"

#include <QUuid>

#include "Core/Keychain.h"

namespace {

class SystemKeychain final : public CloudKeychain
{
public:
    std::optional<QString> get(const QString &account) const override { return Keychain::get(account); }
    void set(const std::optional<QString> &value, const QString &account) override { Keychain::set(value, account); }
    void remove(const QString &account) override { Keychain::remove(account); }
};

} // namespace

CloudKeychain &CloudKeychain::standard()
{
    static SystemKeychain keychain;
    return keychain;
}

QString CloudKeychain::deviceId()
{
    // Held over both the read and the write, so two threads at first use cannot make different
    // identifiers.
    QMutexLocker lock(&m_deviceLock);
    if (const auto stored = get(QStringLiteral("cloudDeviceID")))
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    set(made, QStringLiteral("cloudDeviceID"));
    return made;
}
