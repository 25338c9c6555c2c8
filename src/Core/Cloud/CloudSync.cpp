/*
 * Supplies the settings side of a versioned document: SyncPayload turns the settings into a blob
 * and back, while the base class holds the debounce and the push. A settings change runs through
 * schedulePush(), the debounce and debounceFired() to startPush(). Changes are heard only after
 * start().
 */
#include "CloudSync.h"

#include "Core/AppSettings.h"
#include "Support/SharedInstance.h"
#include "Support/UserDefaults.h"
#include "SyncPayload.h"

#include <qapplicationstatic.h>

namespace {
const QString kEnabled = QStringLiteral("cloudSyncEnabled");
} // namespace

// Lives as long as the application object: it owns network or timer objects, which must not outlive it.
Q_APPLICATION_STATIC(CloudSync, s_cloudSync, CloudEnvironment::standard(), AppSettings::shared(),
                     CloudAccount::shared())

CloudSync &CloudSync::shared()
{
    return SharedInstance<CloudSync>::orElse([]() -> CloudSync & { return *s_cloudSync; });
}

void CloudSync::setShared(CloudSync *sync)
{
    SharedInstance<CloudSync>::install(sync);
}

CloudSync::CloudSync(CloudEnvironment environment, AppSettings &settings, CloudAccount &account, QObject *parent)
    : VersionedDocument(environment, account, QStringLiteral("sync/velloq"),
                        Keys{QStringLiteral("cloudSyncBaseVersion"), QStringLiteral("cloudSyncLastBlob"),
                             QStringLiteral("cloudSyncAccount")},
                        parent),
      m_settings(settings), m_enabled(environment.defaults->boolValue(kEnabled).value_or(true))
{
}

void CloudSync::start()
{
    // A second connection would run schedulePush() twice for each change.
    if (m_started)
        return;
    m_started = true;
    connect(&m_settings, &AppSettings::willChange, this, &CloudSync::schedulePush);
    followAccount();
}

void CloudSync::setEnabled(bool enabled)
{
    m_enabled = enabled;
    m_environment.defaults->setBool(kEnabled, enabled);
    emit enabledChanged(enabled);
    if (enabled)
        pull(false);
}

void CloudSync::schedulePush()
{
    // Applying a pulled blob changes the settings too; without the m_isApplyingRemote test that
    // would schedule a push of what was just received.
    if (!m_enabled || !token() || m_isApplyingRemote)
        return;
    restartDebounce();
}

void CloudSync::debounceFired()
{
    // Checked again because the switch or the token may have changed during the wait.
    if (!m_enabled || !token())
        return;
    const QString blob = snapshotBlob();
    const std::optional<QString> last = lastBlob();
    // A setting changed and changed back within the wait leaves the same text, so nothing is
    // pushed.
    if (last && sameText(*last, blob))
        return;
    startPush(blob);
}

QString CloudSync::snapshotBlob() const
{
    return SyncPayload::from(m_settings).blob();
}

bool CloudSync::applyBlob(const QString &blob, qint64)
{
    const std::optional<SyncPayload> payload = SyncPayload::decode(blob);
    if (!payload)
        return false;
    payload->apply(m_settings);
    return true;
}
