#include "AppSettings.h"

#include "Core/TriggerShortcut.h"
#include "Platform/LoginItem.h"
#include "Support/SharedInstance.h"
#include "Support/UserDefaults.h"

#include <QDebug>

namespace {

const QString kOnboardingCompleted = QStringLiteral("onboardingCompleted");
const QString kLaunchAtLogin = QStringLiteral("launchAtLogin");
const QString kLanguageCode = QStringLiteral("languageCode");
const QString kConversionEnabled = QStringLiteral("conversionEnabled");
const QString kTargetLanguage = QStringLiteral("targetLanguage");
const QString kTriggerKey = QStringLiteral("triggerKey");
const QString kLineTriggerKey = QStringLiteral("lineTriggerKey");
const QString kConversionQuality = QStringLiteral("conversionQuality");
const QString kConversionSpeed = QStringLiteral("conversionSpeed");
const QString kShowHUD = QStringLiteral("showHUD");
const QString kSoundEnabled = QStringLiteral("soundEnabled");
const QString kCrashReportingEnabled = QStringLiteral("crashReportingEnabled");
const QString kImproveDataSharing = QStringLiteral("improveDataSharing");

// The trigger in effect for a stored text: a valid text is kept; the two older names map to their
// shortcuts; anything else becomes Option+Space.
QString migratedTriggerKey(const std::optional<QString> &stored)
{
    if (!stored)
        return AppSettings::defaultTriggerKey();
    if (TriggerShortcut::fromStorage(*stored))
        return *stored;
    if (*stored == QLatin1String("shiftSpace"))
        return TriggerShortcut(TriggerShortcut::spaceKeyCode, TriggerShortcut::shift).storage();
    if (*stored == QLatin1String("optionShiftSpace"))
        return AppSettings::defaultLineTriggerKey();
    return AppSettings::defaultTriggerKey();
}

} // namespace

AppSettings &AppSettings::shared()
{
    return SharedInstance<AppSettings>::orElse([]() -> AppSettings & {
        static AppSettings instance(UserDefaults::standard(), LoginItem::shared());
        return instance;
    });
}

void AppSettings::setShared(AppSettings *settings)
{
    SharedInstance<AppSettings>::install(settings);
}

QString AppSettings::defaultTriggerKey()
{
    return TriggerShortcut::defaultRunTrigger().storage();
}

QString AppSettings::defaultLineTriggerKey()
{
    return TriggerShortcut::defaultLineTrigger().storage();
}

AppSettings::AppSettings(UserDefaults &defaults, LoginItem &loginItem, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_loginItem(loginItem)
{
    m_onboardingCompleted = defaults.boolValue(kOnboardingCompleted).value_or(false);
    const bool launchAtLoginStored = defaults.contains(kLaunchAtLogin);
    m_launchAtLogin = defaults.boolValue(kLaunchAtLogin).value_or(true);
    m_languageCode = defaults.stringValue(kLanguageCode);
    m_conversionEnabled = defaults.boolValue(kConversionEnabled).value_or(true);
    m_targetLanguage = defaults.stringValue(kTargetLanguage).value_or(QStringLiteral("auto"));
    m_conversionQuality = defaults.stringValue(kConversionQuality).value_or(QStringLiteral("fast"));
    m_conversionSpeed = defaults.stringValue(kConversionSpeed).value_or(QStringLiteral("default"));
    // Held in memory only; the stored text changes when the trigger is next assigned.
    m_triggerKey = migratedTriggerKey(defaults.stringValue(kTriggerKey));
    m_lineTriggerKey = defaults.stringValue(kLineTriggerKey).value_or(defaultLineTriggerKey());
    m_showHUD = defaults.boolValue(kShowHUD).value_or(true);
    m_soundEnabled = defaults.boolValue(kSoundEnabled).value_or(false);
    m_crashReportingEnabled = defaults.boolValue(kCrashReportingEnabled).value_or(true);
    m_improveDataSharing = defaults.boolValue(kImproveDataSharing).value_or(true);

    if (!launchAtLoginStored) {
        m_defaults.setBool(kLaunchAtLogin, true);
        applyLaunchAtLogin();
    }
}

void AppSettings::assignBool(bool &field, bool value, const QString &key, void (AppSettings::*changed)())
{
    emit willChange();
    field = value;
    m_defaults.setBool(key, value);
    emit(this->*changed)();
}

void AppSettings::assignText(QString &field, const QString &value, const QString &key,
                             void (AppSettings::*changed)())
{
    emit willChange();
    field = value;
    m_defaults.setString(key, value);
    emit(this->*changed)();
}

void AppSettings::applyLaunchAtLogin()
{
    const std::optional<QString> error =
        m_launchAtLogin ? m_loginItem.registerApp() : m_loginItem.unregisterApp();
    if (error)
        qWarning().noquote() << QStringLiteral("Velloq: launch-at-login update failed: ") + *error;
}

void AppSettings::setOnboardingCompleted(bool value)
{
    assignBool(m_onboardingCompleted, value, kOnboardingCompleted, &AppSettings::onboardingCompletedChanged);
}

void AppSettings::setLaunchAtLogin(bool value)
{
    emit willChange();
    m_launchAtLogin = value;
    m_defaults.setBool(kLaunchAtLogin, value);
    applyLaunchAtLogin();
    emit launchAtLoginChanged();
}

void AppSettings::setLanguageCode(const std::optional<QString> &value)
{
    emit willChange();
    m_languageCode = value;
    if (value)
        m_defaults.setString(kLanguageCode, *value);
    else
        m_defaults.remove(kLanguageCode);
    emit languageCodeChanged();
}

void AppSettings::setConversionEnabled(bool value)
{
    assignBool(m_conversionEnabled, value, kConversionEnabled, &AppSettings::conversionEnabledChanged);
}

void AppSettings::setTargetLanguage(const QString &value)
{
    assignText(m_targetLanguage, value, kTargetLanguage, &AppSettings::targetLanguageChanged);
}

void AppSettings::setTriggerKey(const QString &value)
{
    assignText(m_triggerKey, value, kTriggerKey, &AppSettings::triggerKeyChanged);
}

void AppSettings::setLineTriggerKey(const QString &value)
{
    assignText(m_lineTriggerKey, value, kLineTriggerKey, &AppSettings::lineTriggerKeyChanged);
}

void AppSettings::setConversionQuality(const QString &value)
{
    assignText(m_conversionQuality, value, kConversionQuality, &AppSettings::conversionQualityChanged);
}

void AppSettings::setConversionSpeed(const QString &value)
{
    assignText(m_conversionSpeed, value, kConversionSpeed, &AppSettings::conversionSpeedChanged);
}

void AppSettings::setShowHUD(bool value)
{
    assignBool(m_showHUD, value, kShowHUD, &AppSettings::showHUDChanged);
}

void AppSettings::setSoundEnabled(bool value)
{
    assignBool(m_soundEnabled, value, kSoundEnabled, &AppSettings::soundEnabledChanged);
}

void AppSettings::setCrashReportingEnabled(bool value)
{
    assignBool(m_crashReportingEnabled, value, kCrashReportingEnabled, &AppSettings::crashReportingEnabledChanged);
}

void AppSettings::setImproveDataSharing(bool value)
{
    emit willChange();
    m_improveDataSharing = value;
    m_defaults.setBool(kImproveDataSharing, value);
    if (!value && clearUsageQueue)
        clearUsageQueue();
    emit improveDataSharingChanged();
}
