/*
 * Drives a TypingTracker with fake desktop services and a virtual clock, and checks the text it
 * believes stands before the caret as well as the signals it sends. Keys enter through the fake
 * event tap, whose return value tells whether the key was passed on or swallowed. Edits and
 * scrolls are reported during that call, whereas triggers, recorded keys and application or input
 * source changes arrive on a later turn of the event loop. Tests must therefore call settle()
 * before checking those.
 */
#include "Core/AppSettings.h"
#include "Support/DebugLog.h"
#include "Core/Text/WriteBack/TextReplacer.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Support/UserDefaults.h"

#include "FakeDesktop.h"
#include "FakeEventTap.h"
#include "FakeInputSources.h"
#include "FakeLoginItem.h"
#include "VirtualClock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

constexpr quint64 shift = EventTap::shiftFlag;
constexpr quint64 control = EventTap::controlFlag;
constexpr quint64 option = EventTap::optionFlag;
constexpr quint64 command = EventTap::commandFlag;
constexpr quint64 capsLock = EventTap::capsLockFlag;
constexpr qint64 space = 49;

using Disposition = EventTap::Disposition;

struct Trigger
{
    qint64 keyCode;
    quint64 flags;
    TextRun::Scope scope;
};

// The tracker is built on the fakes and reports into the lists below, so it has to be the first
// thing to go.
class TypingTrackerTest : public ::testing::Test
{
protected:
    TypingTrackerTest()
        : defaults(QString())
        , settings(defaults, loginItem)
    {
        tracker = std::make_unique<TypingTracker>(TypingTracker::Services{
            tap, desktop, desktop.accessibilityStatus(), settings, desktop.workspace(), sources, clock});
        // The connections are made before start(), so nothing the tracker reports from then on can
        // be missed.
        QObject::connect(tracker.get(), &TypingTracker::trigger,
                         [this](qint64 keyCode, quint64 flags, TextRun::Scope scope) {
                             triggers.append({keyCode, flags, scope});
                         });
        QObject::connect(tracker.get(), &TypingTracker::userEdit,
                         [this](const QString &reason) { edits.append(reason); });
        QObject::connect(tracker.get(), &TypingTracker::scroll, [this] { ++scrolls; });
        tracker->start();
    }
    // Members are destroyed in reverse order, which would take the lists and the scroll counter
    // away before the tracker whose connected lambdas write to them. Resetting here ends the
    // tracker while they still exist.
    ~TypingTrackerTest() override { tracker.reset(); }

    // Sends one key press per UTF-16 unit and returns the answer to the last one. An emoji would
    // be split into two presses this way, so tests that need one pass the whole string to
    // tap.keyDown.
    Disposition type(const QString &text)
    {
        Disposition last = Disposition::Pass;
        for (QChar c : text)
            last = tap.keyDown(0, 0, QStringView(&c, 1));
        return last;
    }

    // Runs what the tracker has queued for later; before this call a swallowed trigger has not yet
    // reached the list.
    void settle() { QCoreApplication::processEvents(); }

    VirtualClock clock;
    FakeDesktop desktop;
    FakeEventTap tap;
    FakeInputSources sources;
    UserDefaults defaults;
    FakeLoginItem loginItem;
    AppSettings settings;
    std::unique_ptr<TypingTracker> tracker;
    QList<Trigger> triggers;
    QStringList edits;
    int scrolls = 0;
};

TEST_F(TypingTrackerTest, KeepsWhatIsTyped)
{
    ASSERT_TRUE(tracker->isTapInstalled());
    EXPECT_EQ(type(QStringLiteral("helo")), Disposition::Pass);
    tap.keyDown(51); // delete
    type(QStringLiteral("lo"));
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("hello"));
    // Four letters, one delete and two more letters make seven reports, with the delete at index
    // 4.
    EXPECT_EQ(edits.size(), 7);
    EXPECT_EQ(edits.first(), QStringLiteral("key 0"));
    EXPECT_EQ(edits.at(4), QStringLiteral("key 51"));

    // One key can type several characters; each is one entry, a whole emoji or accented letter included.
    tap.keyDown(0, 0, QString::fromUtf8("👍🏽e\u0301"));
    // One press added two entries to the five already there, although the text is six UTF-16 units
    // long; two deletes then take it away again.
    EXPECT_EQ(tracker->bufferCount(), 7);
    tap.keyDown(51);
    tap.keyDown(51);
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("hello"));

    // Line breaks and control characters never enter the buffer; a dead key types nothing.
    tap.keyDown(0, 0, QStringLiteral("\u2028\x01"));
    tap.keyDown(33, 0, QStringView());
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("hello"));
    // A key that types nothing is still reported, even though the buffer does not change.
    EXPECT_EQ(edits.last(), QStringLiteral("key 33"));
}

