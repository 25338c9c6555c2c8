#include "CloudAccount.h"

#include "CloudConfig.h"
#include "CloudKeychain.h"
#include "Support/DebugLog.h"
#include "Platform/Workspace.h"
#include "Support/SharedInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QThread>
#include <QUrlQuery>
#include <qapplicationstatic.h>

#include <cerrno>
#include <sys/random.h>

namespace {
const QString kToken = QStringLiteral("cloudToken");
const QString kEmail = QStringLiteral("cloudEmail");
const QString kTier = QStringLiteral("cloudTier");

QString textOr(const QJsonObject &object, const QString &key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}
} // namespace

// Lives as long as the application object: it owns network or timer objects, which must not outlive it.
Q_APPLICATION_STATIC(CloudAccount, s_cloudAccount, CloudEnvironment::standard())

CloudAccount &CloudAccount::shared()
{
    return SharedInstance<CloudAccount>::orElse([]() -> CloudAccount & { return *s_cloudAccount; });
}

void CloudAccount::setShared(CloudAccount *account)
{
    SharedInstance<CloudAccount>::install(account);
}

CloudAccount::CloudAccount(CloudEnvironment environment, QObject *parent)
    : QObject(parent), m_environment(environment), m_random(&CloudAccount::systemRandom)
{
    qRegisterMetaType<CloudAccount::State>();
    CloudKeychain &keychain = *m_environment.keychain;
    if (keychain.get(kToken))
        m_state = State::signedInAs(keychain.get(kEmail).value_or(QString()),
                                    keychain.get(kTier).value_or(QStringLiteral("free")));
}

std::optional<QByteArray> CloudAccount::systemRandom(int count)
{
    QByteArray bytes(count, '\0');
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t n = ::getrandom(bytes.data() + filled, size_t(count - filled), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        filled += n;
    }
    return bytes;
}

QString CloudAccount::base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString CloudAccount::challenge(const QString &verifier)
{
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

std::optional<QString> CloudAccount::randomURLBase64(int count) const
{
    const std::optional<QByteArray> bytes = m_random ? m_random(count) : std::nullopt;
    if (!bytes || bytes->size() != count)
        return std::nullopt;
    return base64Url(*bytes);
}

void CloudAccount::start()
{
    if (m_environment.keychain->get(kToken))
        refresh(); // runs on by itself
}

bool CloudAccount::signIn()
{
    const std::optional<QString> verifier = randomURLBase64(32);
    const std::optional<QString> state = randomURLBase64(16);
    // A guessable verifier or state would defeat both checks: without secure random bytes there is no sign-in.
    if (!verifier || !state) {
        DebugLog::log(QStringLiteral("account: secure random source failed — sign-in not started"));
        return false;
    }
    m_pendingVerifier = *verifier;
    m_pendingState = *state;

    QUrl page = CloudConfig::url(m_environment.baseUrl, QStringLiteral("app/connect"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app"), QStringLiteral("velloq"));
    query.addQueryItem(QStringLiteral("challenge"), challenge(*verifier));
    query.addQueryItem(QStringLiteral("state"), *state);
    page.setQuery(query);
    if (!page.isValid())
        return false;
    return Workspace::shared().openUrl(page);
}

bool CloudAccount::handleCallback(const QUrl &url)
{
    if (url.host(QUrl::FullyDecoded) != QStringLiteral("auth"))
        return false;
    const QUrlQuery query(url);
    std::optional<QString> code;
    std::optional<QString> state;
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == QStringLiteral("code") && !code)
            code = value;
        else if (name == QStringLiteral("state") && !state)
            state = value;
    }
    if (!code || !state || code->isEmpty() || state->isEmpty())
        return false;
    if (!m_pendingState || *m_pendingState != *state || !m_pendingVerifier)
        return false;
    const QString verifier = *m_pendingVerifier;
    m_pendingVerifier.reset();
    m_pendingState.reset();
    exchange(*code, verifier); // runs on by itself
    return true;
}

bool CloudAccount::handleCallback(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0 || !text.mid(colon + 1).startsWith(QStringLiteral("//")))
        return false;
    const qsizetype hostStart = colon + 3;
    qsizetype hostEnd = hostStart;
    while (hostEnd < text.size() && !QStringLiteral("/?#:").contains(text.at(hostEnd)))
        ++hostEnd;
    if (text.mid(hostStart, hostEnd - hostStart) != QStringLiteral("auth"))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && handleCallback(url);
}

