/*
 * Holds the items in a plain hash, so they last as long as the object and a test can read or
 * change them directly.
 */
#pragma once

#include "Core/Cloud/CloudKeychain.h"

#include <QHash>

// One simulated machine's keychain.
class CloudMemoryKeychain final : public CloudKeychain
{
public:
    std::optional<QString> get(const QString &account) const override
    {
        const auto it = items.constFind(account);
        return it == items.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    void set(const std::optional<QString> &value, const QString &account) override
    {
        // nullopt deletes the account's entry, and get() then returns nullopt too.
        if (value)
            items.insert(account, *value);
        else
            items.remove(account);
    }
    void remove(const QString &account) override { items.remove(account); }

    QHash<QString, QString> items;
};
