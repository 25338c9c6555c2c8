#include "CrashReporter.h"

#include "BuildConfig.h"
#include "CloudHttp.h"
#include "CrashConfig.h"
#include "Support/DebugLog.h"
#include "Support/SharedInstance.h"
#include "Support/UserDefaults.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <qapplicationstatic.h>

// Lives as long as the application object: it owns network or timer objects, which must not outlive it.
Q_APPLICATION_STATIC(CrashReporter, s_crashReporter, CloudEnvironment::standard())

CrashReporter &CrashReporter::shared()
{
    return SharedInstance<CrashReporter>::orElse([]() -> CrashReporter & { return *s_crashReporter; });
}

void CrashReporter::setShared(CrashReporter *reporter)
{
    SharedInstance<CrashReporter>::install(reporter);
}

CrashReporter::CrashReporter(CloudEnvironment environment, QString directory, QObject *parent)
    : QObject(parent), m_environment(environment),
      m_directory(directory.isEmpty() ? CrashCapture::defaultDirectory() : directory)
{
}

CrashReporter::~CrashReporter() = default;

void CrashReporter::start()
{
    CrashCapture::install(m_directory);
    deliverPending(); // runs on by itself
}

QJsonObject CrashReporter::report(const CrashCapture::Record &record) const
{
    const QJsonObject callStack{
        {QStringLiteral("threads"),
         QJsonArray{QJsonObject{{QStringLiteral("crashed"), true},
                                {QStringLiteral("frames"), QJsonArray::fromStringList(record.frames)}}}}};
    QJsonObject report{
        {QStringLiteral("type"), QStringLiteral("crash")},
        {QStringLiteral("app"), QStringLiteral("velloq")},
        {QStringLiteral("installID"), CrashConfig::installID(*m_environment.defaults)},
        {QStringLiteral("appVersion"), QString::fromUtf8(BuildConfig::version)},
        {QStringLiteral("build"), QString::fromUtf8(BuildConfig::buildNumber)},
        {QStringLiteral("osVersion"), record.osVersion},
        {QStringLiteral("arch"), record.arch},
        {QStringLiteral("callStack"),
         QString::fromUtf8(QJsonDocument(callStack).toJson(QJsonDocument::Compact))},
    };
    if (record.signal > 0)
        report.insert(QStringLiteral("signal"), record.signal);
    return report;
}

QCoro::Task<void> CrashReporter::deliverPending()
{
    CrashCapture::removeInterrupted(m_directory);
    const QList<CrashCapture::Record> records = CrashCapture::pending(m_directory);
    if (records.isEmpty())
        co_return;
    const bool enabled = CrashConfig::reportingEnabled(*m_environment.defaults);
    QList<CrashCapture::Record> sendable;
    for (const CrashCapture::Record &record : records) {
        if (record.oversized)
            DebugLog::log(QStringLiteral("crash: record %1 is over 1 MiB — dropped")
                              .arg(QFileInfo(record.path).fileName()));
        // Switched off means not kept for later; a record without its signal has nothing to report.
        if (enabled && record.signal > 0)
            sendable.append(record);
        else
            CrashCapture::discard(record);
    }
    if (sendable.isEmpty())
        co_return;
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    for (const CrashCapture::Record &record : sendable) {
        CloudHttp::Request request;
        request.method = "POST";
        request.url = CrashConfig::endpoint(m_environment.baseUrl);
        request.jsonBody = QJsonDocument(report(record)).toJson(QJsonDocument::Compact);
        const CloudHttp::Answer answer = co_await CloudHttp::send(*m_network, request);
        // The reporter is being destroyed (a quit): this record and the rest wait for the next start.
        if (answer.kind == CloudHttp::Answer::Kind::cancelled)
            co_return;
        // Gone only once the service has taken it: an outage mid-way leaves it for the next start. Any answer
        // below 500 counts as taken, as for the usage events: a refused report would be refused again.
        if (answer.kind == CloudHttp::Answer::Kind::http && answer.status < 500)
            CrashCapture::discard(record);
    }
}