QCoro::Task<void> CloudAccount::exchange(QString code, QString verifier)
{
    const QString deviceId = m_environment.keychain->deviceId();
    QJsonObject body;
    body.insert(QLatin1String("code"), code);
    body.insert(QLatin1String("verifier"), verifier);
    body.insert(QLatin1String("deviceId"), deviceId);
    const QString path = QStringLiteral("app/token");
    const Result result = co_await post(path, body, std::nullopt);
    if (result.error == NetworkError::cancelled)
        co_return;
    const QJsonValue token = result.object.value(QStringLiteral("token"));
    if (result.error != NetworkError::none || !token.isString()) {
        setState(State::signedOut());
        co_return;
    }
    const QString email = textOr(result.object, QStringLiteral("email"), QString());
    const QString tier = textOr(result.object, QStringLiteral("tier"), QStringLiteral("free"));
    CloudKeychain &keychain = *m_environment.keychain;
    keychain.set(token.toString(), kToken);
    // A token that did not land would leave another account's token beside this e-mail.
    if (keychain.get(kToken) != token.toString()) {
        DebugLog::log(QStringLiteral("account: token could not be stored — signed out"));
        setState(State::signedOut());
        co_return;
    }
    keychain.set(email, kEmail);
    keychain.set(tier, kTier);
    setState(State::signedInAs(email, tier));
}

QCoro::Task<void> CloudAccount::refresh()
{
    CloudKeychain &keychain = *m_environment.keychain;
    const std::optional<QString> token = keychain.get(kToken);
    if (!token)
        co_return;
    const QString path = QStringLiteral("me");
    const Result result = co_await get(path, *token);
    if (result.error == NetworkError::cancelled)
        co_return;
    // The answer is about the token it was asked with: after a sign-out or a newer sign-in it is stale.
    if (keychain.get(kToken) != token)
        co_return;
    switch (result.error) {
    case NetworkError::none: {
        const QString email = textOr(result.object, QStringLiteral("email"), QString());
        const QString tier = textOr(result.object, QStringLiteral("tier"), QStringLiteral("free"));
        keychain.set(email, kEmail);
        keychain.set(tier, kTier);
        setState(State::signedInAs(email, tier));
        break;
    }
    case NetworkError::unauthorized:
        keychain.remove(kToken);
        keychain.remove(kEmail);
        keychain.remove(kTier);
        setState(State::signedOut());
        break;
    default:
        break; // keeps the last known account
    }
}

void CloudAccount::signOut()
{
    CloudKeychain &keychain = *m_environment.keychain;
    if (const std::optional<QString> token = keychain.get(kToken))
        post(QStringLiteral("app/logout"), QJsonObject{}, *token); // its outcome is ignored
    keychain.remove(kToken);
    keychain.remove(kEmail);
    keychain.remove(kTier);
    setState(State::signedOut());
}

void CloudAccount::setState(const State &state)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, state] { setState(state); }, Qt::QueuedConnection);
        return;
    }
    m_state = state;
    emit stateChanged(m_state);
}

QCoro::Task<CloudAccount::Result> CloudAccount::get(QString path, QString token)
{
    CloudHttp::Request request;
    request.method = "GET";
    request.url = CloudConfig::url(m_environment.baseUrl, QStringLiteral("api/") + path);
    request.token = token;
    co_return co_await send(request);
}

QCoro::Task<CloudAccount::Result> CloudAccount::post(QString path, QJsonObject body, std::optional<QString> token)
{
    CloudHttp::Request request;
    request.method = "POST";
    request.url = CloudConfig::url(m_environment.baseUrl, QStringLiteral("api/") + path);
    request.token = token;
    request.jsonBody = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return co_await send(request);
}

QCoro::Task<CloudAccount::Result> CloudAccount::send(CloudHttp::Request request)
{
    const CloudHttp::Answer answer = co_await CloudHttp::send(m_network, request);
    Result result;
    switch (answer.kind) {
    case CloudHttp::Answer::Kind::cancelled:
        result.error = NetworkError::cancelled;
        break;
    case CloudHttp::Answer::Kind::transport:
        result.error = NetworkError::transport;
        break;
    case CloudHttp::Answer::Kind::notHttp:
        result.error = NetworkError::invalid;
        break;
    case CloudHttp::Answer::Kind::http:
        result.status = answer.status;
        if (answer.status == 401)
            result.error = NetworkError::unauthorized;
        else if (answer.success())
            result.object = CloudHttp::objectOf(answer.body);
        else
            result.error = NetworkError::server;
        break;
    }
    co_return result;
}
