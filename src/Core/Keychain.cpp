#include "Keychain.h"

#include "BuildConfig.h"
#include "Support/DebugLog.h"
#include "Platform/SecretStore.h"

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

} // namespace

namespace Keychain {

std::optional<QString> get(const QString &account)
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

void set(const std::optional<QString> &value, const QString &account)
{
    if (!value) {
        remove(account);
        return;
    }
    const QByteArray data = value->toUtf8();
    SecretStore &store = SecretStore::shared();
    const SecretStore::Status updated = store.update(service(), account, data);
    if (updated == SecretStore::Status::Success)
        return;
    if (updated != SecretStore::Status::NotFound) {
        logFailure("update", account, updated);
        return;
    }
    const SecretStore::Status added = store.add(service(), account, data);
    if (added != SecretStore::Status::Success)
        logFailure("add", account, added);
}

void remove(const QString &account)
{
    const SecretStore::Status status = SecretStore::shared().remove(service(), account);
    if (status != SecretStore::Status::Success && status != SecretStore::Status::NotFound)
        logFailure("remove", account, status);
}

} // namespace Keychain
