/*
 * Runs the whole settings window through its controller: opening and closing, switching tabs,
 * language and palette changes, scrolling, keys and focus. The tests act through the router, the
 * controller or sent events, let pending layout work run, and then read widgets or compare grabbed
 * pictures. The helpers at the top measure what a person would see as wrong, namely texts cut or
 * drawn over one another, and return an empty result when there is nothing to report. A tab's
 * widgets live only until the next tab switch, so they are looked up again after one.
 */
#include "UiFixture.h"
#include "UI/Child.h"
#include "UI/Controls/MSDropdown.h"
#include "UI/Controls/PillButton.h"
#include "UI/Controls/PillField.h"
#include "UI/Settings/DictionaryTab.h"
#include "UI/Settings/GeneralTab.h"
#include "UI/Settings/PlaceholderTab.h"
#include "UI/Settings/SettingsSidebar.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/ShortcutRecorder.h"
#include "UI/Settings/OverlayScroller.h"
#include "UI/Settings/SidebarRow.h"
#include "UI/Settings/UsageBar.h"
#include "UI/Settings/UsageBarRow.h"
#include "UI/Settings/UsageTab.h"
#include "UI/Controls/Switch.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test its own services and a controller on top of them. The fixture is declared before
// the controller, so it is built first and destroyed last, and the controller never outlives the
// services it was given.
class SettingsWindowTest : public ::testing::Test
{
protected:
    SettingsWindowTest() : controller(f.services()) {}
    ~SettingsWindowTest() override
    {
        // There is no window if the test never opened one or has closed it already.
        if (controller.window())
            controller.window()->close();
        // The palette belongs to the application and not to the window, so a dark one would carry
        // over into the next test.
        QApplication::setPalette(QPalette());
    }

    UiFixture f;
    SettingsWindowController controller;
};

// Lets every pending layout request run, nested ones included.
void settle()
{
    // Laying out one widget can post a request for another. Three rounds let such a chain run a
    // few steps deep without looping for as long as new requests come.
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

QPalette darkPalette()
{
    // Each setColor without a group sets the role for active, inactive and disabled widgets alike.
    // The backgrounds are far below the middle lightness of 128 and the main texts far above it,
    // which is what the tests on dark colours compare against.
    QPalette p;
    p.setColor(QPalette::Window, QColor(30, 30, 32));
    p.setColor(QPalette::WindowText, QColor(235, 235, 240));
    p.setColor(QPalette::Base, QColor(40, 40, 43));
    p.setColor(QPalette::Text, QColor(235, 235, 240));
    p.setColor(QPalette::Button, QColor(45, 45, 48));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 145));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    return p;
}

