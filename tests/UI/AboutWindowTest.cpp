/*
 * Runs the About window through three checks: its texts and geometry while the language changes
 * under it, the keys that close it, and its look in a light and a dark palette. The first test
 * keeps one window open across the languages, whereas the others build a new window for each case.
 * The last one also lays its eight grabs out on a single sheet, saved under the build folder for
 * viewing.
 */
#include "AppearanceScope.h"
#include "BuildConfig.h"
#include "CutTexts.h"
#include "UI/Tray/AboutWindow.h"
#include "UI/Tray/MenuBarIcon.h"
#include "UiFixture.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

TEST(AboutWindow, ShowsNameVersionCopyrightAndSiteWholeInEveryLanguage)
{
    UiFixture f;
    AboutWindow window(*f.l10n);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(AboutWindow::versionText(),
              QStringLiteral("%1 (%2)").arg(QString::fromUtf8(BuildConfig::version), QString::fromUtf8(BuildConfig::buildNumber)));
    for (AppLanguage language : AppLanguage::allCases()) {
        SCOPED_TRACE(language.code().toStdString());
        f.l10n->apply(language.code());
        // The window stays open across the change, so pending layout work has to run before any
        // width is measured; otherwise the new text would be compared with the old geometry.
        QApplication::processEvents();
        EXPECT_EQ(window.windowTitle(), f.l10n->string(QStringLiteral("menu.about")));
        EXPECT_EQ(window.versionLabel()->text(),
                  L10n::format(f.l10n->string(QStringLiteral("about.version")), AboutWindow::versionText()));
        EXPECT_EQ(window.copyrightLabel()->text(), f.l10n->string(QStringLiteral("about.copyright")));
        const QStringList cut = cutLabelsAndButtons(&window);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        // Nothing reaches past the window's edges.
        for (QWidget *w : window.findChildren<QWidget *>())
            EXPECT_TRUE(window.rect().contains(QRect(w->mapTo(&window, QPoint(0, 0)), w->size())))
                << w->metaObject()->className();
    }
    // The site opens in the browser.
    EXPECT_EQ(window.siteLink()->text(), QUrl(QString::fromUtf8(BuildConfig::productPage)).host());
    window.siteLink()->click();
    // Comparing the whole list also proves that one click opens exactly one address.
    EXPECT_EQ(static_cast<FakeDesktop::FakeWorkspace *>(&Workspace::shared())->opened, QList<QUrl>{QUrl(QString::fromUtf8(BuildConfig::productPage))});
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST(AboutWindow, EscAndCtrlWCloseIt)
{
    UiFixture f;
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        // Each key gets its own window, because the previous one has been closed by then.
        AboutWindow window(*f.l10n);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(window.isVisible()) << keys.toCombined();
    }
}

TEST(AboutWindow, ScreenshotsInFourLanguagesLightAndDark)
{
    UiFixture f;
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    QList<QPixmap> shots;
    for (const bool dark : {false, true}) {
        AppearanceScope appearance(dark);
        for (const char *code : {"en", "de", "ja", "ru"}) {
            f.l10n->apply(QString::fromLatin1(code));
            AboutWindow window(*f.l10n);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            const QPixmap shot = window.grab();
            // A pixel near the corner shows the window's background: the scope's dark window
            // colour is far below 128 in lightness and its light one far above.
            const QColor corner = shot.toImage().pixelColor(4, 4);
            EXPECT_EQ(corner.lightness() < 128, dark) << code;
            shots << shot;
        }
    }
    // The light shots come first, at indexes 0 to 3, and their widths set the columns for both
    // rows.
    int width = 16, height = 0;
    for (int i = 0; i < 4; ++i)
        width += shots[i].width() + 16;
    for (const QPixmap &shot : shots)
        height = qMax(height, shot.height());
    // The extra 48 is three gaps of 16: above, between and below the two rows.
    QPixmap sheet(width, 2 * height + 48);
    sheet.fill(QColor(128, 128, 132));
    QPainter p(&sheet);
    // Shot 5 lands in column 1 of the second row: x is 16 + the width of shot 0 + 16, and y is 16
    // + height + 16.
    for (int i = 0; i < shots.size(); ++i) {
        const int column = i % 4;
        int x = 16;
        for (int c = 0; c < column; ++c)
            x += shots[c].width() + 16;
        p.drawPixmap(x, 16 + (i / 4) * (height + 16), shots[i]);
    }
    p.end();
    EXPECT_TRUE(sheet.save(folder + QStringLiteral("/about-window.png")));
}
