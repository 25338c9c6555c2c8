#include "CloudStandin.h"
#include "Core/Cloud/CloudSync.h"
#include "UI/Settings/AboutTab.h"
#include "UI/Settings/AccountTab.h"
#include "UI/Settings/PermissionsTab.h"
#include "UI/Settings/PrivacyTab.h"
#include "UI/Settings/UpdateWindow.h"
#include "UI/Settings/UpdaterController.h"
#include "UI/Settings/UsageTab.h"
#include "UI/Child.h"
#include "CutTexts.h"
#include "UiFixture.h"

#include <QDir>
#include <QFontDatabase>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The account, permissions, privacy, about and usage tabs in English, German, Japanese and Russian, side by
// side in their states, for a person to look at; a picture with a text cut fails.
TEST(SettingsTabsScreenshot, EachTabInThreeLanguages)
{
    CloudStandin standin;
    ASSERT_NE(standin.start(), 0);
    UiFixture ui;
    ui.environment.baseUrl = standin.baseUrl();
    const QString email = QStringLiteral("ada.lovelace@example.com");
    // The two periods differ in which limit is nearer. In the day it is the requests, 38 of 50 or
    // 76 %, against 45 % of the cost; in the month it is the cost, 97.5 % against 41.2 % of the
    // requests.
    standin.usage().set(email, {{"tier", "pro"},
                                {"daily", QJsonObject{{"requests", 38}, {"requestsLimit", 50}, {"costMicros", 90'000},
                                                      {"costLimitMicros", 200'000}, {"resetAt", 1740873600.0}}},
                                {"monthly", QJsonObject{{"requests", 412}, {"requestsLimit", 1000}, {"costMicros", 3'900'000},
                                                        {"costLimitMicros", 4'000'000}, {"resetAt", 1743465600.0}}}});
    standin.updateFeed().setReleases({{"1.4.0", "https://velloq.app/releases/1.4.0"}});
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);

    for (const char *code : {"en", "de", "ja", "ru"}) {
        ui.l10n->apply(QString::fromLatin1(code));
        // The pass for the language before left a token here. The signed-out account is built
        // while the keychain is empty, and the signed-in one after the token and the address are
        // stored.
        ui.keychain.items.clear();
        CloudAccount signedOut(ui.environment);
        ui.keychain.set(standin.issueToken(email, "pro"), "cloudToken");
        ui.keychain.set(email, "cloudEmail");
        CloudAccount account(ui.environment);
        CloudSync sync(ui.environment, *ui.settings, account);
        // The running version is given as 1.2.0 and the feed offers 1.4.0, so the check below has
        // an update to show.
        UpdaterController updater(*ui.defaults, QUrl(standin.baseUrl().toString() + "/updates/feed.xml"), "1.2.0",
                                  *ui.l10n, Updater::Options{true});

        struct Shot
        {
            const char *name;
            // Builds the tab as a child of the given frame. It runs only when its turn comes, so a
            // maker can change the shared state right before its own tab reads it.
            std::function<QWidget *(QWidget *)> make;
        };
        const Shot shots[] = {
            {"account-signed-out", [&](QWidget *p) { return child<AccountTab>(p, signedOut, sync, *ui.l10n); }},
            {"account-signed-in", [&](QWidget *p) { return child<AccountTab>(p, account, sync, *ui.l10n); }},
            {"permissions-missing",
             [&](QWidget *p) {
                 ui.desktop.setTrusted(false);
                 return child<PermissionsTab>(p, ui.desktop, *ui.l10n);
             }},
            {"permissions-granted",
             [&](QWidget *p) {
                 ui.desktop.setTrusted(true);
                 return child<PermissionsTab>(p, ui.desktop, *ui.l10n);
             }},
            {"privacy", [&](QWidget *p) { return child<PrivacyTab>(p, *ui.settings, *ui.l10n); }},
            {"about", [&](QWidget *p) { return child<AboutTab>(p, *ui.settings, *ui.l10n, &updater); }},
            {"usage", [&](QWidget *p) {
                 return child<UsageTab>(p, UsageTab::Source::of(ui.environment), *ui.router, *ui.l10n, &account);
             }},
            {"usage-error", [&](QWidget *p) {
                 // The fault is set before the tab is built, so that the tab's load meets it, and
                 // after the plain usage picture of this language has been taken.
                 standin.injectFault("/api/usage/convert", CloudStandin::Fault::statusCode(503));
                 return child<UsageTab>(p, UsageTab::Source::of(ui.environment), *ui.router, *ui.l10n, &account);
             }},
        };
        // Every state on one sheet per language, four across.
        QImage sheet(4 * 600, 2 * 700, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        int index = 0;
        for (const Shot &shot : shots) {
            // The frame owns the tab and both go at the end of the pass, so the picture is taken,
            // measured and copied before that.
            QWidget frame;
            frame.setAutoFillBackground(true);
            auto *layout = child<QVBoxLayout>(&frame);
            layout->setContentsMargins(20, 20, 20, 20);
            QWidget *tab = shot.make(&frame);
            layout->addWidget(tab);
            frame.resize(600, 700);
            frame.show();
            // A loaded machine can hold the stand-in's answer for seconds; the picture is of the answered tab.
            if (auto *usage = qobject_cast<UsageTab *>(tab)) {
                // Leaves as soon as the answer is in and gives up after 1000 waits of 10 ms, about
                // ten seconds.
                for (int i = 0; i < 1000 && usage->loading(); ++i)
                    QTest::qWait(10);
                ASSERT_FALSE(usage->loading()) << shot.name;
            }
            QTest::qWait(20);
            // What the answer changed is laid out before anything is measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QString path = QStringLiteral("%1/settings-%2-%3.png").arg(folder, QString::fromLatin1(shot.name),
                                                                                QString::fromLatin1(code));
            const QPixmap picture = frame.grab();
            ASSERT_TRUE(picture.save(path)) << path.toStdString();
            // A cut text is only an EXPECT, so the run goes on and the remaining pictures are
            // still made; a picture that cannot be written ends the test.
            EXPECT_EQ(cutLabelsAndButtons(&frame).join(QStringLiteral(" | ")).toStdString(), "") << path.toStdString();
            // The index counts along the rows: shot 5 goes to column 1, row 1, which is the point
            // (600, 700).
            painter.drawPixmap((index % 4) * 600, (index / 4) * 700, picture);
            ++index;
        }
        painter.end();
        ASSERT_TRUE(sheet.save(QStringLiteral("%1/settings-tabs-%2.png").arg(folder, QString::fromLatin1(code))));

        // The spy is connected before the check begins. Its wait counts only a signal that arrives
        // during the wait, so the test relies on the check finishing after checkForUpdates has
        // returned.
        QSignalSpy finished(&updater.updater(), &Updater::checkFinished);
        updater.checkForUpdates();
        ASSERT_TRUE(finished.wait(5000));
        QTest::qWait(20);
        ASSERT_TRUE(updater.window()->grab().save(QStringLiteral("%1/update-window-%2.png").arg(folder, QString::fromLatin1(code))));
    }
}

} // namespace