// Every text the window shows that does not fit where it is drawn: a label cut or elided, a pill whose
// title is shortened, a button narrower than its title.
QStringList cutTexts(QWidget *root)
{
    QStringList cut;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        // A label that is hidden, empty or showing a picture has no text that could be cut.
        if (!label->isVisibleTo(root) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect room = label->contentsRect();
        const QFontMetrics metrics(label->font());
        bool fits;
        // A wrapped label is cut when it needs more height at its present width. heightForWidth
        // includes the margins, so it is held against the full height, whereas the plain text
        // below is measured without margins and compared with the contents rectangle. One pixel of
        // slack allows for rounding.
        if (label->wordWrap())
            fits = label->heightForWidth(label->width()) <= label->height() + 1;
        else {
            const QSize need = metrics.size(0, label->text()); // one line, or the lines it breaks itself
            fits = need.width() <= room.width() + 1 && need.height() <= room.height() + 1;
        }
        // The report gives the text, the size it has and what it needs: a height for a wrapped
        // label, a width for any other.
        if (!fits)
            cut << QStringLiteral("%1 (%2x%3, %4)").arg(label->text()).arg(label->width()).arg(label->height()).arg(label->wordWrap() ? label->heightForWidth(label->width()) : metrics.horizontalAdvance(label->text()));
    }
    // Nothing of a tab's content may run past the pane's right edge, where it would be clipped.
    for (auto *pane : root->findChildren<QScrollArea *>()) {
        // Positions are taken relative to the viewport, so scrolling up or down does not change
        // the right edge. The scroll area must already hold a widget here.
        QWidget *viewport = pane->viewport();
        for (QWidget *w : pane->widget()->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(root) || qobject_cast<QScrollBar *>(w))
                continue;
            const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
            // right() is the last column inside the widget. In a viewport 500 wide the last
            // visible column is 499, and a widget is reported from 502 on.
            if (r.right() > viewport->width() + 1)
                cut << QStringLiteral("%1 past the right edge (%2 > %3)").arg(QString::fromLatin1(w->metaObject()->className())).arg(r.right()).arg(viewport->width());
        }
    }
    for (PulldownPill *pill : root->findChildren<PulldownPill *>()) {
        // The pill shortens its own title, so its width tells nothing; the shown title differing
        // from the full one does.
        if (pill->isVisibleTo(root) && pill->shownTitle() != pill->title())
            cut << pill->title();
    }
    for (PillButton *button : root->findChildren<PillButton *>()) {
        if (button->isVisibleTo(root) && button->width() < button->sizeHint().width())
            cut << button->text();
    }
    return cut;
}

// Texts drawn over one another: two visible labels or buttons (neither inside the other) whose boxes meet.
QStringList overlappingTexts(QWidget *root)
{
    QList<QWidget *> texts;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // Widgets without width draw nothing and would only add pairs to compare.
        if (!w->isVisibleTo(root) || w->width() <= 0)
            continue;
        const auto *label = qobject_cast<QLabel *>(w);
        if ((label && !label->text().isEmpty()) || qobject_cast<QAbstractButton *>(w))
            texts << w;
    }
    // What the pane scrolls out of sight is not drawn over anything.
    const auto shownPart = [root](QWidget *w) {
        // Cuts the widget's box down by the box of each parent up to the root. A label at y = 700
        // in a pane that ends at 480 is left with an empty box and so meets nothing.
        QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
        for (QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
            r &= QRect(p->mapTo(root, QPoint(0, 0)), p->size());
        return r;
    };
    QStringList overlaps;
    for (int i = 0; i < texts.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a widget with itself.
        for (int j = i + 1; j < texts.size(); ++j) {
            QWidget *a = texts[i], *b = texts[j];
            // A label inside a button, such as a row's title, is meant to lie over it.
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect both = shownPart(a) & shownPart(b);
            // Boxes that touch or share a single line of pixels do not count; the common part must
            // be at least two pixels wide and two high.
            if (both.width() > 1 && both.height() > 1) {
                const auto name = [](QWidget *w) {
                    const auto *l = qobject_cast<QLabel *>(w);
                    return l ? l->text() : QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->accessibleName();
                };
                overlaps << QStringLiteral("%1 over %2").arg(name(a), name(b));
            }
        }
    }
    return overlaps;
}

// What a screenshot shows wrong: texts cut or drawn over one another.
std::string visibleFaults(QWidget *window)
{
    // Both lists go into one text, so a failed comparison with "" prints what is wrong and where.
    return (cutTexts(window) + overlappingTexts(window)).join(QStringLiteral(" | ")).toStdString();
}