TEST_F(TypingTrackerTest, KeysThatMoveOrLeaveTheLineEmptyTheBuffer)
{
    // After any of these the text before the caret is no longer what was typed, so keeping the
    // buffer would lead to a wrong replacement later.
    for (qint64 key : {36, 48, 53, 76, 115, 116, 119, 121, 123, 124, 125, 126}) {
        type(QStringLiteral("abc"));
        tap.keyDown(key);
        EXPECT_EQ(tracker->bufferCount(), 0) << key;
    }
    // Any key with control or command held.
    type(QStringLiteral("abc"));
    tap.keyDown(9, command, QStringLiteral("v"));
    EXPECT_EQ(tracker->bufferCount(), 0);
    EXPECT_EQ(edits.last(), QStringLiteral("key 9"));
    type(QStringLiteral("abc"));
    // The press carries text, but with control held that text must not be added after the buffer
    // is emptied.
    tap.keyDown(0, control, QStringLiteral("\x01"));
    EXPECT_EQ(tracker->bufferCount(), 0);
}

TEST_F(TypingTrackerTest, DeletesKeepTheBufferTrueToTheTextBeforeTheCaret)
{
    // Deleting with nothing in the buffer must leave the count at zero rather than take it below.
    tap.keyDown(51);
    tap.keyDown(117);
    EXPECT_EQ(tracker->bufferCount(), 0);
    type(QStringLiteral("abc"));
    // Forward Delete removes text after the caret: the buffer stays.
    tap.keyDown(117);
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("abc"));
    // Option+Delete removes a word, which the buffer cannot follow.
    tap.keyDown(51, option);
    EXPECT_EQ(tracker->bufferCount(), 0);
    type(QStringLiteral("abc"));
    // Without option this key left the buffer alone; with option held it empties the buffer just
    // as the other delete does.
    tap.keyDown(117, option);
    EXPECT_EQ(tracker->bufferCount(), 0);
}

TEST_F(TypingTrackerTest, ACharacterOfAnyLengthIsDeletedWhole)
{
    // One cluster of more UTF-16 units than a 16-bit count holds (a letter under a pile of marks).
    const QString piled = QStringLiteral("e") + QString(70000, QChar(0x0301));
    tracker->setBuffer(QStringLiteral("a") + piled + QStringLiteral("b"));
    // The 70,001 units in the middle count as one entry, so the total is three.
    ASSERT_EQ(tracker->bufferCount(), 3);
    tap.keyDown(51);
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("a") + piled);
    tap.keyDown(51);
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("a"));
    // Typing after the long entry is gone shows that its units were released too: the new letter
    // must land directly after "a".
    type(QStringLiteral("c"));
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("ac"));
}

TEST_F(TypingTrackerTest, HoldsAtMost600Characters)
{
    for (int i = 0; i < 601; ++i) {
        const QChar c(u'a' + i % 26);
        tap.keyDown(0, 0, QStringView(&c, 1));
    }
    // The 601st letter pushes out the first one, "a", so the text now begins with "b".
    EXPECT_EQ(tracker->bufferCount(), 600);
    EXPECT_TRUE(tracker->bufferText().startsWith(QStringLiteral("bcd")));
    // Many rounds of wrapping and mixed widths keep the content exact.
    QString expected = tracker->bufferText();
    // Every third piece is an emoji of two units, so entries differ in width while old ones are
    // pushed out. The last 600 characters hold 200 emoji and 400 letters, 800 units in all, which
    // is why the comparison below takes its length from the buffer's text and not from its count.
    for (int i = 0; i < 2000; ++i) {
        const QString piece = (i % 3 == 0) ? QString::fromUtf8("😀") : QStringLiteral("x");
        tap.keyDown(0, 0, piece);
        expected += piece;
    }
    EXPECT_EQ(tracker->bufferCount(), 600);
    EXPECT_EQ(tracker->bufferText(), expected.right(tracker->bufferText().size()));

    // Setting the buffer obeys the same limit as typing: of 703 characters the last 600 stay.
    tracker->setBuffer(QString(700, QLatin1Char('z')) + QStringLiteral("end"));
    EXPECT_EQ(tracker->bufferCount(), 600);
    EXPECT_TRUE(tracker->bufferText().endsWith(QStringLiteral("zend")));
}

