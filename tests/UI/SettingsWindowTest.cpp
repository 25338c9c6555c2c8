#include "UiFixture.h"
#include "UI/MSDropdown.h"
#include "UI/PillButton.h"
#include "UI/PillField.h"
#include "UI/Settings/DictionaryTab.h"
#include "UI/Settings/GeneralTab.h"
#include "UI/Settings/PlaceholderTab.h"
#include "UI/Settings/SettingsSidebar.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/ShortcutRecorder.h"
#include "UI/Settings/SidebarRow.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SettingsWindowTest : public ::testing::Test
{
protected:
    SettingsWindowTest() : controller(f.services()) {}
    ~SettingsWindowTest() override
    {
        if (controller.window())
            controller.window()->close();
        QApplication::setPalette(QPalette());
    }

    UiFixture f;
    SettingsWindowController controller;
};

// Lets every pending layout request run, nested ones included.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

QPalette darkPalette()
{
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
        if (!label->isVisibleTo(root) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect room = label->contentsRect();
        const QFontMetrics metrics(label->font());
        bool fits;
        if (label->wordWrap())
            fits = label->heightForWidth(label->width()) <= label->height() + 1;
        else
            fits = metrics.horizontalAdvance(label->text()) <= room.width() + 1 && metrics.height() <= room.height() + 1;
        if (!fits)
            cut << QStringLiteral("%1 (%2x%3, %4)").arg(label->text()).arg(label->width()).arg(label->height()).arg(label->wordWrap() ? label->heightForWidth(label->width()) : metrics.horizontalAdvance(label->text()));
    }
    // Nothing of a tab's content may run past the pane's right edge, where it would be clipped.
    for (auto *pane : root->findChildren<QScrollArea *>()) {
        QWidget *viewport = pane->viewport();
        for (QWidget *w : pane->widget()->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(root) || qobject_cast<QScrollBar *>(w))
                continue;
            const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
            if (r.right() > viewport->width() + 1)
                cut << QStringLiteral("%1 past the right edge (%2 > %3)").arg(QString::fromLatin1(w->metaObject()->className())).arg(r.right()).arg(viewport->width());
        }
    }
    for (PulldownPill *pill : root->findChildren<PulldownPill *>()) {
        if (pill->isVisibleTo(root) && pill->shownTitle() != pill->title())
            cut << pill->title();
    }
    for (PillButton *button : root->findChildren<PillButton *>()) {
        if (button->isVisibleTo(root) && button->width() < button->sizeHint().width())
            cut << button->text();
    }
    return cut;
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
    EXPECT_FALSE(controller.view()->tabContent()->findChild<GeneralTab *>());
    EXPECT_EQ(controller.view()->headerTitle()->text(), f.l10n->string(QStringLiteral("tab.usage")));
    window->close();
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    ASSERT_TRUE(controller.window());
    EXPECT_EQ(controller.window()->size(), QSize(760, 520));
    EXPECT_EQ(f.router->selectedTab(), SettingsTab::usage);

    // Showing a tab on an open window switches it in place.
    QWidget *open = controller.window();
    controller.show(SettingsTab::account);
    EXPECT_EQ(controller.window(), open);
    EXPECT_EQ(f.router->selectedTab(), SettingsTab::account);
    EXPECT_TRUE(controller.view()->sidebar()->rows().at(SettingsTab::account)->isSelected());
    EXPECT_FALSE(controller.view()->sidebar()->rows().at(SettingsTab::usage)->isSelected());
}

TEST_F(SettingsWindowTest, ATabWithoutAMakerShowsAPlaceholder)
{
    SettingsTabFactory factory;
    QWidget parent;
    EXPECT_TRUE(qobject_cast<PlaceholderTab *>(factory.make(SettingsTab::usage, f.services(), &parent)));
    EXPECT_TRUE(qobject_cast<DictionaryTab *>(SettingsTabFactory::standard().make(SettingsTab::dictionary, f.services(), &parent)));
}