// A usage tab that has loaded figures at once, for the window to show (no keyring, no network).
void showUsageFigures(SettingsTabFactory &factory)
{
    // Replaces the maker of the usage tab in this factory, so it has to run before that tab is
    // first built.
    factory.set(SettingsTab::usage, [](const SettingsServices &s, QWidget *parent) -> QWidget * {
        // The coroutine waits for nothing and returns the same figures each time. The month stands
        // exactly at its request limit, 1000 of 1000, while the day is below its own, so one
        // picture shows both cases.
        UsageTab::Source source{[] { return true; }, []() -> QCoro::Task<ConvertUsage::Fetched> {
                                    ConvertUsage usage;
                                    usage.tier = QStringLiteral("pro");
                                    usage.daily = {38, 50, 90'000, 200'000, 1766170800.0};
                                    usage.monthly = {1000, 1000, 3'900'000, 4'000'000, 1767225600.0};
                                    co_return ConvertUsage::Fetched{usage, ConvertUsage::Failure::none, {}};
                                }};
        return child<UsageTab>(parent, std::move(source), s.router, s.l10n, s.account);
    });
}

// How many pixels in the part of the image are near white, and how many near black.
std::pair<int, int> whiteAndBlack(const QImage &image, const QRect &part)
{
    // The part is counted in image pixels. Callers pass a widget's geometry, which matches as long
    // as the grab has one image pixel for each widget pixel, and it must lie inside the image.
    int white = 0, black = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // White needs all three channels above 230, while black goes by the grey value. A
            // strong blue such as (10, 132, 255) has a grey value of 109 and is counted as
            // neither, so only the text on it is.
            if (c.red() > 230 && c.green() > 230 && c.blue() > 230)
                ++white;
            if (qGray(c.rgb()) < 60)
                ++black;
        }
    }
    return {white, black};
}

} // namespace

TEST_F(SettingsWindowTest, OpensOnTheLastTabAndReusesAnOpenWindow)
{
    controller.show();
    QWidget *window = controller.window();
    ASSERT_TRUE(window);
    settle();
    EXPECT_EQ(window->size(), QSize(760, 520));
    EXPECT_EQ(window->minimumSize(), QSize(720, 480));
    EXPECT_EQ(f.router->selectedTab(), SettingsTab::general);
    EXPECT_TRUE(qobject_cast<GeneralTab *>(controller.view()->tabContent()->findChild<GeneralTab *>()));

    // Picking a row switches the content; the window can be closed and comes back on that tab.
    QTest::mouseClick(controller.view()->sidebar()->rows().at(SettingsTab::usage), Qt::LeftButton);
    EXPECT_EQ(f.router->selectedTab(), SettingsTab::usage);
    // The old tab is already gone when the click returns, without any events being run in between.
    EXPECT_FALSE(controller.view()->tabContent()->findChild<GeneralTab *>());
    EXPECT_EQ(controller.view()->headerTitle()->text(), f.l10n->string(QStringLiteral("tab.usage")));
    window->close();
    // Closing gives up the window, so the pointer taken above must not be used from here on.
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    ASSERT_TRUE(controller.window());
    EXPECT_EQ(controller.window()->size(), QSize(760, 520));
    // The chosen tab is kept in the router, which belongs to the fixture and outlives the window.
    EXPECT_EQ(f.router->selectedTab(), SettingsTab::usage);

    // Showing a tab on an open window switches it in place.
    QWidget *open = controller.window();
    controller.show(SettingsTab::account);
    // The same pointer shows that the open window was reused and not replaced by another one.
    EXPECT_EQ(controller.window(), open);
    EXPECT_EQ(f.router->selectedTab(), SettingsTab::account);
    EXPECT_TRUE(controller.view()->sidebar()->rows().at(SettingsTab::account)->isSelected());
    EXPECT_FALSE(controller.view()->sidebar()->rows().at(SettingsTab::usage)->isSelected());
}

TEST_F(SettingsWindowTest, ATabWithoutAMakerShowsAPlaceholder)
{
    SettingsTabFactory factory;
    QWidget parent;
    // An empty factory knows no makers and falls back to the placeholder; the standard one has a
    // maker for the dictionary. Both tabs become children of the local widget, which deletes them.
    EXPECT_TRUE(qobject_cast<PlaceholderTab *>(factory.make(SettingsTab::usage, f.services(), &parent)));
    EXPECT_TRUE(qobject_cast<DictionaryTab *>(SettingsTabFactory::standard().make(SettingsTab::dictionary, f.services(), &parent)));
}

