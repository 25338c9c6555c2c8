#pragma once

#include "Platform/SecretStore.h"

#include <QMap>
#include <QPair>
#include <optional>

// An in-memory keyring that installs itself as the shared secret store while it lives.
// Items hold raw bytes, so a test can plant data that is not UTF-8; each operation can be made to fail.
class FakeSecretStore final : public SecretStore
{
public:
    FakeSecretStore();
    ~FakeSecretStore() override;

    ReadResult read(const QString &service, const QString &account) override;
    Status update(const QString &service, const QString &account, const QByteArray &data) override;
    Status add(const QString &service, const QString &account, const QByteArray &data) override;
    Status remove(const QString &service, const QString &account) override;

    // Direct access, bypassing the scripted failures.
    void plant(const QString &service, const QString &account, const QByteArray &data);
    std::optional<QByteArray> item(const QString &service, const QString &account) const;
    int itemCount() const { return int(m_items.size()); }

    // While set, the operation answers this status and changes nothing.
    std::optional<Status> failRead;
    std::optional<Status> failUpdate;
    std::optional<Status> failAdd;
    std::optional<Status> failRemove;

    int addCalls = 0;
    int updateCalls = 0;
    // Reads asked of the store, by account.
    QMap<QString, int> reads;

private:
    QMap<QPair<QString, QString>, QByteArray> m_items;
};
