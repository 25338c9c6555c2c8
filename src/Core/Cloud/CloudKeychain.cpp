#include "CloudKeychain.h"

#include <QUuid>

#if __has_include("Core/Keychain.h")
#include "Core/Keychain.h"
#define VELLOQ_HAVE_KEYCHAIN 1
#else
#include <QHash>
#endif

namespace {

#ifdef VELLOQ_HAVE_KEYCHAIN
class SystemKeychain final : public CloudKeychain
{
public:
    std::optional<QString> get(const QString &account) const override { return Keychain::get(account); }
    void set(const std::optional<QString> &value, const QString &account) override { Keychain::set(value, account); }
    void remove(const QString &account) override { Keychain::remove(account); }
};
#else
// Until the keychain lands: memory only, never a file.
class SystemKeychain final : public CloudKeychain
{
public:
    std::optional<QString> get(const QString &account) const override
    {
        QMutexLocker lock(&m_lock);
        const auto it = m_items.constFind(account);
        return it == m_items.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    void set(const std::optional<QString> &value, const QString &account) override
    {
        QMutexLocker lock(&m_lock);
        if (value)
            m_items.insert(account, *value);
        else
            m_items.remove(account);
    }
    void remove(const QString &account) override { set(std::nullopt, account); }

private:
    mutable QMutex m_lock;
    QHash<QString, QString> m_items;
};
#endif

} // namespace

CloudKeychain &CloudKeychain::standard()
{
    static SystemKeychain keychain;
    return keychain;
}

QString CloudKeychain::deviceId()
{
    QMutexLocker lock(&m_deviceLock);
    if (const auto stored = get(QStringLiteral("cloudDeviceID")))
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    set(made, QStringLiteral("cloudDeviceID"));
    return made;
}