TEST_F(SettingsWindowTest, LanguageChangeRetitlesInPlaceAndOnlyATabSwitchRebuilds)
{
    controller.show(SettingsTab::dictionary);
    // Keyboard focus needs an active window, so without this wait the focus check below could fail
    // for reasons outside the code.
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    auto *dictionary = controller.view()->tabContent()->findChild<DictionaryTab *>();
    ASSERT_TRUE(dictionary);
    dictionary->termInput()->setFocus();
    QTest::keyClicks(dictionary->termInput(), QStringLiteral("half"));
    // A changed setting and a changed language both come while a term is half typed. A rebuilt tab
    // would lose the text, the focus and the pointer compared below.
    f.settings->setSoundEnabled(true);
    f.l10n->apply(QStringLiteral("de"));
    EXPECT_EQ(controller.view()->tabContent()->findChild<DictionaryTab *>(), dictionary);
    EXPECT_EQ(dictionary->termInput()->text(), QStringLiteral("half"));
    EXPECT_TRUE(dictionary->termInput()->hasFocus());
    EXPECT_EQ(controller.view()->headerTitle()->text(), L10n::string(AppLanguage::de, QStringLiteral("tab.dictionary")));
    EXPECT_EQ(controller.view()->sidebar()->titleLabel()->text(), L10n::string(AppLanguage::de, QStringLiteral("settings.title")));
    // The rows are compared with the title in the current language, so a row that missed the
    // change shows up.
    for (SidebarRow *row : controller.view()->sidebar()->rows())
        EXPECT_EQ(row->titleLabel()->text(), row->tab().title(*f.l10n));

    QTest::mouseClick(controller.view()->sidebar()->rows().at(SettingsTab::general), Qt::LeftButton);
    EXPECT_FALSE(controller.view()->tabContent()->findChild<DictionaryTab *>());
}

TEST_F(SettingsWindowTest, NoTextIsCutAtTheMinimumSizeInAnyLanguage)
{
    // The maker is replaced before the window opens, and the dictionary gets entries so that its
    // lists have rows to measure.
    showUsageFigures(controller.factory());
    f.vocabulary->setTerms({QStringLiteral("Velloq"), QStringLiteral("Hunspell")});
    f.vocabulary->setReplacements({Replacement{QUuid::createUuid(), QStringLiteral("omw"), QStringLiteral("on my way"), true}});
    controller.show();
    // This is the minimum size that the first test checks for the window, and so the narrowest
    // room the texts can get.
    controller.window()->resize(720, 480);
    for (AppLanguage language : AppLanguage::allCases()) {
        // The window stays open through all the languages, so titles changed in place are measured
        // as well as those of newly built tabs.
        f.l10n->apply(language.code());
        for (SettingsTab tab : SettingsTab::allCases()) {
            f.router->setSelectedTab(tab);
            // The recorders' longest states: recording, and a refusal under the field.
            if (auto *general = controller.view()->findChild<GeneralTab *>()) {
                general->lineRecorder()->start();
                // A key without modifiers is refused while recording goes on, which puts the
                // prompt and the refusal on show together. The recorder can be left like this
                // because the next tab switch removes the tab.
                general->lineRecorder()->handle(0, 0);
                general->runRecorder()->setUnavailable(true);
            }
            if (auto *usage = controller.view()->findChild<UsageTab *>()) {
                // The figures arrive through a coroutine. Without the wait the texts of the
                // loading state would be measured instead.
                EXPECT_TRUE(QTest::qWaitFor([usage] { return usage->view() == UsageTab::View::figures; }, 2000));
            }
            settle();
            EXPECT_EQ(cutTexts(controller.window()).join(QStringLiteral(" | ")).toStdString(), "")
                << language.code().toStdString() << " " << tab.rawValue().toStdString();
        }
    }
}

