#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <optional>

// An encrypted session with the desktop's Secret Service ("dh-ietf1024-sha256-aes128-cbc-pkcs7"): a
// Diffie-Hellman agreement over the 1024-bit IETF group, HKDF-SHA256 to an AES-128 key, and each secret sent
// and received AES-CBC encrypted with PKCS#7 padding, so no secret crosses the bus in clear. Closed when it
// goes. One per operation, on the calling thread.
class SecretServiceSession
{
public:
    // Opens the session; nothing when the service cannot be reached or refuses (error tells why).
    static std::optional<SecretServiceSession> open(const QDBusConnection &bus, QString *error);
    ~SecretServiceSession();
    SecretServiceSession(SecretServiceSession &&other) noexcept;
    SecretServiceSession &operator=(SecretServiceSession &&) = delete;
    SecretServiceSession(const SecretServiceSession &) = delete;

    QDBusObjectPath path() const { return m_path; }

    struct Sealed
    {
        QByteArray iv;
        QByteArray value;
    };
    // A fresh random IV per secret.
    std::optional<Sealed> seal(const QByteArray &plain) const;
    // Nothing when the IV, the length or the padding is wrong.
    std::optional<QByteArray> unseal(const QByteArray &iv, const QByteArray &value) const;

private:
    SecretServiceSession(QDBusConnection bus, QDBusObjectPath path, QByteArray key);

    QDBusConnection m_bus;
    QDBusObjectPath m_path;
    QByteArray m_key;
};
