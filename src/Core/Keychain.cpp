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

// The answers remembered while a ReadOnce lives, and those of the items kept in memory.
struct Remembered
{
    QMutex lock;
    int holders = 0;
    QHash<QString, std::optional<QString>> answers;
    QHash<QString, int> keepers;
    QHash<QString, std::optional<QString>> kept;
    quint64 writes = 0; // a read that a write overtook keeps nothing
};

Remembered &remembered()
{
    static Remembered r;
    return r;
}

struct StoreAnswer
{
    std::optional<QString> value;
    bool failed = false; // the keyring could not answer: the item may still be there
};

StoreAnswer readFromStore(const QString &account)
{
    const SecretStore::ReadResult result = SecretStore::shared().read(service(), account);
    if (result.status != SecretStore::Status::Success) {
        const bool failed = result.status != SecretStore::Status::NotFound;
        if (failed)
            logFailure("read", account, result.status);
        return {std::nullopt, failed};
    }
    // The bytes as stored: a leading byte-order mark is part of the value.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(result.data);
    if (decoder.hasError())
        return {};
    return {std::move(text)};
}

// After a write: the written answer while remembering, else nothing to keep.
void rememberWrite(const QString &account, const std::optional<std::optional<QString>> &answer)
{
    Remembered &r = remembered();
    QMutexLocker lock(&r.lock);
    ++r.writes;
    if (r.keepers.contains(account)) {
        if (answer)
            r.kept.insert(account, *answer);
        else
            r.kept.remove(account);
    }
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
    quint64 writes = 0;
    {
        QMutexLocker lock(&r.lock);
        writes = r.writes;
        if (const auto kept = r.kept.constFind(account); kept != r.kept.cend())
            return *kept;
        if (r.holders > 0) {
            if (const auto it = r.answers.constFind(account); it != r.answers.cend())
                return *it;
        }
    }
    const StoreAnswer answer = readFromStore(account);
    QMutexLocker lock(&r.lock);
    if (r.writes != writes)
        return answer.value;
    if (r.holders > 0)
        r.answers.insert(account, answer.value);
    if (!answer.failed && r.keepers.contains(account))
        r.kept.insert(account, answer.value);
    return answer.value;
}

KeepInMemory::KeepInMemory(QString account)
    : m_account(std::move(account))
{
    QMutexLocker lock(&remembered().lock);
    ++remembered().keepers[m_account];
}

KeepInMemory::~KeepInMemory()
{
    Remembered &r = remembered();
    QMutexLocker lock(&r.lock);
    if (--r.keepers[m_account] == 0) {
        r.keepers.remove(m_account);
        r.kept.remove(m_account);
    }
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
