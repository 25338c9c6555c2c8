/*
 * Exercises conversion when the text belongs to a browser page that a connected extension reports
 * over the bridge. Page plays that extension: its callback answers the bridge's focus and text
 * requests and counts the text reads, so the reported revision can change between two reads of one
 * press. The bridge has to be started and the page opened before the press; the checks then look
 * at requests, events and posted keys.
 */
#include "BridgeTestClient.h"
#include "ConversionFixture.h"

namespace {

const QString browser = QStringLiteral("com.example.browser");

// A page served by a connected extension: it has the keyboard and reports its text with a revision.
struct Page
{
    // The callback captures this, so a Page must stay where it was built. The port is taken here,
    // which is why the bridge is started first.
    explicit Page(ConversionRig &rig) : client(rig.bridge.port())
    {
        client.answer = [this](const QJsonObject &request) -> std::optional<QJsonObject> {
            const QString type = request.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("focusState"))
                return QJsonObject{{"ok", true}, {"focused", true}};
            if (type == QLatin1String("precedingText")) {
                ++reads;
                // reads is already raised, so the first read takes revisions[0] and reads past the
                // end repeat the last entry: {1, 2} gives 1, 2, 2. The list must not be empty,
                // since last() is evaluated on every read.
                return QJsonObject{{"ok", true}, {"text", text}, {"revision", revisions.value(reads - 1, revisions.last())}};
            }
            return QJsonObject{{"ok", false}};
        };
    }
    bool open(ConversionRig &rig)
    {
        if (!client.connectNow())
            return false;
        client.hello({browser});
        // Sending the hello is not enough: a press may follow only once the bridge counts this
        // browser as one it might serve.
        return waitUntil([&] { return rig.bridge.mightServe(browser); });
    }
    int requestsOf(const char *type) const
    {
        return int(std::count_if(client.requests.cbegin(), client.requests.cend(), [&](const QJsonObject &r) {
            return r.value(QStringLiteral("type")).toString() == QLatin1String(type);
        }));
    }

    BridgeTestClient client;
    QString text = QStringLiteral("helo ");
    QList<qint64> revisions{1};
    int reads = 0;
};

TEST(BridgedPage, APageThatChangedWhileTheServiceWorkedGetsNothingWritten)
{
    ConversionRig t;
    t.make();
    t.bridge.start();
    Page page(t);
    ASSERT_TRUE(page.open(t));
    t.unreadableApp(browser);
    page.revisions = {1, 2}; // the user's page moved on between the two reads
    t.answer({"hello"});
    LogWatch log;
    t.press();

    EXPECT_EQ(t.lastRequest().value("client").toObject().value("source").toString(), "bridge");
    EXPECT_EQ(page.requestsOf("precedingText"), 2);
    EXPECT_TRUE(log.contains("convert: the pane changed while converting — result discarded"));
    const auto result = t.events("convert.result").value(0).properties;
    EXPECT_EQ(result.value("reason").toString(), "paneChanged");
    // The default of true makes a missing "ok" fail the check as well.
    EXPECT_EQ(result.value("ok").toBool(true), false);
    EXPECT_EQ(result.value("candidates").toInt(), 1);
    EXPECT_FALSE(t.hud.visible);
    EXPECT_TRUE(t.tap.posted().isEmpty()) << "nothing was typed into the page";
    EXPECT_FALSE(t.controller->last());
}

// The page still answers that it is focused, so the decline can come only from the secure field on
// the desktop, which is checked before any page text is read.
TEST(BridgedPage, APasswordFieldInFrontDeclinesEvenWhenAPageClaimsTheKeyboard)
{
    ConversionRig t;
    t.make();
    t.bridge.start();
    Page page(t);
    ASSERT_TRUE(page.open(t));
    const auto node = t.field(QStringLiteral("hunter2"));
    {
        QMutexLocker lock(&t.desktop.mutex());
        node->subrole = AXSubrole::SecureTextField;
    }
    t.answer({"never"});
    t.press();

    EXPECT_EQ(t.requestCount(), 0);
    EXPECT_EQ(page.requestsOf("precedingText"), 0) << "the page's text was not even asked for";
    const auto declined = t.events("convert.declined");
    ASSERT_EQ(declined.size(), 1);
    EXPECT_EQ(declined[0].properties.value("reason").toString(), "secureField");
    EXPECT_EQ(declined[0].properties.value("app").toString(), ConversionRig::editor);
    EXPECT_TRUE(t.tap.posted().isEmpty());
}

} // namespace
