#pragma once

#include <QString>
#include <optional>

// The account's secrets and identifiers as text items in the user's keyring, by account name
// ("cloudToken", "cloudEmail", "cloudTier", "cloudDeviceID"), all under one service identifier.
// Nothing is reported to the caller: a failed read looks like a missing item; failures are logged
// with their status, never with the value.
namespace Keychain {

// The item's text; nothing when it is missing, unreadable or not valid UTF-8.
std::optional<QString> get(const QString &account);

// Stores the value (updating the item, or adding it when there is none); nothing removes the item.
void set(const std::optional<QString> &value, const QString &account);

void remove(const QString &account);

// While one lives (start-up holds one), each item is asked of the keyring once: later reads are answered from
// memory, a failed read included, and writes through set() and remove() keep the answers current. Any thread.
class ReadOnce
{
public:
    ReadOnce();
    ~ReadOnce();
    ReadOnce(const ReadOnce &) = delete;
    ReadOnce &operator=(const ReadOnce &) = delete;
};

// While one lives (the running agent holds one for the token), the item's answer is kept once read: later
// reads come from memory, set() and remove() keep it current, and only a failed read or a failed write sends
// the next read to the keyring again. Any thread.
class KeepInMemory
{
public:
    explicit KeepInMemory(QString account);
    ~KeepInMemory();
    KeepInMemory(const KeepInMemory &) = delete;
    KeepInMemory &operator=(const KeepInMemory &) = delete;

private:
    QString m_account;
};

} // namespace Keychain
