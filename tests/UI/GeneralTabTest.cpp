#include "UiFixture.h"
#include "UI/Controls/MSDropdown.h"
#include "UI/Settings/GeneralTab.h"
#include "UI/Settings/KeyComboChips.h"
#include "UI/Settings/ShortcutRecorder.h"
#include "UI/Controls/Switch.h"
#include "Platform/Workspace.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kShift = 0x20000, kControl = 0x40000, kOption = 0x80000;

class GeneralTabTest : public ::testing::Test
{
protected:
    void SetUp() override { build(); }

    void build()
    {
        tab = std::make_unique<GeneralTab>(*f.settings, *f.l10n, *f.tracker, f.tap);
        tab->resize(500, 700);
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    }

    void restart()
    {
        tab.reset();
        f.restart();
        build();
    }

    // Picks the option with this value from the drop-down's menu, as a click on it would.
    static void pick(MSDropdown *dropdown, const QString &value)
    {
        QTest::mouseClick(dropdown, Qt::LeftButton);
        ASSERT_TRUE(dropdown->menu());
        for (QAction *action : dropdown->menu()->actions()) {
            if (dropdown->options().at(action->data().toInt()).first == value) {
                action->trigger();
                return;
            }
        }
        FAIL() << "no option " << value.toStdString();
    }

    UiFixture f;
    std::unique_ptr<GeneralTab> tab;
};

} // namespace

TEST_F(GeneralTabTest, EveryControlWritesThroughAndReadsBackAfterARestart)
{
    pick(tab->targetDropdown(), QStringLiteral("de"));
    pick(tab->qualityDropdown(), QStringLiteral("accurate"));
    pick(tab->speedDropdown(), QStringLiteral("fast"));
    QTest::mouseClick(tab->hudSwitch(), Qt::LeftButton);
    QTest::mouseClick(tab->soundSwitch(), Qt::LeftButton);
    QTest::mouseClick(tab->launchSwitch(), Qt::LeftButton);

    EXPECT_EQ(f.defaults->stringValue(QStringLiteral("targetLanguage")), QStringLiteral("de"));
    EXPECT_EQ(f.defaults->stringValue(QStringLiteral("conversionQuality")), QStringLiteral("accurate"));
    EXPECT_EQ(f.defaults->stringValue(QStringLiteral("conversionSpeed")), QStringLiteral("fast"));
    EXPECT_EQ(f.defaults->boolValue(QStringLiteral("showHUD")), false);
    EXPECT_EQ(f.defaults->boolValue(QStringLiteral("soundEnabled")), true);
    EXPECT_EQ(f.defaults->boolValue(QStringLiteral("launchAtLogin")), false);
    EXPECT_EQ(f.loginItem.calls.last(), QStringLiteral("unregister"));

    restart();
    EXPECT_EQ(tab->targetDropdown()->title(), QStringLiteral("Deutsch"));
    EXPECT_EQ(tab->qualityDropdown()->title(), f.l10n->string(QStringLiteral("gen.qualityAccurate")));
    EXPECT_EQ(tab->speedDropdown()->title(), f.l10n->string(QStringLiteral("gen.speedFast")));
    EXPECT_FALSE(tab->hudSwitch()->isChecked());
    EXPECT_TRUE(tab->soundSwitch()->isChecked());
    EXPECT_FALSE(tab->launchSwitch()->isChecked());

    QTest::mouseClick(tab->launchSwitch(), Qt::LeftButton);
    EXPECT_EQ(f.loginItem.calls.last(), QStringLiteral("register"));
}

