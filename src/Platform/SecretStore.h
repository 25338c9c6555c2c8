#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Generic secrets of the user's keyring, addressed by service and account.
class SecretStore
{
public:
    enum class Status {
        Success,
        NotFound,
        // No keyring service is reachable, or it refused to unlock.
        Unavailable,
        Failed,
    };

    struct ReadResult
    {
        Status status = Status::NotFound;
        QByteArray data;
    };

    virtual ~SecretStore() = default;

    static SecretStore &shared();
    // Installs a replacement (tests and the desktop backend); nullptr restores the default, which stores
    // nothing and answers Unavailable. Caller owns it.
    static void setShared(SecretStore *store);

    virtual ReadResult read(const QString &service, const QString &account) = 0;
    // Replaces the data of an existing item; NotFound when there is none.
    virtual Status update(const QString &service, const QString &account, const QByteArray &data) = 0;
    // Creates an item.
    virtual Status add(const QString &service, const QString &account, const QByteArray &data) = 0;
    // Deletes the item; NotFound when there was none.
    virtual Status remove(const QString &service, const QString &account) = 0;
};

// A short, value-free name for a status, for log lines.
QString secretStoreStatusName(SecretStore::Status status);