TEST_F(TypingTrackerTest, RecognisesAndSwallowsBothTriggers)
{
    struct Case
    {
        const char *name;
        quint64 flags;
        std::optional<TextRun::Scope> scope;
    };
    // A scope of nullopt means an ordinary key press. Shift, control and option must match
    // exactly, while caps lock is left out of the comparison.
    const Case cases[] = {
        {"option+space converts the run", option, TextRun::Scope::Run},
        {"shift+option+space converts the line", shift | option, TextRun::Scope::Line},
        {"caps lock is ignored", option | capsLock, TextRun::Scope::Run},
        {"control+option+space is a key", control | option, std::nullopt},
        {"plain space is a key", 0, std::nullopt},
    };
    for (const auto &c : cases) {
        tracker->setBuffer(QStringLiteral("word"));
        triggers.clear();
        edits.clear();
        const Disposition d = tap.keyDown(space, c.flags, QStringLiteral(" "));
        // The tap has to answer at once, so the conversion that a trigger starts must not run
        // inside its callback.
        EXPECT_TRUE(triggers.isEmpty()) << c.name << ": delivered later, not from inside the tap";
        settle();
        if (c.scope) {
            EXPECT_EQ(d, Disposition::Swallow) << c.name;
            ASSERT_EQ(triggers.size(), 1) << c.name;
            EXPECT_EQ(triggers[0].scope, *c.scope) << c.name;
            // Caps lock is ignored for matching but still reported, so a listener gets the flags
            // as they were pressed.
            EXPECT_EQ(triggers[0].flags, c.flags) << c.name << ": complete flags";
            EXPECT_EQ(triggers[0].keyCode, space);
            EXPECT_TRUE(edits.isEmpty()) << c.name;
            // The swallowed space neither counts as an edit nor enters the buffer, which still
            // ends with the word to convert.
            EXPECT_EQ(tracker->bufferText(), QStringLiteral("word")) << c.name;
        } else {
            EXPECT_EQ(d, Disposition::Pass) << c.name;
            EXPECT_TRUE(triggers.isEmpty()) << c.name;
            EXPECT_EQ(edits, QStringList{QStringLiteral("key 49")}) << c.name;
        }
    }
    // The tap is given the run shortcut first and the line shortcut second, without caps lock.
    EXPECT_EQ(tap.swallowedShortcuts(),
              (QList<EventTap::Shortcut>{{space, option}, {space, shift | option}}));
}

TEST_F(TypingTrackerTest, StoredShortcutsAreReadOnEveryPress)
{
    // A stored shortcut is the key code, a colon and the flags as a decimal number; the press
    // below shows that it means key 2 with command. No restart of the tracker comes between the
    // change and the press.
    settings.setTriggerKey(QStringLiteral("2:1048576")); // command+D
    EXPECT_EQ(tap.keyDown(2, command), Disposition::Swallow);
    EXPECT_EQ(tap.swallowedShortcuts().first(), (EventTap::Shortcut{2, command}));

    // Both the same: the run trigger wins.
    settings.setLineTriggerKey(QStringLiteral("2:1048576"));
    tap.keyDown(2, command);
    settle();
    // Two triggers are waiting, because the first command press was never followed by settle();
    // the one that tests the tie is at index 1.
    ASSERT_EQ(triggers.size(), 2);
    EXPECT_EQ(triggers[1].scope, TextRun::Scope::Run);

    // Texts that do not parse fall back to the defaults.
    settings.setTriggerKey(QStringLiteral("garbage"));
    settings.setLineTriggerKey(QString());
    // Drops the two earlier triggers, so the indices below refer to the default shortcuts alone.
    triggers.clear();
    tap.keyDown(space, option);
    tap.keyDown(space, shift | option);
    settle();
    ASSERT_EQ(triggers.size(), 2);
    EXPECT_EQ(triggers[0].scope, TextRun::Scope::Run);
    EXPECT_EQ(triggers[1].scope, TextRun::Scope::Line);
}