// Every tab in four languages, light and dark, for a person to look at; each picture fails the test when it
// shows a text cut or drawn over another.
TEST_F(SettingsWindowTest, Screenshots)
{
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    f.vocabulary->setTerms({QStringLiteral("Velloq"), QStringLiteral("Kubernetes")});
    f.vocabulary->setReplacements({Replacement{QUuid::createUuid(), QStringLiteral("omw"), QStringLiteral("on my way"), true},
                                   Replacement{QUuid::createUuid(), QStringLiteral("btw"), QStringLiteral("by the way"), false}});
    showUsageFigures(controller.factory());
    for (bool dark : {false, true}) {
        // The palette and the language are set before the window is shown, so each round begins
        // with a new window in its final look.
        QApplication::setPalette(dark ? darkPalette() : QPalette());
        for (const char *code : {"en", "de", "ja", "ru"}) {
            f.l10n->apply(QString::fromLatin1(code));
            controller.show();
            // Settles before it grabs, so a caller can change the state and shoot at once. Both
            // checks are EXPECTs, so one bad picture does not keep the others from being made.
            const auto shoot = [&](const QString &state) {
                settle();
                const QString name = QStringLiteral("%1/settings-%2-%3-%4.png")
                                         .arg(folder, state, QString::fromLatin1(code),
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"));
                EXPECT_TRUE(controller.window()->grab().save(name)) << name.toStdString();
                EXPECT_EQ(visibleFaults(controller.window()), "") << name.toStdString();
            };
            for (SettingsTab tab : SettingsTab::allCases()) {
                f.router->setSelectedTab(tab);
                if (tab == SettingsTab::usage) {
                    auto *usage = controller.view()->findChild<UsageTab *>();
                    ASSERT_TRUE(usage);
                    EXPECT_TRUE(QTest::qWaitFor([usage] { return usage->view() == UsageTab::View::figures; }, 2000));
                    settle();
                    // Each geometry is relative to the bar's own parent, so equal ones mean the
                    // same offset and size even though the rows lie one below the other.
                    EXPECT_EQ(usage->dayRow()->bar()->geometry(), usage->monthRow()->bar()->geometry()) << code << ": the two bars line up";
                }
                shoot(tab.rawValue());
            }
            // The general tab's lower half, and a trigger being recorded after a bare key was refused.
            f.router->setSelectedTab(SettingsTab::general);
            // The scroll range is known only after the layout has run; an earlier maximum would
            // scroll short of the end.
            settle();
            QScrollBar *bar = controller.view()->pane()->verticalScrollBar();
            bar->setValue(bar->maximum());
            shoot(QStringLiteral("general-lower"));
            bar->setValue(0);
            // Scrolling brought out the knob. Moving the clock past its delay hides it again
            // before the next picture.
            f.clock.advance(OverlayScroller::hideAfterMs);
            auto *general = controller.view()->findChild<GeneralTab *>();
            general->lineRecorder()->start();
            general->lineRecorder()->handle(0, 0);
            shoot(QStringLiteral("general-recording"));
            // Closing makes the next show build a new window, so neither the recording nor the
            // scroll position is carried over.
            controller.window()->close();
        }
    }
}

TEST_F(SettingsWindowTest, ADarkPaletteWhileTheWindowIsOpenRecoloursItsTexts)
{
    controller.show(SettingsTab::general);
    settle();
    // Lightness runs from 0 to 255. Comparing with the middle tells dark text from light without
    // fixing the exact colours.
    const auto lightness = [](QLabel *label) { return label->palette().color(QPalette::WindowText).lightness(); };
    QLabel *subtitle = controller.view()->headerSubtitle();
    QLabel *sidebarTitle = controller.view()->sidebar()->titleLabel();
    QLabel *rowTitle = controller.view()->sidebar()->rows().at(SettingsTab::usage)->titleLabel();
    // The test starts from a light palette, and without these two checks the later ones could pass
    // with nothing changed.
    EXPECT_LT(lightness(subtitle), 128);
    EXPECT_LT(lightness(rowTitle), 128);
    QApplication::setPalette(darkPalette());
    settle();
    EXPECT_GT(lightness(subtitle), 128);
    EXPECT_GT(lightness(sidebarTitle), 128);
    EXPECT_GT(lightness(rowTitle), 128);
    auto *general = controller.view()->findChild<GeneralTab *>();
    // The labels of the open tab are checked one by one, because one with a colour fixed at its
    // creation would stay dark on the dark page.
    for (QLabel *label : general->findChildren<QLabel *>()) {
        if (label->isVisibleTo(general) && !label->text().isEmpty()) {
            EXPECT_GT(lightness(label), 128) << label->text().toStdString();
        }
    }
}

TEST_F(SettingsWindowTest, TheSelectedRowReadsWhiteOnBlueAndTheWholeSidebarIsTinted)
{
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QPalette());
        controller.show(SettingsTab::privacy);
        settle();
        SettingsSidebar *sidebar = controller.view()->sidebar();
        SidebarRow *selected = sidebar->rows().at(SettingsTab::privacy);
        const QImage row = selected->grab().toImage();
        // The title's geometry is relative to its parent, so it fits the row's picture only while
        // the label is a direct child of the row.
        const auto [white, black] = whiteAndBlack(row, selected->titleLabel()->geometry());
        EXPECT_GT(white, 10) << "dark " << dark;
        // Not one near-black pixel is allowed, which catches a selected row that keeps the
        // ordinary dark text in the light palette.
        EXPECT_EQ(black, 0) << "dark " << dark;

        // The tint runs from the title strip to the foot of the sidebar, under the rows and the footer.
        const QImage column = sidebar->grab().toImage();
        // Column 3 is close to the left edge, beside the texts. The comparison is exact, so the
        // tint has to be one flat colour from top to bottom.
        const QColor tint = column.pixelColor(3, 3);
        for (int y : {sidebar->height() / 2, sidebar->height() * 3 / 4, sidebar->height() - 3})
            EXPECT_EQ(column.pixelColor(3, y), tint) << "dark " << dark << " y " << y;
        const QImage pane = controller.view()->pane()->viewport()->grab().toImage();
        EXPECT_NE(pane.pixelColor(3, pane.height() - 3), tint) << "the sidebar stands apart from the pane";
        controller.window()->close();
    }
}

