/*
 * Uploads diagnostic logs while a stored switch is on, and once more when it is switched off.
 * Starting or toggling sets whether the debug log quotes user text, then starts or stops the
 * repeating timer and calls upload. Each upload claims the time span since the previous one,
 * builds its JSON on a worker thread and posts it from the object's own thread. The message
 * capture is installed at construction whether or not the switch is on, so records from before a
 * switch-on can be exported.
 */
#include "TesterMode.h"

#include "BuildConfig.h"
#include "CloudConfig.h"
#include "CloudHttp.h"
#include "CrashConfig.h"
#include "Support/DebugLog.h"
#include "Support/SharedInstance.h"
#include "Support/UserDefaults.h"
#include "Support/Graphemes.h"
#include "TesterLogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSysInfo>
#include <QtConcurrent>

#include <QCoroFuture>
#include <qapplicationstatic.h>

namespace {
const QString kEnabled = QStringLiteral("testerModeEnabled");
const QString kLastExport = QStringLiteral("testerLastExport");

QString appVersion()
{
    const QString v = QString::fromUtf8(BuildConfig::version);
    return v.isEmpty() ? QStringLiteral("dev") : v;
}

QString appBuild()
{
    const QString b = QString::fromUtf8(BuildConfig::buildNumber);
    return b.isEmpty() ? QStringLiteral("0") : b;
}
} // namespace

// Lives as long as the application object: it owns network or timer objects, which must not outlive it.
Q_APPLICATION_STATIC(TesterMode, s_testerMode, CloudEnvironment::standard())

TesterMode &TesterMode::shared()
{
    return SharedInstance<TesterMode>::orElse([]() -> TesterMode & { return *s_testerMode; });
}

void TesterMode::setShared(TesterMode *mode)
{
    SharedInstance<TesterMode>::install(mode);
}

TesterMode::TesterMode(CloudEnvironment environment, QObject *parent)
    : QObject(parent), m_environment(environment), m_timer(this, [this] { upload(); })
{
    TesterLogCapture::install();
    UserDefaults &defaults = *m_environment.defaults;
    m_enabled = defaults.boolValue(kEnabled).value_or(false);
    // With no stored date the first export reaches back 1,800 seconds, the same span as one timer
    // interval of 1,800,000 ms.
    m_lastExport = defaults.dateValue(kLastExport).value_or(Clock::shared().now().addSecs(-1800));
}

void TesterMode::start()
{
    // Set before the early return, so that a switched-off mode also turns quoting off in the log.
    DebugLog::setQuotesUserText(m_enabled);
    if (!m_enabled)
        return;
    DebugLog::log(QStringLiteral("tester: session start (v%1 build %2)").arg(appVersion(), appBuild()));
    scheduleTimer();
    upload();
}

void TesterMode::toggle()
{
    m_enabled = !m_enabled;
    // Stored before the signal goes out, so the new state survives a restart even if a slot acts
    // on it at once.
    m_environment.defaults->setBool(kEnabled, m_enabled);
    DebugLog::setQuotesUserText(m_enabled);
    emit enabledChanged(m_enabled);
    if (m_enabled) {
        DebugLog::log(QStringLiteral("tester: mode ON"));
        scheduleTimer();
        upload();
    } else {
        DebugLog::log(QStringLiteral("tester: mode OFF"));
        // upload does not test m_enabled, so this sends the records of the session's last stretch,
        // from the previous export up to now. After it the timer is stopped and no periodic upload
        // follows.
        upload();
        m_timer.stop();
    }
}

void TesterMode::scheduleTimer()
{
    m_timer.start(intervalMs, true);
}

QString TesterMode::logText(const QString &appLogTail, const QDateTime &since, const QString &exported)
{
    const QString text = QStringLiteral("== app log (DebugLog) ==\n") + appLogTail +
                         QStringLiteral("\n\n== unified log (own process, since ") +
                         since.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000) ==\n") +
                         exported;
    // The limit is tested on the UTF-8 size, since a character can take several bytes. The cut
    // keeps the end of the text, so the app log at the front goes first and the latest captured
    // records stay.
    if (text.toUtf8().size() <= maxLogBytes)
        return text;
    return Graphemes::suffix(text, maxLogBytes);
}

QCoro::Task<void> TesterMode::upload()
{
    // The old mark is read before it is moved, and it is moved before the first suspension. An
    // upload at 10:00 thus covers the time from the last mark, and one started while it is still
    // building begins at 10:00 instead of repeating the same span.
    const QDateTime since = m_lastExport;
    m_lastExport = Clock::shared().now();
    m_environment.defaults->setDate(kLastExport, m_lastExport);
    const QString tail = DebugLog::tail();
    const QString installId = CrashConfig::installID(*m_environment.defaults);
    const QUrl endpoint = CloudConfig::url(m_environment.baseUrl, QStringLiteral("api/testlog"));

    QPointer<TesterMode> self(this);
    // Built off the main thread; the export and the cut can take a moment on a long log.
    QFuture<QByteArray> building = QtConcurrent::run([tail, since, installId] {
        // The worker uses captured copies and static functions and never this, because the object
        // may be destroyed while the body is being built.
        const QJsonObject object{
            {QStringLiteral("type"), QStringLiteral("testlog")},
            {QStringLiteral("app"), QStringLiteral("velloq")},
            {QStringLiteral("installID"), installId},
            {QStringLiteral("appVersion"), appVersion()},
            {QStringLiteral("build"), appBuild()},
            {QStringLiteral("osVersion"), QSysInfo::prettyProductName()},
            {QStringLiteral("log"), logText(tail, since, TesterLogCapture::exportSince(since))},
        };
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    });
    const QByteArray body = co_await building;
    // The guard must come before m_network is used: the coroutine resumes after the wait even if
    // the object has gone in the meantime.
    if (!self || body.isEmpty())
        co_return;
    CloudHttp::Request request;
    request.method = "POST";
    request.url = endpoint;
    request.jsonBody = body;
    co_await CloudHttp::send(m_network, request); // the answer is not looked at
}
