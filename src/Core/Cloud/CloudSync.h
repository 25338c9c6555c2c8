#pragma once

#include "VersionedDocument.h"

class AppSettings;

// Keeps ten settings equal on every machine of the account as the document "sync/velloq": pushes the
// local settings 2 s after they change, pulls when a signed-in state is published and when the switch is
// turned on. The switch is "cloudSyncEnabled" (on unless it holds false).
class CloudSync : public VersionedDocument
{
    Q_OBJECT
public:
    static CloudSync &shared();
    static void setShared(CloudSync *sync);

    CloudSync(CloudEnvironment environment, AppSettings &settings, CloudAccount &account, QObject *parent = nullptr);

    // Subscribes to the settings' will-change and to the account state (which delivers the current one).
    void start();

    bool enabled() const { return m_enabled; }
    // Every assignment is stored; true also pulls.
    void setEnabled(bool enabled);

signals:
    void enabledChanged(bool enabled);

protected:
    QString snapshotBlob() const override;
    bool applyBlob(const QString &blob, qint64 version) override;
    bool versionCounts(qint64 version) const override { return version != 0; }
    bool pushWhenNoDocument() const override { return true; }
    bool switchedOn() const override { return m_enabled; }
    void debounceFired() override;

private:
    void schedulePush();

    AppSettings &m_settings;
    bool m_enabled = true;
    bool m_started = false;
};
