#pragma once

#include "UpdateFeedParser.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include <QCoroTask>

class ClockTimer;
class UserDefaults;

// Looks for a newer release in the update feed named by the build, and offers its release page. It never
// downloads or runs anything: the user reads the page and installs from there. Only an https feed is read
// (plain http only on a loopback host, and only when a test allows it). Main thread.
class Updater : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        enum class Kind
        {
            upToDate, // the feed lists nothing newer than this version
            newer,    // release holds the newest version and its page
            failed,   // the feed could not be fetched or read
            refused,  // the feed's address is not https
        };
        Kind kind = Kind::failed;
        UpdateFeedParser::Release release;
        QString detail;
    };

    struct Options
    {
        bool allowLoopbackHttp; // tests against the local stand-in (value-initialized: off)
    };

    // The feed named by the build, or none when the build names none (then nothing about updates shows).
    static std::optional<QUrl> configuredFeed();

    Updater(UserDefaults &defaults, QUrl feed, QString currentVersion, Options options = {},
            QObject *parent = nullptr);
    ~Updater() override;

    const QUrl &feed() const { return m_feed; }
    const QString &currentVersion() const { return m_current; }

    // Automatic checks: a minute after start when the last one is a day old, then every day while the setting
    // is on.
    void start();

    // The automatic-check setting, stored under "updateAutomaticChecks" (on when absent).
    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);

    // One check of the feed.
    QCoro::Task<Outcome> check();
    // A check the user asked for: its outcome is announced, whatever it is.
    void checkForUpdates();
    bool checking() const { return m_checking; }

    static constexpr qint64 checkIntervalMs = 24LL * 60 * 60 * 1000;
    static constexpr qint64 firstCheckDelayMs = 60'000;
    static constexpr qint64 retryMs = 60LL * 60 * 1000;
    static constexpr qint64 maxFeedBytes = 1024 * 1024;
    // A feed silent for timeoutMs fails the check, and so does one still arriving after deadlineMs: a feed
    // that trickles in would otherwise hold the checks up for good.
    static constexpr qint64 timeoutMs = 30'000;
    static constexpr qint64 deadlineMs = 120'000;

signals:
    // userInitiated: the user asked; otherwise an automatic check (worth showing only when newer).
    void checkFinished(const Updater::Outcome &outcome, bool userInitiated);

private:
    QCoro::Task<void> runCheck(bool userInitiated);
    void scheduleNext();
    bool feedAllowed() const;

    UserDefaults &m_defaults;
    QUrl m_feed;
    QString m_current;
    Options m_options;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_checking = false;
};
Q_DECLARE_METATYPE(Updater::Outcome)
