#include "SecretStore.h"

namespace {
SecretStore *g_override = nullptr;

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
    static NoKeyring fallback;
    return g_override ? *g_override : fallback;
}

void SecretStore::setShared(SecretStore *store)
{
    g_override = store;
}

QString secretStoreStatusName(SecretStore::Status status)
{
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
