/*
 * Runs update checks, from a timer or on request, and announces their results through
 * checkFinished. Both ways go through runCheck, which awaits check for the fetch and comparison,
 * records the time when the feed could be read, and arms the timer again after an automatic check.
 * The setting and the last check time live in UserDefaults, so the daily rhythm carries on across
 * restarts.
 */
#include "Updater.h"

#include "BuildConfig.h"
#include "Support/UserDefaults.h"
#include "SoftwareVersion.h"
#include "Support/Clock.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

namespace {
const QString kAutoCheck = QStringLiteral("updateAutomaticChecks");
const QString kLastCheck = QStringLiteral("updateLastCheck");

bool loopbackHost(const QString &host)
{
    if (host == QStringLiteral("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

std::optional<QUrl> Updater::configuredFeed()
{
    const QString text = QString::fromUtf8(BuildConfig::updateFeedUrl).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // An address that strict parsing rejects still comes back, as an invalid QUrl, and feedAllowed
    // then refuses it.
    return QUrl(text, QUrl::StrictMode);
}

Updater::Updater(UserDefaults &defaults, QUrl feed, QString currentVersion, Options options, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_feed(std::move(feed)), m_current(std::move(currentVersion)),
      m_options(options), m_timer(std::make_unique<ClockTimer>(this, [this] { runCheck(false); }))
{
}

// Defined here and not in the header, where ClockTimer is only declared: destroying m_timer needs
// the complete type.
Updater::~Updater() = default;

bool Updater::automaticallyChecks() const
{
    return m_defaults.boolValue(kAutoCheck).value_or(true);
}

void Updater::setAutomaticallyChecks(bool on)
{
    m_defaults.setBool(kAutoCheck, on);
    if (on)
        scheduleNext();
    else
        m_timer->stop();
}

void Updater::start()
{
    scheduleNext();
}

void Updater::scheduleNext()
{
    if (!automaticallyChecks())
        return;
    // Never in the first minute: start-up is busy enough without a request.
    qint64 wait = firstCheckDelayMs;
    if (const auto last = m_defaults.dateValue(kLastCheck)) {
        // Ten hours after the last check, 14 hours remain and wait becomes 50,400,000 ms; with
        // only 30 s remaining it stays at 60,000. A stored time in the future makes since negative
        // and is ignored, so a clock set back does not put the check off.
        const qint64 since = last->msecsTo(Clock::shared().now());
        if (since >= 0 && since < checkIntervalMs)
            wait = std::max(wait, checkIntervalMs - since);
    }
    m_timer->start(wait);
}

bool Updater::feedAllowed() const
{
    if (!m_feed.isValid() || m_feed.host().isEmpty() || !m_feed.userInfo().isEmpty())
        return false;
    if (m_feed.scheme() == QStringLiteral("https"))
        return true;
    return m_options.allowLoopbackHttp && m_feed.scheme() == QStringLiteral("http") && loopbackHost(m_feed.host());
}

QCoro::Task<Updater::Outcome> Updater::check()
{
    Outcome outcome;
    const QString current = m_current; // the updater may be gone when the answer arrives
    if (!feedAllowed()) {
        outcome.kind = Outcome::Kind::refused;
        co_return outcome;
    }

    QNetworkAccessManager network;
    QNetworkRequest request(m_feed);
    // A redirect could lead to a plain-http copy of the feed; it counts as a failure instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeoutMs));
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QNetworkReply *raw = reply.get();
    bool tooLarge = false;
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw, &tooLarge](qint64 received, qint64 total) {
        if (received > maxFeedBytes || total > maxFeedBytes) {
            tooLarge = true;
            raw->abort();
        }
    });
    bool late = false;
    const std::unique_ptr<Clock::Pending> deadline = Clock::shared().callAfter(deadlineMs, raw, [raw, &late] {
        late = true;
        raw->abort();
    });
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();

    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Under the manual policy a 302 carries no reply error and fails on its status, as "HTTP 302".
    // A status of 0 means that no HTTP answer came, so the reply's own error text is used.
    if (tooLarge || late || raw->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        outcome.kind = Outcome::Kind::failed;
        outcome.detail = tooLarge ? QStringLiteral("feed too large")
                         : late   ? QStringLiteral("feed not read within %1 s").arg(deadlineMs / 1000)
                         : status ? QStringLiteral("HTTP %1").arg(status)
                                  : raw->errorString();
        co_return outcome;
    }
    const UpdateFeedParser::Result feed = UpdateFeedParser::parse(raw->readAll());
    if (!feed.readable) {
        outcome.kind = Outcome::Kind::failed;
        outcome.detail = feed.error;
        co_return outcome;
    }
    const auto mine = SoftwareVersion::parse(current);
    const auto theirs = feed.newest ? SoftwareVersion::parse(feed.newest->version) : std::nullopt;
    // When the running version cannot be parsed, any readable version in the feed counts as newer.
    // A feed without a usable item counts as up to date.
    if (theirs && (!mine || *theirs > *mine)) {
        outcome.kind = Outcome::Kind::newer;
        outcome.release = *feed.newest;
    } else {
        outcome.kind = Outcome::Kind::upToDate;
    }
    co_return outcome;
}

void Updater::checkForUpdates()
{
    runCheck(true);
}

QCoro::Task<void> Updater::runCheck(bool userInitiated)
{
    if (m_checking && !userInitiated) {
        m_timer->start(retryMs);
        co_return;
    }
    m_checking = true;
    // After its wait check uses only its own locals, so it can finish without this object; self
    // tells whether members may still be touched.
    QPointer<Updater> self(this);
    const Outcome outcome = co_await check();
    if (!self)
        co_return;
    m_checking = false;
    if (outcome.kind == Outcome::Kind::upToDate || outcome.kind == Outcome::Kind::newer)
        m_defaults.setDate(kLastCheck, Clock::shared().now());
    emit checkFinished(outcome, userInitiated);
    // The setting is read again because it may have been turned off during the wait. After a
    // user's check the timer is left as it was.
    if (userInitiated || !automaticallyChecks())
        co_return;
    // A failed automatic check tries again within the hour rather than at once.
    if (outcome.kind == Outcome::Kind::failed)
        m_timer->start(retryMs);
    else
        scheduleNext();
}
