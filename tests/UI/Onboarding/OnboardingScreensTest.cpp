/*
 * Opens the real onboarding window at each of its pages and checks that translated texts fit, that
 * layout comes to rest, and that light and dark appearances are taken up. The fixture pins a page
 * through the environment, closes any earlier window and builds a new one, then lets layouts
 * settle before anything is measured. The helpers above the fixture collect clipped texts, count
 * layout requests and join page shots into one sheet. Two tests also save such sheets as PNG files
 * under the build folder.
 */
#include "../AppearanceScope.h"
#include "../CutTexts.h"
#include "../UiFixture.h"
#include "ScriptedOpener.h"
#include "UI/Onboarding/OKKeycap.h"
#include "UI/Onboarding/OKPlainButton.h"
#include "UI/Onboarding/OKProminentButton.h"
#include "UI/Onboarding/OKRootView.h"
#include "UI/Onboarding/OnboardingKitController.h"
#include "UI/Onboarding/OnboardingWindowController.h"

#include <QDir>
#include <algorithm>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Lets every pending layout request run, nested ones included.
void settleLayouts()
{
    // Handling one request can post another, for example when a child's new size makes its parent
    // lay out again. Three rounds give such chains time to end, while a layout that never rests
    // can't hang the test.
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

// Every text of the window that does not fit where it is drawn: a label cut short or wrapped into less
// height than it needs, a button or keycap narrower than its title, anything running past the window's edges.
QStringList cutTexts(QWidget *window)
{
    QStringList cut = cutLabelsAndButtons(window);
    for (OKKeycap *cap : window->findChildren<OKKeycap *>()) {
        if (cap->isVisibleTo(window) && cap->width() < cap->sizeHint().width())
            cut << QStringLiteral("keycap \"%1\"").arg(cap->text());
    }
    // Nothing may run past the page's right edge or the window's bottom, where it would be clipped.
    auto *scroll = window->findChild<QScrollArea *>();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // The page widget may be taller than the scroll area, and the area's direct children, such
        // as its viewport, are its own frame parts. Neither is a text running past an edge.
        if (!w->isVisibleTo(window) || (scroll && (w == scroll->widget() || w->parentWidget() == scroll)))
            continue;
        // Widgets in the page are measured against the page, and just at the right edge, since a
        // long page can scroll down. All others are measured against the window, at the bottom
        // too.
        const bool inPage = scroll && scroll->widget() && scroll->widget()->isAncestorOf(w);
        QWidget *frame = inPage ? scroll->widget() : window;
        const QRect r(w->mapTo(frame, QPoint(0, 0)), w->size());
        if (r.right() > frame->width() || (!inPage && r.bottom() > frame->height()))
            cut << QStringLiteral("%1 past the edge").arg(QString::fromLatin1(w->metaObject()->className()));
    }
    return cut;
}

// The shots in a row on a grey sheet, 16 pixels apart and from the edges.
QPixmap sideBySide(const QList<QPixmap> &shots)
{
    // Starts with the left margin, and each shot adds its width and the gap after it: two shots
    // 360 wide give 16 + 376 + 376 = 768.
    int width = 16, height = 0;
    for (const QPixmap &shot : shots) {
        width += shot.width() + 16;
        height = qMax(height, shot.height());
    }
    QPixmap sheet(width, height + 32);
    sheet.fill(QColor(200, 200, 205));
    QPainter p(&sheet);
    int x = 16;
    for (const QPixmap &shot : shots) {
        p.drawPixmap(x, 16, shot);
        x += shot.width() + 16;
    }
    // Painting must end before the pixmap is returned, as the painter would otherwise still be
    // active on it.
    p.end();
    return sheet;
}

// Counts the layout requests delivered to a window's widgets.
class LayoutRequestCounter : public QObject
{
public:
    // A filter on the application sees events for all widgets, including children created after
    // this point, which a filter on the window alone would miss. QObject's destructor takes it out
    // again. The window must outlive the counter, which keeps a plain pointer to it.
    explicit LayoutRequestCounter(QWidget *window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == m_window || m_window->isAncestorOf(widget))
                ++count;
        }
        // False lets the event go on to its widget; the counter watches without stopping the
        // layout.
        return false;
    }

private:
    QWidget *m_window;
};

class OnboardingScreensTest : public ::testing::Test
{
protected:
    OnboardingScreensTest()
        : onboarding(*f.settings, *f.l10n, f.desktop)
    {
        // The permission must be missing, so that page 1 is shown in its waiting state.
        f.desktop.setTrusted(false);
    }
    // Closes the window and runs its deferred deletion while the fixture's members still exist.
    // The kit may be null when a test never opened a window.
    ~OnboardingScreensTest() override
    {
        qunsetenv("ORVANE_ONBOARDING_PAGE");
        if (onboarding.kit() && onboarding.kit()->window())
            onboarding.kit()->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The window built anew at the page, as the environment pins it.
    QWidget *open(int page)
    {
        // An open window would just be brought forward and keep its page, so it has to be closed
        // before the new pin can take effect.
        if (onboarding.kit() && onboarding.kit()->window())
            onboarding.kit()->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qputenv("ORVANE_ONBOARDING_PAGE", QByteArray::number(page));
        onboarding.show(false);
        QWidget *window = onboarding.kit()->window();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        settleLayouts();
        return window;
    }

    // Declared before the controller, which is constructed from its settings, texts and desktop
    // and must be destroyed first.
    UiFixture f;
    OnboardingWindowController onboarding;
};

} // namespace