TEST_F(GeneralTabTest, DropDownsListTheirOptionsAndShowAnUnknownValueAsEmpty)
{
    EXPECT_EQ(tab->targetDropdown()->options().size(), 15);
    EXPECT_EQ(tab->targetDropdown()->options().first().first, QStringLiteral("auto"));
    EXPECT_EQ(tab->languageDropdown()->options().size(), 15);
    EXPECT_EQ(tab->languageDropdown()->options().first(),
              (MSDropdown::Option{QString(), f.l10n->string(QStringLiteral("common.systemDefault"))}));

    // The menu is at least as wide as the pill, checks the selection, and opens 4 points below it.
    QTest::mouseClick(tab->qualityDropdown(), Qt::LeftButton);
    QMenu *menu = tab->qualityDropdown()->menu();
    ASSERT_TRUE(menu);
    EXPECT_GE(menu->width(), tab->qualityDropdown()->width());
    EXPECT_TRUE(menu->actions().at(0)->isChecked());
    EXPECT_FALSE(menu->actions().at(1)->isChecked());
    EXPECT_EQ(menu->pos().y(), tab->qualityDropdown()->mapToGlobal(QPoint(0, 0)).y() + tab->qualityDropdown()->height() + 4);
    menu->close();

    // A value sync brought in that is in no list: an empty title, nothing checked, the value kept.
    f.settings->setConversionQuality(QStringLiteral("turbo"));
    EXPECT_EQ(tab->qualityDropdown()->title(), QString());
    EXPECT_EQ(f.settings->conversionQuality(), QStringLiteral("turbo"));
}

TEST_F(GeneralTabTest, InterfaceLanguagePickStoresTheCodeAndSwitchesAtOnce)
{
    pick(tab->languageDropdown(), QStringLiteral("ja"));
    EXPECT_EQ(f.defaults->stringValue(QStringLiteral("languageCode")), QStringLiteral("ja"));
    EXPECT_EQ(f.l10n->language(), AppLanguage(AppLanguage::ja));
    EXPECT_EQ(tab->languageDropdown()->title(), QStringLiteral("日本語"));
    EXPECT_EQ(tab->qualityDropdown()->title(), L10n::string(AppLanguage::ja, QStringLiteral("gen.qualityFast")));
    // Language names are never translated.
    EXPECT_EQ(tab->targetDropdown()->options().at(6).second, QStringLiteral("Deutsch"));

    pick(tab->languageDropdown(), QString());
    EXPECT_FALSE(f.defaults->contains(QStringLiteral("languageCode")));
    EXPECT_EQ(f.l10n->language(), AppLanguage::systemDefault());
}

TEST_F(GeneralTabTest, UnparsableTriggersShowTheDefaultsUntilOneIsRecorded)
{
    f.settings->setLineTriggerKey(QStringLiteral("garbage"));
    EXPECT_EQ(tab->lineRecorder()->shortcut(), TriggerShortcut(49, kShift | kOption));
    EXPECT_EQ(f.settings->lineTriggerKey(), QStringLiteral("garbage"));

    // Control+J, pressed while the keyboard watch is off, reaches the recorder through the window.
    QTest::mouseClick(tab->lineRecorder(), Qt::LeftButton);
    ASSERT_TRUE(tab->lineRecorder()->isRecording());
    QTest::keyClick(tab->lineRecorder(), Qt::Key_J, Qt::ControlModifier);
    EXPECT_FALSE(tab->lineRecorder()->isRecording());
    EXPECT_EQ(f.defaults->stringValue(QStringLiteral("lineTriggerKey")), QStringLiteral("38:262144"));
    EXPECT_EQ(tab->lineRecorder()->chips()->parts(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("J")}));
}

