#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class LoginItem;
class UserDefaults;

// The user's thirteen settings, each kept in the user defaults under its own name and written through on
// every assignment (also of an unchanged value). Main thread only.
//
// willChange() fires synchronously before any setting changes; each setting's own signal fires after the
// new value is stored.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool onboardingCompleted READ onboardingCompleted WRITE setOnboardingCompleted NOTIFY onboardingCompletedChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(std::optional<QString> languageCode READ languageCode WRITE setLanguageCode NOTIFY languageCodeChanged)
    Q_PROPERTY(bool conversionEnabled READ conversionEnabled WRITE setConversionEnabled NOTIFY conversionEnabledChanged)
    Q_PROPERTY(QString targetLanguage READ targetLanguage WRITE setTargetLanguage NOTIFY targetLanguageChanged)
    Q_PROPERTY(QString triggerKey READ triggerKey WRITE setTriggerKey NOTIFY triggerKeyChanged)
    Q_PROPERTY(QString lineTriggerKey READ lineTriggerKey WRITE setLineTriggerKey NOTIFY lineTriggerKeyChanged)
    Q_PROPERTY(QString conversionQuality READ conversionQuality WRITE setConversionQuality NOTIFY conversionQualityChanged)
    Q_PROPERTY(QString conversionSpeed READ conversionSpeed WRITE setConversionSpeed NOTIFY conversionSpeedChanged)
    Q_PROPERTY(bool showHUD READ showHUD WRITE setShowHUD NOTIFY showHUDChanged)
    Q_PROPERTY(bool soundEnabled READ soundEnabled WRITE setSoundEnabled NOTIFY soundEnabledChanged)
    Q_PROPERTY(bool crashReportingEnabled READ crashReportingEnabled WRITE setCrashReportingEnabled NOTIFY crashReportingEnabledChanged)
    Q_PROPERTY(bool improveDataSharing READ improveDataSharing WRITE setImproveDataSharing NOTIFY improveDataSharingChanged)

public:
    // The process's store over the standard user defaults and login item, created at first use.
    static AppSettings &shared();
    // Installs a replacement (tests); nullptr restores the default. Caller owns it.
    static void setShared(AppSettings *settings);

    // Reads every setting from defaults in one pass; on a first launch (nothing stored under
    // "launchAtLogin") writes true there and registers the login item.
    AppSettings(UserDefaults &defaults, LoginItem &loginItem, QObject *parent = nullptr);

    // The default trigger texts: Option+Space and Shift+Option+Space.
    static QString defaultTriggerKey();
    static QString defaultLineTriggerKey();

    bool onboardingCompleted() const { return m_onboardingCompleted; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    std::optional<QString> languageCode() const { return m_languageCode; }
    bool conversionEnabled() const { return m_conversionEnabled; }
    QString targetLanguage() const { return m_targetLanguage; }
    QString triggerKey() const { return m_triggerKey; }
    QString lineTriggerKey() const { return m_lineTriggerKey; }
    QString conversionQuality() const { return m_conversionQuality; }
    QString conversionSpeed() const { return m_conversionSpeed; }
    bool showHUD() const { return m_showHUD; }
    bool soundEnabled() const { return m_soundEnabled; }
    bool crashReportingEnabled() const { return m_crashReportingEnabled; }
    bool improveDataSharing() const { return m_improveDataSharing; }

    void setOnboardingCompleted(bool value);
    // Also registers (true) or unregisters (false) the login item, every time.
    void setLaunchAtLogin(bool value);
    // Only stores the code; nothing removes the key. Switching the interface language is L10n's job.
    void setLanguageCode(const std::optional<QString> &value);
    void setConversionEnabled(bool value);
    void setTargetLanguage(const QString &value);
    void setTriggerKey(const QString &value);
    void setLineTriggerKey(const QString &value);
    void setConversionQuality(const QString &value);
    void setConversionSpeed(const QString &value);
    void setShowHUD(bool value);
    void setSoundEnabled(bool value);
    void setCrashReportingEnabled(bool value);
    // Turning it off also deletes the queued usage events.
    void setImproveDataSharing(bool value);

    // Deletes the usage-event queue; called when improveDataSharing is set to false. Set by whoever holds the
    // usage reporter (the application delegate): the store itself knows nothing of the cloud services.
    std::function<void()> clearUsageQueue;

signals:
    void willChange();

    void onboardingCompletedChanged();
    void launchAtLoginChanged();
    void languageCodeChanged();
    void conversionEnabledChanged();
    void targetLanguageChanged();
    void triggerKeyChanged();
    void lineTriggerKeyChanged();
    void conversionQualityChanged();
    void conversionSpeedChanged();
    void showHUDChanged();
    void soundEnabledChanged();
    void crashReportingEnabledChanged();
    void improveDataSharingChanged();

private:
    void assignBool(bool &field, bool value, const QString &key, void (AppSettings::*changed)());
    void assignText(QString &field, const QString &value, const QString &key, void (AppSettings::*changed)());
    void applyLaunchAtLogin();

    UserDefaults &m_defaults;
    LoginItem &m_loginItem;

    bool m_onboardingCompleted = false;
    bool m_launchAtLogin = true;
    std::optional<QString> m_languageCode;
    bool m_conversionEnabled = true;
    QString m_targetLanguage;
    QString m_triggerKey;
    QString m_lineTriggerKey;
    QString m_conversionQuality;
    QString m_conversionSpeed;
    bool m_showHUD = true;
    bool m_soundEnabled = false;
    bool m_crashReportingEnabled = true;
    bool m_improveDataSharing = true;
};
