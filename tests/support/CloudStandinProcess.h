#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QUrl>

// The stand-in service as a separate process on a free loopback port (for tests whose main thread must
// block while the service answers). Inspected over HTTP.
class CloudStandinProcess
{
public:
    CloudStandinProcess();
    ~CloudStandinProcess();

    bool start();
    QUrl baseUrl() const;
    // GET /_standin/state; an empty object on failure.
    QJsonObject state();
    // A token for an account, through POST /_standin/token.
    QString issueToken(const QString &email);

private:
    QProcess m_process;
    quint16 m_port = 0;
};