TEST_F(SettingsWindowTest, TheScrollerLiesOverTheContentAndShowsOnlyWhileItMoves)
{
    controller.show(SettingsTab::general);
    // The window is first made tall enough that nothing scrolls, which gives the content width
    // without a scroller to compare with.
    controller.window()->resize(760, 1600);
    settle();
    ASSERT_EQ(controller.view()->pane()->verticalScrollBar()->maximum(), 0) << "everything fits";
    const int roomy = controller.view()->tabContent()->width();
    controller.window()->resize(760, 480);
    settle();
    QScrollBar *bar = controller.view()->pane()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the general tab is taller than the window";
    EXPECT_EQ(controller.view()->tabContent()->width(), roomy) << "the scroller takes no width";
    // The ordinary scroll bar stays hidden but still holds the scroll position; the overlay is
    // what gets drawn.
    EXPECT_FALSE(bar->isVisible());

    OverlayScroller *scroller = controller.view()->scroller();
    const QImage idle = scroller->grab().toImage();
    EXPECT_FALSE(scroller->knobShown());
    // Setting the value is enough to bring out the knob at once, with no mouse involved and no
    // events to run first.
    bar->setValue(bar->maximum() / 2);
    EXPECT_TRUE(scroller->knobShown());
    EXPECT_NE(scroller->grab().toImage(), idle) << "the knob is drawn while the content moves";
    f.clock.advance(OverlayScroller::hideAfterMs);
    EXPECT_FALSE(scroller->knobShown());
    EXPECT_EQ(scroller->grab().toImage(), idle);

    // Dragging the knob scrolls the content.
    bar->setValue(0);
    // The knob's place is read after the return to the top, because it moves with the value. The
    // drag then has room to go down 60 pixels.
    const QPoint knob = scroller->knobRect().center();
    QTest::mousePress(scroller, Qt::LeftButton, {}, knob);
    QTest::mouseMove(scroller, knob + QPoint(0, 60));
    QTest::mouseRelease(scroller, Qt::LeftButton, {}, knob + QPoint(0, 60));
    // How far the content moves depends on its height, so only the direction is checked.
    EXPECT_GT(bar->value(), 0);
}

