#pragma once

#include "Platform/SecretStore.h"

// Secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet's bridge), over Qt D-Bus in an encrypted
// session (see SecretServiceSession): no GLib D-Bus threads or keyring library in the agent.
// Without a session bus or a keyring service nothing is stored and every read finds nothing.
class SecretServiceStore final : public SecretStore
{
public:
    ReadResult read(const QString &service, const QString &account) override;
    Status update(const QString &service, const QString &account, const QByteArray &data) override;
    Status add(const QString &service, const QString &account, const QByteArray &data) override;
    Status remove(const QString &service, const QString &account) override;
};