TEST_F(GeneralTabTest, RecorderStateMachine)
{
    ShortcutRecorder *recorder = tab->runRecorder();
    struct Step
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool recording;
        bool rejected;
        QString stored;
    };
    struct Case
    {
        const char *name;
        QList<Step> steps;
    };
    const QString start = QStringLiteral("49:524288");
    const QList<Case> cases{
        {"option+space", {{Qt::Key_Space, Qt::AltModifier, false, false, QStringLiteral("49:524288")}}},
        {"bare letter, then control+letter",
         {{Qt::Key_A, Qt::NoModifier, true, true, start}, {Qt::Key_K, Qt::ControlModifier, false, false, QStringLiteral("40:262144")}}},
        {"bare F5", {{Qt::Key_F5, Qt::NoModifier, false, false, QStringLiteral("96:0")}}},
        {"escape cancels", {{Qt::Key_Escape, Qt::NoModifier, false, false, start}}},
        {"option+escape is a shortcut", {{Qt::Key_Escape, Qt::AltModifier, false, false, QStringLiteral("53:524288")}}},
        {"modifier keys alone do nothing", {{Qt::Key_Shift, Qt::ShiftModifier, true, false, start}}},
        {"shift+command+digit", {{Qt::Key_Exclam, Qt::ShiftModifier | Qt::MetaModifier, false, false, QStringLiteral("18:1179648")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.settings->setTriggerKey(start);
        QTest::mouseClick(recorder, Qt::LeftButton);
        ASSERT_TRUE(recorder->isRecording());
        EXPECT_TRUE(f.tracker->isRecordingShortcut);
        for (const Step &s : c.steps) {
            QTest::keyClick(recorder, Qt::Key(s.key), s.modifiers);
            EXPECT_EQ(recorder->isRecording(), s.recording);
            EXPECT_EQ(recorder->isRejected(), s.rejected);
            EXPECT_EQ(recorder->messageLabel()->isVisible(), s.rejected);
            EXPECT_EQ(f.settings->triggerKey(), s.stored);
        }
        if (recorder->isRecording())
            QTest::mouseClick(recorder, Qt::LeftButton); // a second click cancels
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_FALSE(f.tracker->isRecordingShortcut);
    }

    // A refusal shown after a cancel stays until the next start, which clears it.
    QTest::mouseClick(recorder, Qt::LeftButton);
    QTest::keyClick(recorder, Qt::Key_B);
    QTest::keyClick(recorder, Qt::Key_Escape);
    EXPECT_TRUE(recorder->isRejected());
    QTest::mouseClick(recorder, Qt::LeftButton);
    EXPECT_FALSE(recorder->isRejected());
    EXPECT_FALSE(recorder->messageLabel()->isVisible());
}

TEST_F(GeneralTabTest, RecordingKeepsKeysFromTheWindowAndItsShortcuts)
{
    QLineEdit field(tab.get());
    field.show();
    QAction quit(tab.get());
    quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit.setShortcutContext(Qt::ApplicationShortcut);
    tab->addAction(&quit);
    QSignalSpy fired(&quit, &QAction::triggered);

    QTest::mouseClick(tab->runRecorder(), Qt::LeftButton);
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_X);
    QTest::keyClick(&field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(fired.count(), 0);
    EXPECT_EQ(f.settings->triggerKey(), QStringLiteral("12:262144"));
    // Once recording ended, the window has its keys again.
    QTest::keyClick(&field, Qt::Key_X);
    EXPECT_EQ(field.text(), QStringLiteral("x"));
}

TEST_F(GeneralTabTest, WithTheWatchRunningTheRecorderTakesItsKeysAndSeesEachPressOnce)
{
    static_cast<FakeDesktop::FakeWorkspace *>(&Workspace::shared())->thisApplicationActive = true;
    f.tracker->start();
    ASSERT_TRUE(f.tracker->isTapInstalled());
    QTest::mouseClick(tab->runRecorder(), Qt::LeftButton);

    // A bare letter, also one with Caps Lock on: the watch swallows it and reports it; the window's own copy of
    // it is dropped.
    for (const quint64 flags : {EventTap::capsLockFlag, quint64(0)}) {
        EXPECT_EQ(f.tap.keyDown(0, flags, u"a"), EventTap::Disposition::Swallow);
        QTest::keyClick(tab->runRecorder(), Qt::Key_A);
        QCoreApplication::processEvents();
        EXPECT_TRUE(tab->runRecorder()->isRejected()) << flags;
        EXPECT_TRUE(tab->runRecorder()->isRecording()) << flags;
        EXPECT_EQ(f.settings->triggerKey(), QStringLiteral("49:524288")) << flags;
    }

    // The current trigger, Option+Space, is recorded rather than converted.
    QList<TextRun::Scope> triggered;
    QObject::connect(f.tracker.get(), &TypingTracker::trigger, [&](qint64, quint64, TextRun::Scope s) { triggered << s; });
    EXPECT_EQ(f.tap.keyDown(49, kOption | 0x10000), EventTap::Disposition::Swallow);
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab->runRecorder()->isRecording());
    EXPECT_TRUE(triggered.isEmpty());
    EXPECT_EQ(f.settings->triggerKey(), QStringLiteral("49:524288"));

    // Recording a new one gives the watch the new combination and drops the old one.
    QTest::mouseClick(tab->runRecorder(), Qt::LeftButton);
    f.tap.keyDown(38, kControl);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.settings->triggerKey(), QStringLiteral("38:262144"));
    EXPECT_TRUE(f.tap.swallowedShortcuts().contains((EventTap::Shortcut{38, kControl})));
    EXPECT_FALSE(f.tap.swallowedShortcuts().contains((EventTap::Shortcut{49, kOption})));
    EXPECT_EQ(f.tap.keyDown(38, kControl), EventTap::Disposition::Swallow);
    EXPECT_EQ(f.tap.keyDown(49, kOption), EventTap::Disposition::Pass);
    QCoreApplication::processEvents();
    EXPECT_EQ(triggered, QList<TextRun::Scope>{TextRun::Scope::Run});
}