TEST_F(SettingsWindowTest, EscAndCtrlWCloseTheWindowAndEscFirstEndsARecording)
{
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        controller.show(SettingsTab::privacy);
        // Each key gets a newly opened window, which has to be active before its shortcuts can
        // work.
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
        QTest::keySequence(controller.window(), key);
        // Lets the close be carried out if it was only posted, so that the null check sees the
        // result.
        QApplication::processEvents();
        EXPECT_EQ(controller.window(), nullptr) << key.toString().toStdString();
    }

    controller.show(SettingsTab::general);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    ShortcutRecorder *recorder = controller.view()->findChild<GeneralTab *>()->runRecorder();
    QTest::mouseClick(recorder, Qt::LeftButton);
    ASSERT_TRUE(recorder->isRecording());
    // The key goes to the recorder itself. While recording it keeps Esc for itself, and once idle
    // it lets the next one through to the window.
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(controller.window()) << "the first Esc only ends the recording";
    QTest::keyClick(recorder, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(controller.window(), nullptr);
}

TEST_F(SettingsWindowTest, FocusRingsShowForTheKeyboardFocusOnly)
{
    controller.show(SettingsTab::general);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    settle();
    auto *general = controller.view()->findChild<GeneralTab *>();
    // One of each kind of control that draws its own ring: a switch, a dropdown, a recorder and a
    // sidebar row.
    const QList<QWidget *> controls{general->hudSwitch(), general->targetDropdown(), general->runRecorder(),
                                    controller.view()->sidebar()->rows().at(SettingsTab::dictionary)};
    for (QWidget *control : controls) {
        const char *name = control->metaObject()->className();
        // Moves the focus off the control, so that the reference picture is taken without it.
        controller.view()->headerTitle()->setFocus();
        const QImage unfocused = control->grab().toImage();
        control->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(control->grab().toImage(), unfocused) << name << ": a click shows no ring";
        // Setting the focus on a widget that already has it sends no focus event, so the new
        // reason would not be seen without clearing it first.
        control->clearFocus();
        control->setFocus(Qt::TabFocusReason);
        EXPECT_NE(control->grab().toImage(), unfocused) << name << ": the keyboard focus shows one";
        // A click on the control that has the keyboard focus puts the ring away.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), control->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control, &press);
        // The press alone can start a recording or open the menu. Both are ended here, because
        // either could change the picture compared below.
        if (auto *recorder = qobject_cast<ShortcutRecorder *>(control))
            recorder->stop();
        if (auto *dropdown = qobject_cast<MSDropdown *>(control); dropdown && dropdown->menu())
            dropdown->menu()->close();
        // Letting go outside the control keeps the press from counting as a click, which would
        // flip the switch or leave the tab.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-5, -5), control->mapToGlobal(QPointF(-5, -5)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(control, &release);
        control->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(control->grab().toImage(), unfocused) << name << ": after a click";
    }
}