TEST_F(TypingTrackerTest, OwnEventsPassUntouched)
{
    tracker->setBuffer(QStringLiteral("abc"));
    // The tag is checked before anything else: a trigger combination is not swallowed, key 36 does
    // not empty the buffer and a letter is not added. Without this the tracker would react to the
    // keys the program itself posts.
    EXPECT_EQ(tap.keyDown(space, option, QStringLiteral(" "), TextReplacer::syntheticEventTag), Disposition::Pass);
    EXPECT_EQ(tap.keyDown(36, 0, {}, TextReplacer::syntheticEventTag), Disposition::Pass);
    EXPECT_EQ(tap.keyDown(0, 0, QStringLiteral("x"), TextReplacer::syntheticEventTag), Disposition::Pass);
    settle();
    EXPECT_TRUE(triggers.isEmpty());
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("abc"));

    // The replayed trigger travels back through the tap and is let through.
    tap.loopback = true;
    // With loopback on, the posted keys come back through the tap. If the tag were missing, the
    // replayed shortcut would be taken as a new trigger and never reach the application.
    TextReplacer::replayKey(space, option);
    settle();
    EXPECT_TRUE(triggers.isEmpty());
    const QList<EventTap::PostedKey> posted = tap.posted();
    // A replay is a press followed by a release, and the release carries the tag as well.
    ASSERT_EQ(posted.size(), 2);
    EXPECT_TRUE(posted[0].down);
    EXPECT_FALSE(posted[1].down);
    EXPECT_EQ(posted[0].flags, option);
    EXPECT_EQ(posted[1].sourceUserData, TextReplacer::syntheticEventTag);
}

TEST_F(TypingTrackerTest, SecureInputPassesEverythingAndEmptiesTheBuffer)
{
    tracker->setBuffer(QStringLiteral("abc"));
    tap.secureInput = true;
    // While secure input is on, even the trigger goes through to the application, and neither a
    // signal nor the buffer gives away what was typed.
    EXPECT_EQ(tap.keyDown(space, option), Disposition::Pass);
    type(QStringLiteral("secret"));
    settle();
    EXPECT_TRUE(triggers.isEmpty());
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_EQ(tracker->bufferCount(), 0);

    // The tap and the input sources each report secure input on their own; either one is enough.
    tap.secureInput = false;
    sources.secureInput = true;
    type(QStringLiteral("secret"));
    EXPECT_EQ(tracker->bufferCount(), 0);
}

TEST_F(TypingTrackerTest, RecordingAShortcutTakesTheNextKeyInThisApplicationOnly)
{
    QList<std::pair<qint64, quint64>> recorded;
    tracker->isRecordingShortcut = true;
    tracker->setBuffer(QStringLiteral("abc"));
    // The cast is valid because the shared workspace is the one that belongs to this fixture's
    // FakeDesktop; a different implementation behind shared() would make it undefined behaviour.
    auto *workspace = static_cast<FakeDesktop::FakeWorkspace *>(&Workspace::shared());
    workspace->thisApplicationActive = true;
    // Nobody listening for the recorded key: presses are not taken from the application.
    EXPECT_EQ(tap.keyDown(space, option), Disposition::Pass);
    settle();
    // Clears whatever the press without a listener reported, so that the checks below see just the
    // later presses.
    triggers.clear();
    edits.clear();

    QObject::connect(tracker.get(), &TypingTracker::recordKey,
                     [&](qint64 keyCode, quint64 flags) { recorded.append({keyCode, flags}); });
    // While recording, a trigger combination is data and not a command: it is swallowed and handed
    // over with its full flags, caps lock included, and no trigger follows.
    EXPECT_EQ(tap.keyDown(space, option | capsLock), Disposition::Swallow);
    EXPECT_EQ(tap.keyDown(0, 0, QStringLiteral("a")), Disposition::Swallow);
    settle();
    EXPECT_EQ(recorded, (QList<std::pair<qint64, quint64>>{{space, option | capsLock}, {0, 0}}));
    EXPECT_TRUE(triggers.isEmpty());

    // With another application in front, keys pass through but are neither recorded, reported nor
    // added to the buffer. Recording mode is still on, so the tracker stays out of the way
    // altogether.
    workspace->thisApplicationActive = false;
    EXPECT_EQ(tap.keyDown(space, option), Disposition::Pass);
    type(QStringLiteral("xy"));
    settle();
    EXPECT_EQ(recorded.size(), 2);
    EXPECT_TRUE(triggers.isEmpty());
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("abc"));
}

