#include "SecretStore.h"

#include "Platform/Linux/SecretServiceStore.h"

namespace {
SecretStore *g_override = nullptr;
} // namespace

SecretStore &SecretStore::shared()
{
    static SecretServiceStore fallback;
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
