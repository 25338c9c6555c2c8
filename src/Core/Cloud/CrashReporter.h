#pragma once

#include "CloudEnvironment.h"
#include "CrashCapture.h"

#include <QJsonObject>
#include <QObject>
#include <memory>

#include <QCoroTask>

class QNetworkAccessManager;

// Posts one report per crash record left by an earlier run. A record stays on disk until the service has
// answered its report, so one that did not go out (no connection, a server error, a quit) is sent at the
// next start.
class CrashReporter : public QObject
{
    Q_OBJECT
public:
    static CrashReporter &shared();
    static void setShared(CrashReporter *reporter);

    // directory empty: the standard crash folder.
    explicit CrashReporter(CloudEnvironment environment, QString directory = {}, QObject *parent = nullptr);
    ~CrashReporter() override;

    // Installs the crash capture for this process and delivers what earlier runs left. Returns at once.
    void start();

    // Sends the waiting records; ends when every request has ended.
    QCoro::Task<void> deliverPending();

    QJsonObject report(const CrashCapture::Record &record) const;

private:
    CloudEnvironment m_environment;
    QString m_directory;
    // Made when there is something to send: most starts have nothing.
    std::unique_ptr<QNetworkAccessManager> m_network;
};
