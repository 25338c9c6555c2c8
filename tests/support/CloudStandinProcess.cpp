/*
 * Launches the service, learns its port from a file the child writes, and then talks to it over
 * HTTP. start() must have returned true before the other methods are used, since m_port stays 0
 * until a port has been read. Destruction ends the child.
 */
#include "CloudStandinProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>

namespace {
// Turns the asynchronous request into a blocking one with a local event loop. The transfer timeout
// aborts a stalled request, and finished is still emitted then, so the loop ends; the caller gets
// whatever body can be read, with no sign of the error.
QByteArray fetch(const QUrl &url, const QByteArray &method, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(5000);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return answer;
}
} // namespace

CloudStandinProcess::CloudStandinProcess() = default;

CloudStandinProcess::~CloudStandinProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // A child still running 3 seconds after the request to end is killed, and the second wait
        // collects it before the QProcess is destroyed.
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool CloudStandinProcess::start()
{
    QTemporaryDir dir;
    const QString portFile = dir.filePath(QStringLiteral("port"));
    m_process.setProgram(QStringLiteral(VELLOQ_CLOUD_STANDIN_EXE));
    m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            // A file that exists but holds no number yet gives 0, and the loop tries again after
            // 20 ms.
            m_port = quint16(file.readAll().trimmed().toUInt());
            if (m_port)
                return true;
        }
        QThread::msleep(20);
    }
    return false;
}

QUrl CloudStandinProcess::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QJsonObject CloudStandinProcess::state()
{
    QUrl url = baseUrl();
    url.setPath(QStringLiteral("/_standin/state"));
    return QJsonDocument::fromJson(fetch(url, "GET", {})).object();
}

QString CloudStandinProcess::issueToken(const QString &email)
{
    QUrl url = baseUrl();
    url.setPath(QStringLiteral("/_standin/token"));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}}).toJson();
    return QJsonDocument::fromJson(fetch(url, "POST", body)).object().value(QStringLiteral("token")).toString();
}