TEST_F(OnboardingScreensTest, NoTextIsCutOnAnyPageInAnyLanguage)
{
    for (AppLanguage language : AppLanguage::allCases()) {
        f.l10n->apply(language.code());
        for (int page = 0; page < 4; ++page) {
            SCOPED_TRACE(QStringLiteral("%1 page %2").arg(language.code()).arg(page).toStdString());
            QWidget *window = open(page);
            // The window cannot be made smaller than it is: its size is its minimum.
            EXPECT_EQ(window->size(), window->minimumSize());
            const QStringList cut = cutTexts(window);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
            // Without a scroll bar, the page shows whole.
            EXPECT_TRUE(onboarding.kit()->pager()->pageFits());
        }
    }
}

TEST_F(OnboardingScreensTest, AnOpenWindowGoesQuietOnceLaidOutAndAfterEachChangeOfTexts)
{
    // Page 1 waits for the missing permission, as every start with the desktop's accessibility off does.
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        QWidget *window = open(page);
        // Lives for one round, so it is gone before the next open deletes this window.
        LayoutRequestCounter counter(window);
        settleLayouts();
        // The window has settled in open, so any request counted here would come from a layout
        // that keeps triggering itself.
        EXPECT_EQ(counter.count, 0);

        f.l10n->apply(QStringLiteral("de"));
        settleLayouts();
        // Proves that the change of language does reach the open window; without it the zero below
        // would say nothing.
        EXPECT_GT(counter.count, 0);
        counter.count = 0;
        settleLayouts();
        EXPECT_EQ(counter.count, 0);
        EXPECT_EQ(window->height(), qRound(onboarding.kit()->pager()->wantedHeight()));
        // Back to English, so that switching to German is a real change in the next round too.
        f.l10n->apply(QStringLiteral("en"));
    }
}

TEST_F(OnboardingScreensTest, ScreenshotsOfEveryPageInFourLanguagesLightAndDark)
{
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    // mkpath also succeeds when the folder is already there, so repeated runs pass.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
        // Set before the windows are opened, and kept for all languages of this round.
        AppearanceScope appearance(dark);
        for (const char *code : {"en", "de", "ja", "ru"}) {
            SCOPED_TRACE(testing::Message() << code << (dark ? " dark" : " light"));
            f.l10n->apply(QString::fromLatin1(code));
            QList<QPixmap> shots;
            for (int page = 0; page < 4; ++page) {
                QWidget *window = open(page);
                const QStringList cut = cutTexts(window);
                EXPECT_TRUE(cut.isEmpty()) << page << ": " << cut.join(QStringLiteral("; ")).toStdString();
                const QPixmap shot = window->grab();
                // The window takes the appearance: its background is dark in the dark one and light otherwise.
                const QColor corner = shot.toImage().pixelColor(4, shot.height() - 4);
                EXPECT_EQ(corner.lightness() < 128, dark) << page << ": " << corner.name().toStdString();
                shots << shot;
            }
            // One sheet of four pages for each language and appearance, eight files in all, such
            // as onboarding-de.png and onboarding-de-dark.png.
            const QString path = folder + QStringLiteral("/onboarding-%1%2.png").arg(QString::fromLatin1(code), dark ? QStringLiteral("-dark") : QString());
            EXPECT_TRUE(sideBySide(shots).save(path)) << path.toStdString();
        }
    }
}

TEST_F(OnboardingScreensTest, TheNoteWhereNothingOpenedFitsInEveryLanguage)
{
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    ScriptedOpener opener;
    for (const bool dark : {false, true}) {
        AppearanceScope appearance(dark);
        QList<QPixmap> shots;
        for (AppLanguage language : AppLanguage::allCases()) {
            SCOPED_TRACE(testing::Message() << language.code().toStdString() << (dark ? " dark" : " light"));
            f.l10n->apply(language.code());
            QWidget *window = open(1);
            // Clicks the first plain button found inside the page, not one in the footer. The note
            // appears in answer, so layouts must settle again before anything is measured.
            QTest::mouseClick(onboarding.kit()->pager()->page()->findChild<OKPlainButton *>(), Qt::LeftButton);
            settleLayouts();
            const QString where = L10n::string(language, QStringLiteral("onb.axWhere"));
            const QList<QLabel *> labels = window->findChildren<QLabel *>();
            // Looks for the note by its text in the current language, and it must be visible: a
            // label that exists but is hidden doesn't count.
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *label) {
                return label->text() == where && label->isVisibleTo(window);
            }));
            const QStringList cut = cutTexts(window);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
            EXPECT_TRUE(onboarding.kit()->pager()->pageFits());
            // The window has to grow with the note, which came after the first layout.
            EXPECT_EQ(window->height(), qRound(onboarding.kit()->pager()->wantedHeight()));
            const QStringList shown{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("ja"), QStringLiteral("ru")};
            // Every language is checked, but just these four go on the sheet, to keep it readable.
            if (shown.contains(language.code()))
                shots << window->grab();
        }
        const QString path = folder + QStringLiteral("/onboarding-permission-note%1.png").arg(dark ? QStringLiteral("-dark") : QString());
        EXPECT_TRUE(sideBySide(shots).save(path)) << path.toStdString();
    }
    // Closed and deleted here while `opener` still exists; the fixture's destructor runs after
    // this local is gone.
    onboarding.kit()->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