TEST_F(GeneralTabTest, ACombinationAnotherProgramHoldsKeepsTheOldTrigger)
{
    static_cast<FakeDesktop::FakeWorkspace *>(&Workspace::shared())->thisApplicationActive = true;
    f.tracker->start();
    f.tap.heldElsewhere = {EventTap::Shortcut{40, kControl}};
    QCoreApplication::processEvents();

    QTest::mouseClick(tab->lineRecorder(), Qt::LeftButton);
    f.tap.keyDown(40, kControl);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->lineRecorder()->isUnavailable(); }, 2000));
    EXPECT_EQ(f.settings->lineTriggerKey(), QStringLiteral("49:655360"));
    EXPECT_EQ(f.defaults->stringValue(QStringLiteral("lineTriggerKey")), QStringLiteral("49:655360"));
    EXPECT_EQ(tab->lineRecorder()->shortcut(), TriggerShortcut(49, kShift | kOption));
    EXPECT_TRUE(tab->lineRecorder()->isUnavailable());
    EXPECT_EQ(tab->lineRecorder()->messageLabel()->text(), f.l10n->string(QStringLiteral("shortcut.unavailable")));
    EXPECT_TRUE(f.tap.swallowedShortcuts().contains((EventTap::Shortcut{49, kShift | kOption})));

    // One that is free is taken, and the message goes.
    QTest::mouseClick(tab->lineRecorder(), Qt::LeftButton);
    EXPECT_FALSE(tab->lineRecorder()->isUnavailable());
    f.tap.keyDown(37, kControl);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.settings->lineTriggerKey() == QStringLiteral("37:262144"); }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(f.settings->lineTriggerKey(), QStringLiteral("37:262144"));
    EXPECT_FALSE(tab->lineRecorder()->isUnavailable());
}

