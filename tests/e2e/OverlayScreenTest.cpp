#include "DesktopFixture.h"

#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/Workspace.h"
#include "UI/Overlays/CaretHUDOverlay.h"
#include "UI/Overlays/TargetUnderlineOverlay.h"
#include "UI/Overlays/UnderlineLineView.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The program's own platform (the compositor check, screens), installed as the program installs it.
class OverlayPlatform : public ::testing::Environment
{
public:
    void SetUp() override { m_platform = LinuxPlatform::install(); }
    void TearDown() override { m_platform.reset(); }

private:
    std::unique_ptr<LinuxPlatform> m_platform;
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new OverlayPlatform);

QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The whole display as the X server has it, for a person to look at.
void saveScreenshot(const QString &name)
{
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}) != 0)
        screen().save(path);
}

bool darkCapsuleAt(const QImage &image, QPoint p)
{
    const QColor c = image.pixelColor(p);
    return c.red() < 70 && c.green() < 70 && c.blue() < 75;
}

// A window of ours with a text field holding a mistyped sentence, focused as the user left it.
class OverlayScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP"))
            << "run this program through tests/e2e/with-desktop.sh";
        window.setWindowTitle(QStringLiteral("Overlay test"));
        window.setStyleSheet(QStringLiteral("background: white; color: black;"));
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(&field);
        QFont font = field.font();
        font.setPixelSize(20);
        field.setFont(font);
        field.setText(QStringLiteral("I realy like thsi place"));
        window.setGeometry(240, 260, 560, 120);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow() && field.hasFocus(); }, applicationStartMs));
        settle(300);
    }

    // The field's caret rectangle at a position, in global coordinates.
    QRectF caretAt(int position)
    {
        field.setCursorPosition(position);
        const QRect local = field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        return QRectF(QRect(field.mapToGlobal(local.topLeft()), local.size()));
    }

    QWidget window;
    QLineEdit field{&window};
};

TEST_F(OverlayScreen, TheUnderlineLiesUnderTheRunAndTheCapsuleSitsBelowItWithoutTakingTheFocus)
{
    EXPECT_FALSE(Workspace::shared().compositingManagerRunning()) << "the test display has no compositor";
    const QString text = field.text();
    // The run "thsi place": from its first letter to the caret at the end.
    const QRectF start = caretAt(int(text.indexOf(QStringLiteral("thsi"))));
    const QRectF end = caretAt(int(text.size()));
    const FocusedText::UnderlineSpan span{start.center().x(), end.center().x(), end.bottom() - 3};
    const QImage before = screen();

    TargetUnderlineOverlay underline;
    CaretHUDOverlay hud;
    underline.show({span});
    settle(700);
    const QImage drawn = screen();
    const QRectF panel = *underline.lastPanelFrame();
    int blue = 0, total = 0;
    for (int x = int(span.minX) + 4; x < int(span.maxX) - 4; ++x) {
        const QColor c = drawn.pixelColor(x, int(span.bottom));
        ++total;
        blue += c.blue() > c.red() + 40 ? 1 : 0;
    }
    EXPECT_GT(blue, total * 3 / 4) << "the accent line runs under the run";
    // Beside and under the panel the field shows as it was: the window is shaped to the line.
    for (QPoint p : {QPoint(int(panel.left()) - 3, int(span.bottom)), QPoint(int(panel.center().x()), int(panel.bottom()) + 1),
                     QPoint(int(panel.center().x()), int(panel.top()) - 4)})
        EXPECT_EQ(drawn.pixel(p), before.pixel(p)) << p.x() << "," << p.y();

    hud.showWorking(QStringLiteral("Converting…"), end, QStringLiteral("range"), QRectF(window.frameGeometry()),
                    panel);
    settle(400);
    const QImage both = screen();
    const QRectF capsule = hud.capsule()->frame();
    EXPECT_NEAR(capsule.top(), panel.bottom() + 4, 0.01);
    EXPECT_TRUE(darkCapsuleAt(both, QPoint(int(capsule.left()) + 5, int(capsule.center().y()))));
    saveScreenshot(QStringLiteral("overlay-underline-and-working-capsule.png"));
    EXPECT_TRUE(window.isActiveWindow() && field.hasFocus()) << "the overlays took the focus";

    underline.finish(TargetUnderline::Outcome::success);
    hud.hide();
    settle(700);
    const QImage after = screen();
    EXPECT_EQ(after.pixel(QPoint(int(panel.center().x()), int(span.bottom))),
              before.pixel(QPoint(int(panel.center().x()), int(span.bottom))));
    EXPECT_EQ(after.pixel(QPoint(int(capsule.left()) + 5, int(capsule.center().y()))),
              before.pixel(QPoint(int(capsule.left()) + 5, int(capsule.center().y()))));
}

