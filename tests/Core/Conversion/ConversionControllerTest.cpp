/*
 * Checks the property map the controller builds from the input sources, the settings and the
 * shared vocabulary. The fixture stores both trigger texts, builds fresh settings from that store,
 * publishes them as the shared settings and returns the resulting map. One test runs a table of
 * trigger texts through this path; the other checks the remaining keys, then asks again after a
 * token is planted.
 */
#include "BuildConfig.h"
#include "Core/AppSettings.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Conversion/ConversionController.h"
#include "FakeLoginItem.h"
#include "FakeSecretStore.h"
#include "Platform/InputSources.h"
#include "Support/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

class EnvironmentPropsTest : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the shared pointer never outlives the
    // settings it points to.
    void TearDown() override { AppSettings::setShared(nullptr); }

    QVariantMap propsWith(const QString &triggerKey, const QString &lineTriggerKey)
    {
        defaults.setString(QStringLiteral("triggerKey"), triggerKey);
        defaults.setString(QStringLiteral("lineTriggerKey"), lineTriggerKey);
        // The assignment destroys the settings of an earlier call, which the shared pointer still
        // names until the next line replaces it.
        settings = std::make_unique<AppSettings>(defaults, loginItem);
        AppSettings::setShared(settings.get());
        return ConversionController::environmentProps(InputSources::shared(), *settings, SharedVocabulary::shared());
    }

    FakeSecretStore secrets;
    FakeLoginItem loginItem;
    UserDefaults defaults{QString()};
    std::unique_ptr<AppSettings> settings;
};

TEST_F(EnvironmentPropsTest, TriggerDefaultsFollowTheShortcutInEffect)
{
    struct Case
    {
        const char *trigger;
        const char *lineTrigger;
        bool triggerDefault;
        bool lineDefault;
    };
    // Each text is judged against its own trigger's default: "49:524288" counts as the default in
    // the first row, but not as the line trigger in the fourth.
    const Case cases[] = {
        {"49:524288", "49:655360", true, true},
        // Legacy names migrate in memory: "shiftSpace" is Shift+Space, not the default.
        {"shiftSpace", "49:655360", false, true},
        // Unparsable texts fall back to Option+Space, so they count as the default.
        {"space", "nonsense", true, true},
        {"49:1048576", "49:524288", false, false},
        {"+49:+524288", "49:655360", true, true},
    };
    for (const Case &c : cases) {
        const QVariantMap props = propsWith(QString::fromUtf8(c.trigger), QString::fromUtf8(c.lineTrigger));
        EXPECT_EQ(props.value("triggerDefault").toBool(), c.triggerDefault) << c.trigger;
        EXPECT_EQ(props.value("lineTriggerDefault").toBool(), c.lineDefault) << c.lineTrigger;
    }
}

TEST_F(EnvironmentPropsTest, DescribesSettingsInputAndAccount)
{
    defaults.setString(QStringLiteral("conversionQuality"), QStringLiteral("accurate"));
    QVariantMap props = propsWith(QStringLiteral("49:524288"), QStringLiteral("49:655360"));
    EXPECT_EQ(props.value("quality").toString(), "accurate");
    EXPECT_EQ(props.value("speed").toString(), "default");
    EXPECT_EQ(props.value("target").toString(), "auto");
    EXPECT_TRUE(props.value("showHUD").toBool());
    EXPECT_EQ(props.value("currentInput").toString(), "xkb:us");
    EXPECT_EQ(props.value("inputSources").toString(), "xkb:us");
    EXPECT_EQ(props.value("vocabCount").toLongLong(), 0);
    EXPECT_FALSE(props.value("signedIn").toBool());
    // Eight keys are read above and two more are the trigger flags of the other test, so an added
    // or dropped key fails here.
    EXPECT_EQ(props.size(), 10);

    secrets.plant(QString::fromUtf8(BuildConfig::keychainService), QStringLiteral("cloudToken"), "t0ken");
    // The same settings object is passed again: the signed-in flag has to follow the secret store
    // at the time of the call.
    props = ConversionController::environmentProps(InputSources::shared(), *settings, SharedVocabulary::shared());
    EXPECT_TRUE(props.value("signedIn").toBool());
}

} // namespace
