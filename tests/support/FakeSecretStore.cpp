/*
 * Serves reads and writes from a map keyed by service and account, which plant and item reach
 * directly. The scripted operations look at their fail status before the map, so a forced failure
 * leaves the items alone.
 */
#include "FakeSecretStore.h"

FakeSecretStore::FakeSecretStore()
{
    SecretStore::setShared(this);
}

FakeSecretStore::~FakeSecretStore()
{
    SecretStore::setShared(nullptr);
}

SecretStore::ReadResult FakeSecretStore::read(const QString &service, const QString &account)
{
    // Counted before the failure check, so refused reads count too; two services with the same
    // account name share one count.
    ++reads[account];
    if (failRead)
        return {*failRead, {}};
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return {Status::NotFound, {}};
    return {Status::Success, *it};
}

SecretStore::Status FakeSecretStore::update(const QString &service, const QString &account, const QByteArray &data)
{
    ++updateCalls;
    if (failUpdate)
        return *failUpdate;
    const auto it = m_items.find({service, account});
    if (it == m_items.end())
        return Status::NotFound;
    *it = data;
    return Status::Success;
}

SecretStore::Status FakeSecretStore::add(const QString &service, const QString &account, const QByteArray &data)
{
    ++addCalls;
    if (failAdd)
        return *failAdd;
    // insert replaces data already held under the key, so a second add also answers Success.
    m_items.insert({service, account}, data);
    return Status::Success;
}

SecretStore::Status FakeSecretStore::remove(const QString &service, const QString &account)
{
    if (failRemove)
        return *failRemove;
    return m_items.remove({service, account}) > 0 ? Status::Success : Status::NotFound;
}

void FakeSecretStore::plant(const QString &service, const QString &account, const QByteArray &data)
{
    m_items.insert({service, account}, data);
}

std::optional<QByteArray> FakeSecretStore::item(const QString &service, const QString &account) const
{
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}