TEST_F(TypingTrackerTest, EveryListenerHearsEveryEvent)
{
    // A second subscriber (an overlay beside the controller) must not replace the first.
    QList<TextRun::Scope> secondTriggers;
    QStringList secondEdits;
    int secondScrolls = 0;
    QObject::connect(tracker.get(), &TypingTracker::trigger,
                     [&](qint64, quint64, TextRun::Scope scope) { secondTriggers.append(scope); });
    QObject::connect(tracker.get(), &TypingTracker::userEdit,
                     [&](const QString &reason) { secondEdits.append(reason); });
    QObject::connect(tracker.get(), &TypingTracker::scroll, [&] { ++secondScrolls; });

    type(QStringLiteral("ab"));
    tap.mouseDown();
    tap.scroll();
    EXPECT_EQ(tap.keyDown(space, option), Disposition::Swallow);
    EXPECT_TRUE(triggers.isEmpty()) << "a trigger arrives after the tap has its answer";
    settle();

    // Neither the scroll nor the trigger appears among the edits; the mouse press does, since it
    // can move the caret.
    const QStringList expectedEdits{QStringLiteral("key 0"), QStringLiteral("key 0"), QStringLiteral("mouse down")};
    EXPECT_EQ(edits, expectedEdits);
    EXPECT_EQ(secondEdits, expectedEdits);
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(secondScrolls, 1);
    ASSERT_EQ(triggers.size(), 1);
    EXPECT_EQ(triggers.first().scope, TextRun::Scope::Run);
    EXPECT_EQ(secondTriggers, QList<TextRun::Scope>{TextRun::Scope::Run});
}

TEST_F(TypingTrackerTest, MouseAndScroll)
{
    auto *workspace = static_cast<FakeDesktop::FakeWorkspace *>(&Workspace::shared());
    workspace->pointer = QPointF(300, 400);
    type(QStringLiteral("abc"));
    edits.clear();
    EXPECT_EQ(tap.scroll(), Disposition::Pass);
    EXPECT_EQ(scrolls, 1);
    EXPECT_TRUE(edits.isEmpty());
    // Scrolling does not move the caret, so the buffer still matches the text and is kept.
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("abc"));

    EXPECT_FALSE(tracker->recentClickPoint());
    EXPECT_EQ(tap.mouseDown(), Disposition::Pass);
    EXPECT_EQ(edits, QStringList{QStringLiteral("mouse down")});
    EXPECT_EQ(tracker->bufferCount(), 0);
    // Moving the pointer after the click shows that the point was stored at the moment of the
    // click and not read when asked for.
    workspace->pointer = QPointF(1, 1);
    // The clock counts milliseconds. At 119,900 the click is still recent; 100 more make exactly
    // 120,000, where it has already expired, so the limit itself is excluded.
    clock.advance(119'900);
    EXPECT_EQ(tracker->recentClickPoint(), QPointF(300, 400));
    clock.advance(100);
    EXPECT_FALSE(tracker->recentClickPoint());
}

