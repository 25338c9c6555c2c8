/*
 * Checks how application settings are read from a defaults store, written back to it and announced
 * by signals. The fixture owns one store and one fake login item, and create() builds a new
 * settings object over them, so calling it twice in a test imitates two launches. Reading falls
 * back to a default when a value is absent or of the wrong kind and leaves the store alone, while
 * each setter writes at once. The launch setting also drives the login item, whose calls the fake
 * records.
 */
#include "Core/AppSettings.h"
#include "FakeLoginItem.h"
#include "Support/UserDefaults.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class AppSettingsTest : public ::testing::Test
{
protected:
    // The settings object works on the fixture's members, so whatever an earlier one stored is
    // there for the next.
    std::unique_ptr<AppSettings> create()
    {
        return std::make_unique<AppSettings>(defaults, loginItem);
    }

    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
};

} // namespace

TEST_F(AppSettingsTest, FirstLaunchHasTheDefaultsAndRegistersTheLoginItem)
{
    const auto settings = create();
    EXPECT_FALSE(settings->onboardingCompleted());
    EXPECT_TRUE(settings->launchAtLogin());
    EXPECT_EQ(settings->languageCode(), std::nullopt);
    EXPECT_TRUE(settings->conversionEnabled());
    EXPECT_EQ(settings->targetLanguage(), QStringLiteral("auto"));
    // The trigger keys are texts made of two numbers with a colon between them. These tests treat
    // them as opaque and compare them character by character.
    EXPECT_EQ(settings->triggerKey(), QStringLiteral("49:524288"));
    EXPECT_EQ(settings->lineTriggerKey(), QStringLiteral("49:655360"));
    EXPECT_EQ(settings->conversionQuality(), QStringLiteral("fast"));
    EXPECT_EQ(settings->conversionSpeed(), QStringLiteral("default"));
    EXPECT_TRUE(settings->showHUD());
    EXPECT_FALSE(settings->soundEnabled());
    EXPECT_TRUE(settings->crashReportingEnabled());
    EXPECT_TRUE(settings->improveDataSharing());

    // Only "launchAtLogin" is written, and the login item is registered once.
    EXPECT_EQ(defaults.snapshot(), (QJsonObject{{QStringLiteral("launchAtLogin"), true}}));
    // The missing "launchAtLogin" value is what marks a first launch. Creation writes it and
    // registers, so it must run against a store without that key for this to happen.
    EXPECT_EQ(loginItem.calls, QStringList{QStringLiteral("register")});

    // The next launch finds the value and registers nothing.
    loginItem.calls.clear();
    // The temporary object is destroyed at once; its construction alone is under test.
    create();
    EXPECT_TRUE(loginItem.calls.isEmpty());
}