// Both triggers on one combination would leave the line trigger dead: each field refuses what the other holds,
// keeps recording and stores nothing.
TEST_F(GeneralTabTest, TheTwoTriggersNeverShareACombination)
{
    const QString run = f.settings->triggerKey();
    const QString line = f.settings->lineTriggerKey();
    // Shift+Option+Space is the line trigger's; Option+Space the run trigger's.
    QTest::mouseClick(tab->runRecorder(), Qt::LeftButton);
    QTest::keyClick(tab->runRecorder(), Qt::Key_Space, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(tab->runRecorder()->isTakenByOtherTrigger());
    EXPECT_TRUE(tab->runRecorder()->isRecording());
    EXPECT_EQ(tab->runRecorder()->messageLabel()->text(), f.l10n->string(QStringLiteral("shortcut.takenByOtherTrigger")));
    EXPECT_TRUE(tab->runRecorder()->messageLabel()->isVisible());
    EXPECT_EQ(f.settings->triggerKey(), run);
    // A combination of its own is taken, and the message goes.
    QTest::keyClick(tab->runRecorder(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(tab->runRecorder()->isRecording());
    EXPECT_FALSE(tab->runRecorder()->messageLabel()->isVisible());
    EXPECT_NE(f.settings->triggerKey(), run);

    QTest::mouseClick(tab->lineRecorder(), Qt::LeftButton);
    QTest::keyClick(tab->lineRecorder(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(tab->lineRecorder()->isTakenByOtherTrigger());
    EXPECT_EQ(f.settings->lineTriggerKey(), line);
}

TEST_F(GeneralTabTest, StartingOneRecorderEndsTheOther)
{
    QTest::mouseClick(tab->runRecorder(), Qt::LeftButton);
    QTest::mouseClick(tab->lineRecorder(), Qt::LeftButton);
    EXPECT_FALSE(tab->runRecorder()->isRecording());
    EXPECT_TRUE(tab->lineRecorder()->isRecording());
    // Leaving the tab ends the recording and releases the watch's hook.
    tab->hide();
    EXPECT_FALSE(tab->lineRecorder()->isRecording());
    EXPECT_FALSE(f.tracker->isRecordingShortcut);
}

TEST_F(GeneralTabTest, ARecordingAndTheFocusSurviveOtherChangesAndALanguageSwitch)
{
    QTest::mouseClick(tab->runRecorder(), Qt::LeftButton);
    ASSERT_TRUE(tab->runRecorder()->hasFocus());
    ShortcutRecorder *recorder = tab->runRecorder();
    f.settings->setShowHUD(false);
    f.settings->setTargetLanguage(QStringLiteral("fr"));
    f.l10n->apply(QStringLiteral("de"));
    EXPECT_EQ(tab->runRecorder(), recorder);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(recorder->hasFocus());
    const QRegularExpression space(QStringLiteral("\\s"));
    EXPECT_EQ(recorder->recordingLabel()->text().remove(space),
              L10n::string(AppLanguage::de, QStringLiteral("shortcut.recording")).remove(space));
    EXPECT_FALSE(tab->hudSwitch()->isChecked());
    EXPECT_EQ(tab->targetDropdown()->title(), QStringLiteral("Français"));
    QTest::keyClick(recorder, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(f.settings->triggerKey(), QStringLiteral("49:262144"));
}

TEST_F(GeneralTabTest, ControlsAreFocusableAndNamedForAssistiveTechnology)
{
    struct Case
    {
        QWidget *control;
        QString name;
        QAccessible::Role role;
    };
    const QList<Case> cases{
        {tab->hudSwitch(), f.l10n->string(QStringLiteral("gen.hud")), QAccessible::CheckBox},
        {tab->launchSwitch(), f.l10n->string(QStringLiteral("gen.launchLogin")), QAccessible::CheckBox},
        {tab->qualityDropdown(), f.l10n->string(QStringLiteral("gen.quality")), QAccessible::Button},
        {tab->runRecorder(), QStringLiteral("Alt Space"), QAccessible::Client},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(c.control->focusPolicy(), Qt::StrongFocus);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
        EXPECT_EQ(a->role(), c.role);
    }
    // A switch's state is its checked state.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(tab->hudSwitch())->state().checked);
}