TEST_F(SettingsWindowTest, TheRecorderKeepsItsSizeAndItsMessageMovesNothing)
{
    controller.show(SettingsTab::general);
    for (AppLanguage language : AppLanguage::allCases()) {
        f.l10n->apply(language.code());
        settle();
        auto *general = controller.view()->findChild<GeneralTab *>();
        ShortcutRecorder *recorder = general->runRecorder();
        const std::string code = language.code().toStdString();
        const QRect idle = recorder->geometry();
        // Positions are mapped to the tab, since the controls sit in different parents and their
        // own coordinates would not show that a row has moved.
        const QPoint lineRow = general->lineRecorder()->mapTo(general, QPoint(0, 0));
        const QPoint target = general->targetDropdown()->mapTo(general, QPoint(0, 0));
        EXPECT_GE(idle.width(), 150) << code;

        recorder->start();
        recorder->handle(0, 0); // a bare key: refused, with the message under the field
        settle();
        ASSERT_TRUE(recorder->messageLabel()->isVisible()) << code;
        EXPECT_EQ(recorder->geometry(), idle) << code << ": recording changes the field's size";
        QLabel *prompt = recorder->recordingLabel();
        // The prompt shows whole, in the field, on at most two lines broken between words.
        const QRegularExpression space(QStringLiteral("\\s"));
        // The recorder may break the prompt with a new line where the string has a space, so white
        // space is left out of the comparison.
        EXPECT_EQ(QString(prompt->text()).remove(space), f.l10n->string(QStringLiteral("shortcut.recording")).remove(space)) << code;
        const QStringList lines = prompt->text().split(QLatin1Char('\n'));
        const QFontMetrics metrics(prompt->font());
        EXPECT_LE(lines.size(), 2) << code;
        // The lines together must fit into the field's height and each one into the prompt's
        // width, and the font may not shrink below 10 pixels to get there.
        EXPECT_LE(lines.size() * metrics.height(), recorder->height()) << code;
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), prompt->width()) << code << ": " << line.toStdString();
        EXPECT_GE(prompt->font().pixelSize(), 10) << code;
        EXPECT_EQ(general->lineRecorder()->mapTo(general, QPoint(0, 0)), lineRow) << code << ": the rows moved";
        EXPECT_EQ(general->targetDropdown()->mapTo(general, QPoint(0, 0)), target) << code;
        // The message hangs over the page, not inside the field.
        const QPoint message = recorder->messageLabel()->mapToGlobal(QPoint(0, 0));
        // Both points are taken in screen coordinates, so the comparison holds whichever widget is
        // the parent of the message.
        EXPECT_GE(message.y(), recorder->mapToGlobal(QPoint(0, recorder->height())).y()) << code << ": under the field";
        EXPECT_EQ(overlappingTexts(controller.window()).join(QStringLiteral(" | ")).toStdString(), "") << code;
        // Back to idle, because the same tab stays open for the next language and its resting
        // geometry is measured again.
        recorder->stop();
    }
}

TEST_F(SettingsWindowTest, AStockButtonKeepsTheStylesRingToTheKeyboardFocus)
{
    controller.show(SettingsTab::usage);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    settle();
    QPushButton *signIn = controller.view()->findChild<UsageTab *>()->signInButton();
    const QImage unfocused = signIn->grab().toImage();
    // Goes through the tab order with real key presses, sent to whichever widget has the focus, so
    // the button gets the focus for the keyboard's reason. The limit of 30 stops the loop if the
    // button is never reached.
    for (int i = 0; i < 30 && !signIn->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : controller.window(), Qt::Key_Tab);
    ASSERT_TRUE(signIn->hasFocus()) << "Tab reaches the button";
    EXPECT_NE(signIn->grab().toImage(), unfocused) << "the keyboard focus shows the style's ring";
    // Pressed with the mouse (and let go beside it, so the tab stays): the ring goes.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), signIn->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(signIn, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-5, -5), signIn->mapToGlobal(QPointF(-5, -5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(signIn, &release);
    // The button must still have the focus, or a missing ring would prove only that the focus had
    // gone elsewhere.
    ASSERT_TRUE(signIn->hasFocus());
    EXPECT_EQ(signIn->grab().toImage(), unfocused);
}