TEST_F(AppSettingsTest, StoredValuesAndWrongKinds)
{
    struct Case
    {
        const char *name;
        QJsonObject stored;
        // Runs against the settings created from the stored values, and checks just the settings
        // its case is about.
        std::function<void(const AppSettings &)> check;
        bool registers;
    };
    // Every case stores some "launchAtLogin" value, so none of them looks like a first launch and
    // none registers. A Boolean setting accepts true, false, 0 and 1; with 2, 0.5 or "yes" it
    // takes its default, so a stored "false" text leaves crash reporting on. Text settings are not
    // checked for meaning: an empty or unknown text is kept, and only another kind of value gives
    // the default.
    const Case cases[] = {
        {"launchAtLogin false", {{"launchAtLogin", false}},
         [](const AppSettings &s) { EXPECT_FALSE(s.launchAtLogin()); }, false},
        {"launchAtLogin as text counts as present", {{"launchAtLogin", "no"}},
         [](const AppSettings &s) { EXPECT_TRUE(s.launchAtLogin()); }, false},
        {"numbers 0 and 1 are Booleans", {{"launchAtLogin", 0}, {"soundEnabled", 1}, {"showHUD", 0}},
         [](const AppSettings &s) {
             EXPECT_FALSE(s.launchAtLogin());
             EXPECT_TRUE(s.soundEnabled());
             EXPECT_FALSE(s.showHUD());
         },
         false},
        {"other numbers and texts fall back", {{"launchAtLogin", true}, {"conversionEnabled", 2},
                                                {"soundEnabled", "yes"}, {"crashReportingEnabled", "false"},
                                                {"improveDataSharing", 0.5}, {"onboardingCompleted", "true"}},
         [](const AppSettings &s) {
             EXPECT_TRUE(s.conversionEnabled());
             EXPECT_FALSE(s.soundEnabled());
             EXPECT_TRUE(s.crashReportingEnabled());
             EXPECT_TRUE(s.improveDataSharing());
             EXPECT_FALSE(s.onboardingCompleted());
         },
         false},
        {"texts are taken as stored", {{"launchAtLogin", true}, {"targetLanguage", "xx-nonsense"},
                                        {"conversionQuality", ""}, {"conversionSpeed", "warp"},
                                        {"lineTriggerKey", "not a shortcut"}, {"languageCode", ""}},
         [](const AppSettings &s) {
             EXPECT_EQ(s.targetLanguage(), QStringLiteral("xx-nonsense"));
             EXPECT_EQ(s.conversionQuality(), QString());
             EXPECT_EQ(s.conversionSpeed(), QStringLiteral("warp"));
             EXPECT_EQ(s.lineTriggerKey(), QStringLiteral("not a shortcut"));
             EXPECT_EQ(s.languageCode(), QString());
         },
         false},
        {"texts of the wrong kind fall back", {{"launchAtLogin", true}, {"targetLanguage", 3},
                                                {"languageCode", true}, {"lineTriggerKey", 49}},
         [](const AppSettings &s) {
             EXPECT_EQ(s.targetLanguage(), QStringLiteral("auto"));
             EXPECT_EQ(s.languageCode(), std::nullopt);
             EXPECT_EQ(s.lineTriggerKey(), QStringLiteral("49:655360"));
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults.clear();
        // Each value goes in through the setter of its own JSON kind. A stored 0 must arrive as a
        // number and not as false, or the case about numbers would test nothing.
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it) {
            if (it->isBool())
                defaults.setBool(it.key(), it->toBool());
            else if (it->isString())
                defaults.setString(it.key(), it->toString());
            else
                defaults.setDouble(it.key(), it->toDouble());
        }
        loginItem.calls.clear();
        const auto settings = create();
        c.check(*settings);
        // No call at all may be recorded, so a stored false must not unregister the login item on
        // creation either.
        EXPECT_EQ(!loginItem.calls.isEmpty(), c.registers);
        // Creation writes nothing back.
        EXPECT_EQ(defaults.snapshot(), c.stored);
    }
}

TEST_F(AppSettingsTest, TriggerKeyMigrationStaysInMemory)
{
    // Old names are translated, and only in their exact spelling: "shiftSpace" becomes
    // "49:131072", while "ShiftSpace" is unknown and gives the default "49:524288". A text that
    // parses as two numbers is kept as written, even with a plus sign and a doubled colon as in
    // "+49::655360"; "49:x" does not parse and gives the default.
    const std::pair<const char *, const char *> cases[] = {
        {"shiftSpace", "49:131072"},       {"optionShiftSpace", "49:655360"}, {"space", "49:524288"},
        {"ShiftSpace", "49:524288"},       {"49:1048576", "49:1048576"},      {"", "49:524288"},
        {"+49::655360", "+49::655360"},    {"49:x", "49:524288"},
    };
    for (const auto &[stored, effective] : cases) {
        SCOPED_TRACE(stored);
        defaults.clear();
        // Keeps creation from taking the first-launch path.
        defaults.setBool(QStringLiteral("launchAtLogin"), true);
        defaults.setString(QStringLiteral("triggerKey"), QString::fromUtf8(stored));
        const auto settings = create();
        EXPECT_EQ(settings->triggerKey(), QString::fromUtf8(effective));
        // The getter already returns the translated key, yet the store must still hold the old
        // text.
        EXPECT_EQ(defaults.stringValue(QStringLiteral("triggerKey")), QString::fromUtf8(stored));

        // Assigning the value just read looks redundant, but it is what makes the translated form
        // permanent.
        settings->setTriggerKey(settings->triggerKey());
        EXPECT_EQ(defaults.stringValue(QStringLiteral("triggerKey")), QString::fromUtf8(effective));
    }
}

TEST_F(AppSettingsTest, EveryAssignmentWritesThroughUnderItsName)
{
    const auto s = create();
    s->setOnboardingCompleted(true);
    s->setLaunchAtLogin(false);
    s->setLanguageCode(QStringLiteral("de"));
    s->setConversionEnabled(false);
    s->setTargetLanguage(QStringLiteral("ja"));
    s->setTriggerKey(QStringLiteral("49:131072"));
    s->setLineTriggerKey(QStringLiteral("36:524288"));
    s->setConversionQuality(QStringLiteral("accurate"));
    s->setConversionSpeed(QStringLiteral("fast"));
    s->setShowHUD(false);
    s->setSoundEnabled(true);
    s->setCrashReportingEnabled(false);
    s->setImproveDataSharing(false);

    // Creation stored "launchAtLogin" as true, and the setter has replaced it with false.
    // Comparing the whole snapshot also catches a setter that writes under a wrong or additional
    // key.
    const QJsonObject expected{
        {"onboardingCompleted", true},    {"launchAtLogin", false},         {"languageCode", "de"},
        {"conversionEnabled", false},     {"targetLanguage", "ja"},         {"triggerKey", "49:131072"},
        {"lineTriggerKey", "36:524288"},  {"conversionQuality", "accurate"}, {"conversionSpeed", "fast"},
        {"showHUD", false},               {"soundEnabled", true},           {"crashReportingEnabled", false},
        {"improveDataSharing", false},
    };
    EXPECT_EQ(defaults.snapshot(), expected);

    // A fresh store over the same defaults reads the same values back.
    const auto again = create();
    // Both settings objects share the store. This one read its values when it was created, after
    // all the assignments above.
    EXPECT_TRUE(again->onboardingCompleted());
    EXPECT_FALSE(again->launchAtLogin());
    EXPECT_EQ(again->languageCode(), QStringLiteral("de"));
    EXPECT_EQ(again->lineTriggerKey(), QStringLiteral("36:524288"));
    EXPECT_FALSE(again->improveDataSharing());

    // No language is stored as a missing key and not as an empty text, which the settings would
    // take as a stored value.
    s->setLanguageCode(std::nullopt);
    EXPECT_FALSE(defaults.contains(QStringLiteral("languageCode")));
    EXPECT_EQ(s->languageCode(), std::nullopt);
}

TEST_F(AppSettingsTest, LaunchAtLoginFollowsEveryAssignmentAndFailuresKeepTheValue)
{
    const auto s = create();
    // Removes the registration made by the first launch, so the list holds only what the
    // assignments below cause.
    loginItem.calls.clear();
    s->setLaunchAtLogin(true);
    s->setLaunchAtLogin(true);
    s->setLaunchAtLogin(false);
    // A repeated true registers again: the setter acts on each assignment and does not compare
    // with the current value.
    EXPECT_EQ(loginItem.calls,
              (QStringList{QStringLiteral("register"), QStringLiteral("register"), QStringLiteral("unregister")}));

    // From here the fake fails to register. The setting still becomes true and is stored, so it
    // records what was asked for, while loginItem.registered shows what was achieved.
    loginItem.failure = QStringLiteral("no autostart folder");
    s->setLaunchAtLogin(true);
    EXPECT_TRUE(s->launchAtLogin());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("launchAtLogin")), true);
    EXPECT_FALSE(loginItem.registered);
}

