#pragma once

#include "CloudEnvironment.h"
#include "CloudHttp.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoroTask>

// The user's account with the cloud service: browser sign-in with a proof key (PKCE, S256) and a one-time
// state value, the token exchange, the refresh of e-mail and tier, and sign-out. The token, e-mail, tier
// and device identifier live in the keychain; this object holds the published state and the two values of
// a sign-in in progress. Main thread.
class CloudAccount : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        bool signedIn = false;
        QString email;
        QString tier;

        static State signedOut() { return {}; }
        static State signedInAs(const QString &email, const QString &tier) { return {true, email, tier}; }
        bool operator==(const State &other) const = default;
    };

    // Fills the given number of bytes from the system's secure random source; nothing when it fails.
    using RandomSource = std::function<std::optional<QByteArray>(int)>;

    static CloudAccount &shared();
    static void setShared(CloudAccount *account);

    // Restores the state from the keychain; no request.
    explicit CloudAccount(CloudEnvironment environment, QObject *parent = nullptr);

    const State &state() const { return m_state; }

    // Launch step: refreshes in the background when a token is stored.
    void start();
    // Opens the sign-in page; false when nothing was opened (no secure random bytes, or the desktop refused).
    bool signIn();
    // A sign-in callback (host "auth", "code" and "state"); true when accepted and the exchange has started.
    bool handleCallback(const QUrl &url);
    // The same for the address as text, as the desktop hands it over: the host is compared exactly,
    // before parsing lowers its case.
    bool handleCallback(const QString &text);
    // Re-reads e-mail and tier; a 401 signs out. Never fails toward the caller.
    QCoro::Task<void> refresh();
    // Tells the service in the background and signs out locally at once.
    void signOut();

    // Test hooks.
    void setRandomSource(RandomSource source) { m_random = std::move(source); }
    std::optional<QString> pendingState() const { return m_pendingState; }
    std::optional<QString> pendingVerifier() const { return m_pendingVerifier; }

    static QString base64Url(const QByteArray &bytes);
    // Base64url of the SHA-256 digest of the verifier's UTF-8 bytes.
    static QString challenge(const QString &verifier);
    // The system's secure random source (getrandom); nothing when it reports a failure.
    static std::optional<QByteArray> systemRandom(int count);

signals:
    // Every assignment of the state, also of an equal one; always on the main thread.
    void stateChanged(const CloudAccount::State &state);

private:
    enum class NetworkError
    {
        none,
        server,       // status outside 200..299 other than 401
        unauthorized, // 401
        invalid,      // not an HTTP response
        transport,
        cancelled, // the account is being destroyed
    };
    struct Result
    {
        NetworkError error = NetworkError::none;
        int status = 0;
        QJsonObject object;
    };

    QCoro::Task<void> exchange(QString code, QString verifier);
    void setState(const State &state);
    QCoro::Task<Result> get(QString path, QString token);
    QCoro::Task<Result> post(QString path, QJsonObject body, std::optional<QString> token);
    QCoro::Task<Result> send(CloudHttp::Request request);
    std::optional<QString> randomURLBase64(int count) const;

    CloudEnvironment m_environment;
    QNetworkAccessManager m_network;
    RandomSource m_random;
    State m_state;
    std::optional<QString> m_pendingVerifier;
    std::optional<QString> m_pendingState;
};

Q_DECLARE_METATYPE(CloudAccount::State)
