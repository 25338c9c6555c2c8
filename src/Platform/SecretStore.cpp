/*
 * Supplies the shared secret store and readable names for its statuses. The fallback answers
 * Unavailable rather than NotFound, so callers can tell a missing keyring from a missing secret.
 */
#include "SecretStore.h"

#include "Support/SharedInstance.h"

namespace {
// Until a desktop backend is installed there is no keyring: nothing is stored, reads find nothing.
class NoKeyring final : public SecretStore
{
public:
    ReadResult read(const QString &, const QString &) override { return {Status::Unavailable, {}}; }
    Status update(const QString &, const QString &, const QByteArray &) override { return Status::Unavailable; }
    Status add(const QString &, const QString &, const QByteArray &) override { return Status::Unavailable; }
    Status remove(const QString &, const QString &) override { return Status::Unavailable; }
};
} // namespace

SecretStore &SecretStore::shared()
{
    return SharedInstance<SecretStore>::orDefault<NoKeyring>();
}

void SecretStore::setShared(SecretStore *store)
{
    SharedInstance<SecretStore>::install(store);
}

QString secretStoreStatusName(SecretStore::Status status)
{
    // Without a default label, compilers can warn when a new status has no case here. The return
    // after the switch covers a value outside the enumerators.
    switch (status) {
    case SecretStore::Status::Success:
        return QStringLiteral("success");
    case SecretStore::Status::NotFound:
        return QStringLiteral("not found");
    case SecretStore::Status::Unavailable:
        return QStringLiteral("unavailable");
    case SecretStore::Status::Failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("unknown");
}
