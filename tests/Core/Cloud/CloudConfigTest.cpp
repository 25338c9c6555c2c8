/*
 * Checks which cloud addresses are accepted and how request addresses are built from them, how the
 * install identifier and two switches are read from UserDefaults, and the exact bytes
 * CanonicalJson writes. The tests share no state: where defaults are needed, the test creates its
 * own. CrashConfig and ImproveConfig are asked about the same defaults object, because they share
 * one identifier while each has its own switch key.
 */
#include "Core/Cloud/CanonicalJson.h"
#include "Core/Cloud/CloudConfig.h"
#include "Core/Cloud/CrashConfig.h"
#include "Core/Cloud/ImproveConfig.h"
#include "Support/UserDefaults.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace {

TEST(CloudConfigTest, OnlySafeOriginsAreAcceptedAndOnlyLoopbackFromTheEnvironment)
{
    struct Case
    {
        const char *url;
        bool origin;   // as a build setting
        bool override; // from the environment
    };
    for (const Case c : {Case{"https://cloud.example.com", true, false}, Case{"https://cloud.example.com/", true, false},
                         Case{"https://cloud.example.com:8443", true, false}, Case{"http://127.0.0.1:43001", true, true},
                         Case{"http://localhost:9000", true, true}, Case{"https://127.0.0.1:8443", true, true},
                         Case{"https://127.0.0.1.example.com", true, false}, Case{"http://127.0.0.1", false, false},
                         Case{"http://cloud.example.com:80", false, false}, Case{"http://10.0.0.1:8080", false, false},
                         Case{"https://cloud.example.com/api", false, false},
                         Case{"https://user:pw@cloud.example.com", false, false},
                         Case{"http://user:pw@127.0.0.1:5000", false, false},
                         Case{"https://cloud.example.com?x=1", false, false}, Case{"ftp://cloud.example.com", false, false},
                         Case{"file:///etc/passwd", false, false}, Case{"not a url", false, false},
                         Case{"", false, false}}) {
        // Strict parsing leaves text with spaces, such as "not a url", as an invalid QUrl, so both
        // checks have to refuse invalid and empty input themselves.
        const QUrl url(QString::fromUtf8(c.url), QUrl::StrictMode);
        EXPECT_EQ(CloudConfig::acceptableOrigin(url), c.origin) << c.url;
        EXPECT_EQ(CloudConfig::acceptableOverride(url), c.override) << c.url;
    }
}

TEST(CloudConfigTest, AddressesAreFormedFromTheOrigin)
{
    const QUrl base("http://127.0.0.1:5000");
    // Base and path are joined with exactly one slash, whether neither brings one, as here, or
    // both do, as in the next case.
    EXPECT_EQ(CloudConfig::url(base, "api/sync/velloq").toString(), "http://127.0.0.1:5000/api/sync/velloq");
    EXPECT_EQ(CloudConfig::url(QUrl("https://a.example/"), "/app/connect").toString(), "https://a.example/app/connect");
    EXPECT_EQ(CrashConfig::endpoint(base).path(), "/api/crash");
    EXPECT_EQ(ImproveConfig::endpoint(base).path(), "/api/improve");
    EXPECT_TRUE(CloudConfig::acceptableOrigin(CloudConfig::baseURL()));
}

TEST(CloudConfigTest, OneInstallIdentifierEvenWhenAskedAtOnce)
{
    UserDefaults defaults{QString()};
    QList<QFuture<QString>> asks;
    for (int i = 0; i < 8; ++i)
        asks.append(QtConcurrent::run([&defaults] { return CrashConfig::installID(defaults); }));
    const QString first = asks.first().result();
    // The tasks hold defaults by reference, so every result is waited for here. An ASSERT that
    // returned early could destroy defaults while a task still uses it.
    for (auto &f : asks)
        EXPECT_EQ(f.result(), first);
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(first, first.toUpper());
    EXPECT_EQ(ImproveConfig::installID(defaults), first);
}

TEST(CloudConfigTest, SwitchesReadOnUnlessFalse)
{
    UserDefaults defaults{QString()};
    EXPECT_TRUE(CrashConfig::reportingEnabled(defaults));
    EXPECT_TRUE(ImproveConfig::enabled(defaults));
    // A stored value that is not a Boolean counts as on, just like a missing one; only a stored
    // false turns a switch off.
    defaults.setString("crashReportingEnabled", "no");
    defaults.setInteger("improveDataSharing", 7);
    EXPECT_TRUE(CrashConfig::reportingEnabled(defaults));
    EXPECT_TRUE(ImproveConfig::enabled(defaults));
    defaults.setBool("crashReportingEnabled", false);
    defaults.setBool("improveDataSharing", false);
    EXPECT_FALSE(CrashConfig::reportingEnabled(defaults));
    EXPECT_FALSE(ImproveConfig::enabled(defaults));
}

TEST(CanonicalJsonTest, WritesOneFixedForm)
{
    const QJsonObject object{{"b", QJsonArray{1, 2.5, true, QJsonValue()}},
                             {"a", "x/y \"q\" \\ \n\t\x01 é 😀"},
                             {"C", QJsonObject{{"z", 1}, {"y", -3}}}};
    EXPECT_EQ(CanonicalJson::write(object),
              QByteArray(R"({"C":{"y":-3,"z":1},"a":"x\/y \"q\" \\ \n\t\u0001 é 😀","b":[1,2.5,true,null]})"));
}

} // namespace