TEST_F(OverlayScreen, AMessageCapsuleShowsOverTheCaretAndGoesAway)
{
    const QRectF caret = caretAt(int(field.text().size()));
    CaretHUDOverlay hud;
    hud.show(QStringLiteral("Conversion failed — your text is unchanged"), caret, QStringLiteral("range"),
             QRectF(window.frameGeometry()), std::nullopt);
    settle(400);
    const QRectF capsule = hud.capsule()->frame();
    EXPECT_NEAR(capsule.bottom(), caret.top() - 6, 0.01);
    EXPECT_NEAR(capsule.center().x(), caret.right(), 1);
    const QImage shown = screen();
    EXPECT_TRUE(darkCapsuleAt(shown, QPoint(int(capsule.left()) + 3, int(capsule.center().y()))));
    // The warning dot.
    const QColor dot = shown.pixelColor(int(capsule.left()) + 12, int(capsule.center().y()));
    EXPECT_GT(dot.red(), 180);
    EXPECT_LT(dot.blue(), 90);
    saveScreenshot(QStringLiteral("overlay-message-capsule.png"));
    EXPECT_TRUE(window.isActiveWindow() && field.hasFocus());

    ASSERT_TRUE(waitUntil([&] { return hud.capsule() == nullptr && hud.fadingCount() == 0; }));
}

TEST_F(OverlayScreen, UnderACompositorThePanelsAreTranslucentAndLookTheSame)
{
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {QStringLiteral("-n")});
    ASSERT_TRUE(compositor.waitForStarted(3000)) << "xcompmgr is missing (run scripts/setup.sh)";
    ASSERT_TRUE(waitUntil([] { return Workspace::shared().compositingManagerRunning(); }));
    settle(300);
    const QString text = field.text();
    const QRectF start = caretAt(int(text.indexOf(QStringLiteral("thsi"))));
    const QRectF end = caretAt(int(text.size()));
    const FocusedText::UnderlineSpan span{start.center().x(), end.center().x(), end.bottom() - 3};
    const QImage before = screen();

    TargetUnderlineOverlay underline;
    CaretHUDOverlay hud;
    underline.show({span});
    hud.showWorking(QStringLiteral("Converting…"), end, QStringLiteral("range"), QRectF(window.frameGeometry()),
                    underline.lastPanelFrame());
    settle(700);
    EXPECT_TRUE(underline.panels().front()->testAttribute(Qt::WA_TranslucentBackground));
    const QImage drawn = screen();
    int blue = 0, total = 0;
    for (int x = int(span.minX) + 4; x < int(span.maxX) - 4; ++x) {
        const QColor c = drawn.pixelColor(x, int(span.bottom));
        ++total;
        blue += c.blue() > c.red() + 40 ? 1 : 0;
    }
    EXPECT_GT(blue, total * 3 / 4);
    const QRectF panel = *underline.lastPanelFrame();
    const QPoint below(int(panel.center().x()), int(panel.bottom()) + 1);
    EXPECT_EQ(drawn.pixel(below), before.pixel(below)) << "the panel's clear part lets the field show through";
    const QRectF capsule = hud.capsule()->frame();
    EXPECT_TRUE(darkCapsuleAt(drawn, QPoint(int(capsule.left()) + 5, int(capsule.center().y()))));
    const QPoint corner(int(capsule.left()), int(capsule.top()));
    EXPECT_EQ(drawn.pixel(corner), before.pixel(corner)) << "the capsule's corners are clear";
    saveScreenshot(QStringLiteral("overlay-with-compositor.png"));

    underline.hide();
    hud.hide();
    settle(200);
    compositor.terminate();
    compositor.waitForFinished(3000);
    waitUntil([] { return !Workspace::shared().compositingManagerRunning(); });
}

TEST_F(OverlayScreen, ClicksOnTheOverlaysReachTheFieldBeneath)
{
    const QString text = field.text();
    const QRectF like = caretAt(int(text.indexOf(QStringLiteral("like")))).united(
        caretAt(int(text.indexOf(QStringLiteral("like")) + 4)));
    const QRectF place = caretAt(int(text.indexOf(QStringLiteral("place")))).united(caretAt(int(text.size())));
    const QRectF end = caretAt(int(text.size()));
    TargetUnderlineOverlay underline;
    CaretHUDOverlay hud;
    underline.show({{place.left(), place.right(), end.bottom() - 3}});
    // A capsule lying over the word "like".
    hud.show(QStringLiteral("Sign in"), std::nullopt, QStringLiteral("none"), std::nullopt,
             QRectF(like.center().x() - 20, like.center().y() - 14, 40, 7));
    settle(300);
    ASSERT_TRUE(hud.capsule()->frame().contains(like.center()));

    UserKeyboard mouse;
    QCursor::setPos(hud.capsule()->frame().center().toPoint());
    settle(100);
    mouse.click(1);
    ASSERT_TRUE(waitUntil([&] { return field.cursorPosition() != text.size(); }))
        << "the click stayed in the capsule";
    const int inLike = field.cursorPosition();
    EXPECT_GE(inLike, text.indexOf(QStringLiteral("like")));
    EXPECT_LE(inLike, text.indexOf(QStringLiteral("like")) + 4);

    const QRectF panel = *underline.lastPanelFrame();
    QCursor::setPos(QPoint(int(panel.center().x()), int(panel.top()) + 2));
    settle(100);
    mouse.click(1);
    EXPECT_TRUE(waitUntil([&] { return field.cursorPosition() > text.indexOf(QStringLiteral("place")); }))
        << "the click stayed in the underline";
    EXPECT_TRUE(window.isActiveWindow() && field.hasFocus());
}

} // namespace
