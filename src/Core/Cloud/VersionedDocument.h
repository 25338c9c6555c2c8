#pragma once

#include "CloudAccount.h"
#include "CloudEnvironment.h"
#include "Support/Clock.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <optional>

#include <QCoroTask>

// One document of the cloud service kept in sync from this machine: a version and an opaque blob, the base
// version and last blob remembered in the user defaults, pushes against the base version (409 when the
// document has moved on, after which the service's copy wins) and pulls that apply a newer document.
// Settings sync and the shared vocabulary are two subclasses; they differ only in the hooks below.
// Main thread; only the requests run in the background.
class VersionedDocument : public QObject
{
    Q_OBJECT
public:
    enum class Status
    {
        idle,
        syncing,
        error,
    };
    Q_ENUM(Status)

    struct Keys
    {
        QString baseVersion; // integer
        QString lastBlob;    // text
        QString account;     // text: the e-mail the two above belong to
    };

    static constexpr qint64 debounceMs = 2'000;
    static constexpr qint64 requestTimeoutMs = 60'000;

    VersionedDocument(CloudEnvironment environment, CloudAccount &account, QString documentPath, Keys keys,
                      QObject *parent = nullptr);

    Status status() const { return m_status; }
    qint64 baseVersion() const;
    std::optional<QString> lastBlob() const;

    // Texts equal under Unicode canonical equivalence.
    static bool sameText(const QString &a, const QString &b);

    // The full pull (awaitable for tests; pull() starts it and returns).
    QCoro::Task<void> pullNow(bool force);
    void pull(bool force);

signals:
    void statusChanged(VersionedDocument::Status status);

protected:
    enum class Failure
    {
        none,
        http,         // any other status; 0 when the answer is not HTTP
        conflict,     // 409
        unauthorized, // 401
        transport,
        cancelled, // the document is being destroyed
    };
    struct Answer
    {
        Failure failure = Failure::none;
        int status = 0;
        QJsonObject object;
    };

    // The blob of the local content.
    virtual QString snapshotBlob() const = 0;
    // Decodes a pulled blob and applies it; false when it does not decode (nothing changed).
    virtual bool applyBlob(const QString &blob, qint64 version) = 0;
    // Whether a pulled version names a document.
    virtual bool versionCounts(qint64 version) const = 0;
    // Whether a pull that finds no document pushes the local content.
    virtual bool pushWhenNoDocument() const = 0;
    // Whether syncing may run at all (the switch, for settings) besides the token.
    virtual bool switchedOn() const { return true; }
    virtual void didPush(qint64 version) { Q_UNUSED(version); }
    virtual void pushFailed() {}
    virtual void pullFailed() {}

    std::optional<QString> token() const;
    void restartDebounce();
    virtual void debounceFired() = 0;
    // Starts a push of the blob; returns at once.
    void startPush(const QString &blob);
    QCoro::Task<void> push(QString blob, bool afterConflict = false);
    void setStatus(Status status);
    // Follows the account: pulls on every signed-in state; another account's state first resets the
    // bookkeeping, so one account's versions are never taken for another's.
    void followAccount();
    // While held, nothing is pushed and pulls apply the service's document even when it is not newer
    // (the local content is known to be damaged).
    void holdPushes(bool hold) { m_held = hold; }
    bool pushesHeld() const { return m_held; }

    bool m_isApplyingRemote = false;
    CloudEnvironment m_environment;
    CloudAccount &m_account;

private:
    QCoro::Task<Answer> request(QByteArray method, std::optional<QJsonObject> body, QString token);
    QCoro::Task<void> pullNowChained(bool force, bool afterConflict);
    // Whether the token a request was made with is no longer the stored one.
    bool answerIsStale(const QString &askedWith);
    void applyRemote(const QString &blob, qint64 version);
    void commit(const QString &blob, qint64 version);
    void accountStateChanged(const CloudAccount::State &state);

    QString m_path;
    Keys m_keys;
    QNetworkAccessManager m_network;
    ClockTimer m_debounce;
    Status m_status = Status::idle;
    bool m_held = false;
};