TEST_F(AppSettingsTest, TurningOffUsageSharingClearsTheQueue)
{
    const auto s = create();
    int clears = 0;
    // The settings object calls this function when usage sharing is assigned false. It counts by
    // reference, so the counter has to outlive the calls.
    s->clearUsageQueue = [&] { ++clears; };
    s->setImproveDataSharing(true);
    EXPECT_EQ(clears, 0);
    s->setImproveDataSharing(false);
    EXPECT_EQ(clears, 1);
    // Unchanged values are written (and acted on) again.
    s->setImproveDataSharing(false);
    EXPECT_EQ(clears, 2);
}

TEST_F(AppSettingsTest, WillChangeFiresBeforeTheValueAndTheWriteChangedAfter)
{
    const auto s = create();
    QStringList events;
    // Records both the getter and the stored text at the moment of the signal, with "-" for a
    // missing key. That way one string shows whether the member and the store changed before or
    // after it.
    QObject::connect(s.get(), &AppSettings::willChange, [&] {
        events << QStringLiteral("will:%1:%2")
                      .arg(s->targetLanguage(), defaults.stringValue(QStringLiteral("targetLanguage")).value_or("-"));
    });
    QObject::connect(s.get(), &AppSettings::targetLanguageChanged, [&] {
        events << QStringLiteral("did:%1:%2")
                      .arg(s->targetLanguage(), defaults.stringValue(QStringLiteral("targetLanguage")).value_or("-"));
    });
    s->setTargetLanguage(QStringLiteral("fr"));
    s->setTargetLanguage(QStringLiteral("fr"));
    // The first "will" still sees the default "auto" and nothing stored; its "did" sees "fr" in
    // both places. Assigning "fr" again gives the pair once more, since equal values are not
    // filtered out.
    EXPECT_EQ(events, (QStringList{"will:auto:-", "did:fr:fr", "will:fr:fr", "did:fr:fr"}));

    // Every setter announces itself, exactly once per assignment, with only its own changed signal.
    QSignalSpy will(s.get(), &AppSettings::willChange);
    // Each row pairs one assignment with the signal it must raise. Several of them assign a value
    // that is already set, such as no language, and must signal all the same. A new setting needs
    // its own row here.
    const std::vector<std::pair<std::function<void()>, const char *>> setters = {
        {[&] { s->setOnboardingCompleted(true); }, SIGNAL(onboardingCompletedChanged())},
        {[&] { s->setLaunchAtLogin(false); }, SIGNAL(launchAtLoginChanged())},
        {[&] { s->setLanguageCode(std::nullopt); }, SIGNAL(languageCodeChanged())},
        {[&] { s->setConversionEnabled(false); }, SIGNAL(conversionEnabledChanged())},
        {[&] { s->setTargetLanguage("de"); }, SIGNAL(targetLanguageChanged())},
        {[&] { s->setTriggerKey("49:131072"); }, SIGNAL(triggerKeyChanged())},
        {[&] { s->setLineTriggerKey("49:131072"); }, SIGNAL(lineTriggerKeyChanged())},
        {[&] { s->setConversionQuality("accurate"); }, SIGNAL(conversionQualityChanged())},
        {[&] { s->setConversionSpeed("fast"); }, SIGNAL(conversionSpeedChanged())},
        {[&] { s->setShowHUD(false); }, SIGNAL(showHUDChanged())},
        {[&] { s->setSoundEnabled(true); }, SIGNAL(soundEnabledChanged())},
        {[&] { s->setCrashReportingEnabled(false); }, SIGNAL(crashReportingEnabledChanged())},
        {[&] { s->setImproveDataSharing(false); }, SIGNAL(improveDataSharingChanged())},
    };
    for (const auto &[set, signal] : setters) {
        SCOPED_TRACE(signal);
        // The spy is made before the assignment, and the shared willChange spy is cleared for each
        // row, so both counts belong to this setter alone.
        QSignalSpy own(s.get(), signal);
        will.clear();
        set();
        EXPECT_EQ(will.count(), 1);
        EXPECT_EQ(own.count(), 1);
    }
}

TEST_F(AppSettingsTest, PropertiesAreReachableByName)
{
    const auto s = create();
    // QObject::setProperty() returns true only for a declared property. For an unknown name it
    // would create a dynamic one and return false, so this check proves that the name is declared,
    // and the next that the real setter ran.
    EXPECT_TRUE(s->setProperty("showHUD", false));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("showHUD")), false);
    EXPECT_EQ(s->property("triggerKey").toString(), QStringLiteral("49:524288"));
}
