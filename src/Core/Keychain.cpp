#include "Keychain.h"

#include "BuildConfig.h"
#include "Support/DebugLog.h"
#include "Platform/SecretStore.h"

#include <QHash>
#include <QMutex>
#include <QStringDecoder>

namespace {

QString service()
{
    return QString::fromUtf8(BuildConfig::keychainService);
}

void logFailure(const char *operation, const QString &account, SecretStore::Status status)
{
    DebugLog::log(QStringLiteral("keychain: %1 %2 failed (%3) — item unchanged")
                      .arg(QString::fromLatin1(operation), account, secretStoreStatusName(status)));
}

// The answers remembered while a ReadOnce lives.
struct Remembered
{
    QMutex lock;
    int holders = 0;
    QHash<QString, std::optional<QString>> answers;
};

Remembered &remembered()
{
    static Remembered r;
    return r;
}

std::optional<QString> readFromStore(const QString &account)
{
    const SecretStore::ReadResult result = SecretStore::shared().read(service(), account);
    if (result.status != SecretStore::Status::Success) {
        if (result.status != SecretStore::Status::NotFound)
            logFailure("read", account, result.status);
        return std::nullopt;
    }
    // The bytes as stored: a leading byte-order mark is part of the value.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(result.data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// After a write: the written answer while remembering, else nothing to keep.
void rememberWrite(const QString &account, const std::optional<std::optional<QString>> &answer)
{
    Remembered &r = remembered();
    QMutexLocker lock(&r.lock);
    if (r.holders == 0)
        return;
    if (answer)
        r.answers.insert(account, *answer);
    else
        r.answers.remove(account); // unknown after a failed write: ask the keyring again
}

} // namespace

namespace Keychain {

std::optional<QString> get(const QString &account)
{
    Remembered &r = remembered();
    {
        QMutexLocker lock(&r.lock);
        if (r.holders == 0) {
            lock.unlock();
            return readFromStore(account);
        }
        const auto it = r.answers.constFind(account);
        if (it != r.answers.cend())
            return *it;
    }
    const std::optional<QString> value = readFromStore(account);
    QMutexLocker lock(&r.lock);
    if (r.holders > 0)
        r.answers.insert(account, value);
    return value;
}

ReadOnce::ReadOnce()
{
    QMutexLocker lock(&remembered().lock);
    ++remembered().holders;
}

ReadOnce::~ReadOnce()
{
    Remembered &r = remembered();
    QMutexLocker lock(&r.lock);
    if (--r.holders == 0)
        r.answers.clear();
}

void set(const std::optional<QString> &value, const QString &account)
{
    if (!value) {
        remove(account);
        return;
    }
    const QByteArray data = value->toUtf8();
    SecretStore &store = SecretStore::shared();
    const SecretStore::Status updated = store.update(service(), account, data);
    if (updated == SecretStore::Status::Success) {
        rememberWrite(account, std::optional<QString>(*value));
        return;
    }
    if (updated != SecretStore::Status::NotFound) {
        logFailure("update", account, updated);
        rememberWrite(account, std::nullopt);
        return;
    }
    const SecretStore::Status added = store.add(service(), account, data);
    if (added != SecretStore::Status::Success) {
        logFailure("add", account, added);
        rememberWrite(account, std::nullopt);
        return;
    }
    rememberWrite(account, std::optional<QString>(*value));
}

void remove(const QString &account)
{
    const SecretStore::Status status = SecretStore::shared().remove(service(), account);
    if (status != SecretStore::Status::Success && status != SecretStore::Status::NotFound) {
        logFailure("remove", account, status);
        rememberWrite(account, std::nullopt);
        return;
    }
    rememberWrite(account, std::optional<QString>());
}

} // namespace Keychain