TEST_F(TypingTrackerTest, TheTapFollowsConversionAndPermissionAsTheyChange)
{
    // An idle tracker with its tap in place waits on nothing.
    ASSERT_TRUE(tracker->isTapInstalled());
    EXPECT_EQ(clock.pendingCount(), 0);

    // The desktop switching accessibility off and on, and conversion paused and resumed, act at once.
    type(QStringLiteral("abc"));
    desktop.setTrusted(false);
    EXPECT_FALSE(tracker->isTapInstalled());
    EXPECT_FALSE(tap.isStarted());
    // Keys typed while the tap is gone would go unseen, so the old text cannot be kept for when
    // the tap returns.
    EXPECT_EQ(tracker->bufferCount(), 0);
    EXPECT_TRUE(DebugLog::tail().contains(QStringLiteral("event tap removed")));
    desktop.setTrusted(true);
    EXPECT_TRUE(tracker->isTapInstalled());
    settings.setConversionEnabled(false);
    EXPECT_FALSE(tracker->isTapInstalled());
    settings.setConversionEnabled(true);
    EXPECT_TRUE(tracker->isTapInstalled());
    EXPECT_EQ(clock.pendingCount(), 0);

    // A tap that cannot be made is retried every 2 seconds, and the retries end once it is made.
    desktop.setTrusted(false);
    // Permission was taken away just before, so granting it again has to create a new tap, and
    // this makes that creation fail.
    tap.startSucceeds = false;
    desktop.setTrusted(true);
    EXPECT_FALSE(tracker->isTapInstalled());
    EXPECT_TRUE(DebugLog::tail().contains(QStringLiteral("event tap creation failed (accessibility not granted?)")));
    // The first retry fails as well, which shows that one failure does not end the series; the
    // second, at 4000, succeeds.
    clock.advance(2000);
    EXPECT_FALSE(tracker->isTapInstalled());
    tap.startSucceeds = true;
    clock.advance(2000);
    EXPECT_TRUE(tracker->isTapInstalled());
    EXPECT_EQ(clock.pendingCount(), 0);

    // Switched off behind our back: back on at once on the notice.
    type(QStringLiteral("abc"));
    // The notice is passed straight to the tracker. The tap must be enabled afterwards without any
    // wait on the clock, and the buffer is emptied because keys may have gone by in between.
    EventTap::Event disabled;
    disabled.type = EventTap::EventType::TapDisabledByTimeout;
    tracker->handle(disabled);
    EXPECT_TRUE(tap.isEnabled());
    EXPECT_EQ(tracker->bufferCount(), 0);
}

TEST_F(TypingTrackerTest, ApplicationSwitchesAndInputSources)
{
    type(QStringLiteral("abc"));
    edits.clear();
    desktop.addApp(QStringLiteral("org.example.other"), 77);
    desktop.activate(77);
    EXPECT_EQ(tracker->bufferCount(), 3) << "handled on a later turn of the event loop";
    settle();
    EXPECT_EQ(tracker->bufferCount(), 0);
    EXPECT_EQ(edits, QStringList{QStringLiteral("app activated: org.example.other")});
    // No application was added under this id, so there is no name to report and a question mark
    // takes its place; the switch still counts as an edit.
    desktop.activate(12345);
    settle();
    EXPECT_EQ(edits.last(), QStringLiteral("app activated: ?"));

    // From an ASCII-capable source to one that is not: the buffer is dropped once, and every key empties it.
    type(QStringLiteral("abc"));
    sources.select(InputSources::Source{QStringLiteral("xkb:ru"), false});
    settle();
    EXPECT_EQ(tracker->bufferCount(), 0);
    EXPECT_FALSE(tracker->isASCIIInput());
    // With such a source the typed letters need not be what ends up in the text, so the buffer
    // stays empty instead of guessing.
    type(QStringLiteral("abc"));
    EXPECT_EQ(tracker->bufferCount(), 0);
    sources.select(InputSources::Source{QStringLiteral("xkb:us"), std::nullopt}); // cannot be told: capable
    settle();
    EXPECT_TRUE(tracker->isASCIIInput());
    type(QStringLiteral("abc"));
    // Both this source and the one before it count as ASCII-capable, so the switch leaves the
    // typed text in place.
    sources.select(InputSources::Source{QStringLiteral("xkb:de"), true});
    settle();
    EXPECT_EQ(tracker->bufferText(), QStringLiteral("abc"));
    // Three sources were selected but the ASCII state changed just twice, to false and back to
    // true; the last switch adds no log line.
    EXPECT_EQ(DebugLog::tail().count(QStringLiteral("input source changed — ascii=")), 2);
}

} // namespace