TEST_F(SettingsWindowTest, LanguageChangeRetitlesInPlaceAndOnlyATabSwitchRebuilds)
{
    controller.show(SettingsTab::dictionary);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    auto *dictionary = controller.view()->tabContent()->findChild<DictionaryTab *>();
    ASSERT_TRUE(dictionary);
    dictionary->termInput()->setFocus();
    QTest::keyClicks(dictionary->termInput(), QStringLiteral("half"));
    f.settings->setSoundEnabled(true);
    f.l10n->apply(QStringLiteral("de"));
    EXPECT_EQ(controller.view()->tabContent()->findChild<DictionaryTab *>(), dictionary);
    EXPECT_EQ(dictionary->termInput()->text(), QStringLiteral("half"));
    EXPECT_TRUE(dictionary->termInput()->hasFocus());
    EXPECT_EQ(controller.view()->headerTitle()->text(), L10n::string(AppLanguage::de, QStringLiteral("tab.dictionary")));
    EXPECT_EQ(controller.view()->sidebar()->titleLabel()->text(), L10n::string(AppLanguage::de, QStringLiteral("settings.title")));
    for (SidebarRow *row : controller.view()->sidebar()->rows())
        EXPECT_EQ(row->titleLabel()->text(), row->tab().title(*f.l10n));

    QTest::mouseClick(controller.view()->sidebar()->rows().at(SettingsTab::general), Qt::LeftButton);
    EXPECT_FALSE(controller.view()->tabContent()->findChild<DictionaryTab *>());
}

TEST_F(SettingsWindowTest, NoTextIsCutAtTheMinimumSizeInAnyLanguage)
{
    f.vocabulary->setTerms({QStringLiteral("Velloq"), QStringLiteral("Hunspell")});
    f.vocabulary->setReplacements({Replacement{QUuid::createUuid(), QStringLiteral("omw"), QStringLiteral("on my way"), true}});
    controller.show();
    controller.window()->resize(720, 480);
    for (AppLanguage language : AppLanguage::allCases()) {
        f.l10n->apply(language.code());
        for (SettingsTab tab : SettingsTab::allCases()) {
            f.router->setSelectedTab(tab);
            // The recorders' longest states: recording, and a refusal under the field.
            if (auto *general = controller.view()->findChild<GeneralTab *>()) {
                general->lineRecorder()->start();
                general->lineRecorder()->handle(0, 0);
                general->runRecorder()->setUnavailable(true);
            }
            settle();
            EXPECT_EQ(cutTexts(controller.window()).join(QStringLiteral(" | ")).toStdString(), "")
                << language.code().toStdString() << " " << tab.rawValue().toStdString();
        }
    }
}

TEST_F(SettingsWindowTest, Screenshots)
{
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    f.vocabulary->setTerms({QStringLiteral("Velloq"), QStringLiteral("Kubernetes")});
    f.vocabulary->setReplacements({Replacement{QUuid::createUuid(), QStringLiteral("omw"), QStringLiteral("on my way"), true},
                                   Replacement{QUuid::createUuid(), QStringLiteral("btw"), QStringLiteral("by the way"), false}});
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QPalette());
        for (const char *code : {"en", "de", "ja"}) {
            f.l10n->apply(QString::fromLatin1(code));
            controller.show();
            for (SettingsTab tab : SettingsTab::allCases()) {
                f.router->setSelectedTab(tab);
                settle();
                const QString name = QStringLiteral("%1/settings-%2-%3-%4.png")
                                         .arg(folder, tab.rawValue(), QString::fromLatin1(code),
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"));
                EXPECT_TRUE(controller.window()->grab().save(name)) << name.toStdString();
            }
            // The general tab while a trigger is recorded and a bare key was refused.
            f.router->setSelectedTab(SettingsTab::general);
            auto *general = controller.view()->findChild<GeneralTab *>();
            general->lineRecorder()->start();
            general->lineRecorder()->handle(0, 0);
            settle();
            const QString name = QStringLiteral("%1/settings-general-recording-%2-%3.png")
                                     .arg(folder, QString::fromLatin1(code), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(controller.window()->grab().save(name));
            controller.window()->close();
        }
    }
}

TEST_F(SettingsWindowTest, ADarkPaletteWhileTheWindowIsOpenRecoloursItsTexts)
{
    controller.show(SettingsTab::general);
    settle();
    const auto lightness = [](QLabel *label) { return label->palette().color(QPalette::WindowText).lightness(); };
    QLabel *subtitle = controller.view()->headerSubtitle();
    QLabel *sidebarTitle = controller.view()->sidebar()->titleLabel();
    QLabel *rowTitle = controller.view()->sidebar()->rows().at(SettingsTab::usage)->titleLabel();
    EXPECT_LT(lightness(subtitle), 128);
    EXPECT_LT(lightness(rowTitle), 128);
    QApplication::setPalette(darkPalette());
    settle();
    EXPECT_GT(lightness(subtitle), 128);
    EXPECT_GT(lightness(sidebarTitle), 128);
    EXPECT_GT(lightness(rowTitle), 128);
    auto *general = controller.view()->findChild<GeneralTab *>();
    for (QLabel *label : general->findChildren<QLabel *>()) {
        if (label->isVisibleTo(general) && !label->text().isEmpty()) {
            EXPECT_GT(lightness(label), 128) << label->text().toStdString();
        }
    }
}
