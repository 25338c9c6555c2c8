/*
 * Checks the Linux platform layer and the text code above it against a live desktop session. One
 * platform object is installed around the whole run, and each test opens a fresh zenity field and
 * a keyboard connection before its body starts. Keys travel from XTest through the X server to the
 * field, while the tap or the tracker hears them on a separate path; the tests therefore wait for
 * the field and for the listener separately. Where nothing is supposed to happen, they pause first
 * so that a late event would still be noticed. Settings and the shared services are process-wide,
 * so tests that need a setting write it themselves.
 */
#include "DesktopFixture.h"

#include "Core/AppSettings.h"
#include "Core/Text/FocusedText/FocusedText.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Core/Text/WriteBack/TextReplacer.h"
#include "Platform/InputSources.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/Linux/X11EventTap.h"
#include "Platform/Pasteboard.h"
#include "Platform/Workspace.h"
#include "TrackerServices.h"

#include <QElapsedTimer>
#include <X11/keysym.h>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Another client's grab of the whole keyboard, as a trigger's key grab takes it (defined at the end: Xlib's
// macros would clash above).
bool grabKeyboardElsewhere();
void ungrabKeyboardElsewhere();

using Element = Accessibility::Element;
using Range = Accessibility::Range;

// The program's own platform, installed the way the program installs it.
std::unique_ptr<LinuxPlatform> &platform()
{
    // A static inside the function exists from the first call on, whatever order the globals are
    // initialised in. It stays null until the environment below fills it.
    static std::unique_ptr<LinuxPlatform> installed;
    return installed;
}

// Installs the platform when the run begins and not during static initialisation, and destroys it
// after the last test, before the program's statics go.
class PlatformEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { platform() = LinuxPlatform::install(); }
    void TearDown() override { platform().reset(); }
};

// The variable exists to make the registration run before main. GoogleTest takes ownership of the
// environment and deletes it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

Accessibility &accessibility()
{
    return Accessibility::shared();
}

// Members are destroyed in reverse order, so the dialog is closed first and the keyboard
// connection after it. A fatal failure in SetUp keeps the test body from running, which is why
// bodies use field without checking it.
class Desktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The preconditions are tested in order of dependence: session, platform object, its
        // parts, then the field. The null check of platform() in the next assertion guards the
        // calls behind it.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP"))
            << "run this program through tests/e2e/with-desktop.sh";
        ASSERT_TRUE(platform() && platform()->accessibility()) << "the accessibility bus cannot be reached";
        ASSERT_TRUE(platform()->eventTap() && platform()->workspace() && platform()->inputSources())
            << "the X11 parts of the platform did not install";
        ASSERT_TRUE(accessibility().isProcessTrusted(false)) << "accessibility is not switched on in this session";
        ASSERT_TRUE(keyboard.isOpen()) << "no X display";
        field = std::make_unique<ZenityField>(accessibility());
        ASSERT_TRUE(field->start()) << field->reason().toStdString();
        // Until the watch has learnt what took the focus it counts as a password field and keeps typing out of
        // the buffer: a user would have typed more slowly than a test.
        ASSERT_TRUE(waitUntil([] { return !EventTap::shared().isSecureInputEnabled(); }))
            << "the keyboard watch still counts the focus as a password field";
    }

    // Waits until the field holds exactly this text.
    void expectValue(const QString &expected)
    {
        // Declared outside the wait so that a failure can print the last text read. An absent
        // value differs from an empty string: expecting "" is not met by a field that gives no
        // answer.
        std::optional<QString> seen;
        const bool reached = waitUntil([&] {
            seen = field->value();
            return seen == expected;
        });
        EXPECT_TRUE(reached) << "field holds \"" << seen.value_or(QStringLiteral("<absent>")).toStdString()
                             << "\", expected \"" << expected.toStdString() << "\"";
    }

    Accessibility::Value read(const QString &name)
    {
        return accessibility().attribute(field->element(), name);
    }

    UserKeyboard keyboard;
    std::unique_ptr<ZenityField> field;
};

// Everything the handler heard, and the answer it gives.
struct Recorder
{
    QList<EventTap::Event> events;
    // Holds the combinations the handler answers with Swallow. A test hands the same list to the
    // tap, which has to know them in advance to take its key grabs.
    QList<EventTap::Shortcut> swallow;

    EventTap::Handler handler()
    {
        return [this](const EventTap::Event &event) {
            events.append(event);
            for (const auto &shortcut : swallow) {
                // The modifiers must match exactly once masked, so Control+Shift+Space is not
                // taken for Shift+Space. Events with a tag are let through, which keeps the
                // program's own typing from setting off a trigger.
                if (event.type == EventTap::EventType::KeyDown && event.keyCode == shortcut.keyCode
                    && (event.flags & EventTap::shortcutMask) == shortcut.modifiers && event.sourceUserData == 0)
                    return EventTap::Disposition::Swallow;
            }
            return EventTap::Disposition::Pass;
        };
    }

    // Joins the text of the key presses, either those carrying the program's own tag (own true) or
    // all the others (own false). Releases are left out, or each letter would count twice.
    QString typedText(bool own) const
    {
        QString text;
        for (const auto &event : events) {
            // The comparison with own selects the side: a tagged event gives true == own, an
            // untagged one false == own.
            if (event.type == EventTap::EventType::KeyDown && (event.sourceUserData == EventTap::syntheticEventTag) == own)
                text += event.textView();
        }
        return text;
    }
};

TEST_F(Desktop, ReadsTextCaretAndGeometryOfARealField)
{
    keyboard.type(QStringLiteral("Hello world"));
    expectValue(QStringLiteral("Hello world"));
    for (int i = 0; i < 5; ++i)
        keyboard.press(XK_Left);
    // The text has 11 characters and five steps left put the caret at 11 - 5 = 6, just before
    // "world". A Range is a location and a length, so a length of 0 is a bare caret.
    ASSERT_TRUE(waitUntil([&] { return read(AXAttribute::SelectedTextRange).toRange() == Range{6, 0}; }));

    EXPECT_EQ(read(AXAttribute::Role).toString(), AXRole::TextField);
    EXPECT_FALSE(read(AXAttribute::Subrole).toString().has_value());
    EXPECT_EQ(read(AXAttribute::NumberOfCharacters).toInteger(), 11);
    EXPECT_TRUE(read(AXAttribute::HighestEditableAncestor).toElement()) << "an ordinary field counts as editable";
    EXPECT_EQ(accessibility().parameterizedAttribute(field->element(), AXAttribute::StringForRange, Range{0, 6})
                  .toString(),
              QStringLiteral("Hello "));
    // The range runs far past the end; the answer is cut to the five characters there are instead
    // of being absent.
    EXPECT_EQ(accessibility().parameterizedAttribute(field->element(), AXAttribute::StringForRange, Range{6, 400})
                  .toString(),
              QStringLiteral("world"));

    // Frames and character boxes have to share one coordinate system for the comparisons below to
    // hold. The frame is widened by a pixel on each side to allow for rounding.
    const auto frame = read(AXAttribute::Frame).toRect();
    ASSERT_TRUE(frame.has_value());
    const auto caret = accessibility()
                           .parameterizedAttribute(field->element(), AXAttribute::BoundsForRange, Range{6, 0})
                           .toRect();
    ASSERT_TRUE(caret.has_value());
    EXPECT_GT(caret->height(), 0);
    EXPECT_TRUE(frame->adjusted(-1, -1, 1, 1).contains(caret->center()))
        << "caret " << caret->x() << "," << caret->y() << " outside the field";
    // Range {5, 1} is the space before the caret at 6. Its right edge may pass the caret by at
    // most one pixel, which would fail if boxes were shifted by a character.
    const auto before = accessibility()
                            .parameterizedAttribute(field->element(), AXAttribute::BoundsForRange, Range{5, 1})
                            .toRect();
    ASSERT_TRUE(before.has_value());
    EXPECT_LE(before->right(), caret->x() + 1) << "the character before the caret lies to its left";

    const Element window = read(AXAttribute::Window).toElement();
    ASSERT_TRUE(window);
    const auto windowFrame = accessibility().attribute(window, AXAttribute::Frame).toRect();
    ASSERT_TRUE(windowFrame.has_value());
    EXPECT_TRUE(windowFrame->contains(*frame));

    // The system-wide element follows focus events to the same field; the event may still be on its way.
    Element focused;
    ASSERT_TRUE(waitUntil([&] {
        focused = accessibility()
                      .attribute(accessibility().systemWideElement(), AXAttribute::FocusedUIElement)
                      .toElement();
        return bool(focused);
    }));
    EXPECT_EQ(accessibility().attribute(focused, AXAttribute::Value).toString(), QStringLiteral("Hello world"));
}

TEST_F(Desktop, WritesReplaceTheRunAndMoveTheCaret)
{
    keyboard.type(QStringLiteral("teh cat sat"));
    expectValue(QStringLiteral("teh cat sat"));
    EXPECT_EQ(accessibility().isAttributeSettable(field->element(), AXAttribute::SelectedText), true);
    EXPECT_EQ(accessibility().isAttributeSettable(field->element(), AXAttribute::SelectedTextRange), true);

    // Writing SelectedText replaces what is selected, so the range has to be set first. Three
    // units are replaced by three, and the caret ends behind them at 0 + 3 = 3.
    ASSERT_TRUE(accessibility().setAttribute(field->element(), AXAttribute::SelectedTextRange, Range{0, 3}));
    EXPECT_EQ(read(AXAttribute::SelectedTextRange).toRange(), (Range{0, 3}));
    EXPECT_EQ(read(AXAttribute::SelectedText).toString(), QStringLiteral("teh"));
    ASSERT_TRUE(accessibility().setAttribute(field->element(), AXAttribute::SelectedText, QStringLiteral("thé")));
    expectValue(QStringLiteral("thé cat sat"));
    EXPECT_EQ(read(AXAttribute::SelectedTextRange).toRange(), (Range{3, 0}));

    // Offsets stay in UTF-16 units across characters outside the basic plane.
    ASSERT_TRUE(accessibility().setAttribute(field->element(), AXAttribute::SelectedTextRange, Range{4, 0}));
    // With an empty selection the write inserts. The emoji takes two UTF-16 units, so the caret
    // moves from 4 to 6; counting code points would give 5.
    ASSERT_TRUE(accessibility().setAttribute(field->element(), AXAttribute::SelectedText, QStringLiteral("😀")));
    expectValue(QStringLiteral("thé 😀cat sat"));
    EXPECT_EQ(read(AXAttribute::SelectedTextRange).toRange(), (Range{6, 0}));
    EXPECT_EQ(accessibility().parameterizedAttribute(field->element(), AXAttribute::StringForRange, Range{6, 3})
                  .toString(),
              QStringLiteral("cat"));
}

TEST_F(Desktop, TypedKeysReachTheHandlerAndATriggerIsSwallowed)
{
    X11EventTap tap;
    Recorder recorder;
    // Key codes are virtual key numbers, not X keycodes: 49 is Space and 0 is the A key.
    recorder.swallow = {{49, EventTap::shiftFlag}};
    ASSERT_TRUE(tap.start(recorder.handler()));
    tap.setSwallowedShortcuts(recorder.swallow);
    // The grab is requested on the tap's thread, so start() may return before it is held. A press
    // sent too early would put a space in the field.
    ASSERT_TRUE(waitUntil([] { return !grabIsFree(XK_space, 1u << 0); })) << "the tap never took Shift+Space";

    keyboard.type(QStringLiteral("ab"));
    keyboard.press(XK_space, {XK_Shift_L}); // the trigger: the field must never see it
    keyboard.type(QStringLiteral("cd e"));
    expectValue(QStringLiteral("abcd e"));
    // The handler hears one space more than the field: "ab cd e" against "abcd e". The extra one
    // is the swallowed trigger, whose event still carries its text.
    ASSERT_TRUE(waitUntil([&] { return recorder.typedText(false) == QStringLiteral("ab cd e"); }))
        << "handler heard \"" << recorder.typedText(false).toStdString() << "\"";

    // The event type is not looked at, so a count of 1 also rules out a second report of the same
    // press. The space in "cd e" has no Shift flag and is not counted.
    int triggers = 0;
    for (const auto &event : recorder.events) {
        if (event.keyCode == 49 && (event.flags & EventTap::shortcutMask) == EventTap::shiftFlag)
            ++triggers;
        EXPECT_EQ(event.sourceUserData, 0) << "the user's keys carry no tag";
    }
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(recorder.events.first().keyCode, 0) << "the A key is virtual key 0";

    // X delivers wheel steps as buttons: 1 is left, 3 is right and 4 is one step up, which should
    // be heard as a scroll event.
    keyboard.click(1);
    keyboard.click(3);
    keyboard.click(4);
    const auto seen = [&](EventTap::EventType type) {
        return std::any_of(recorder.events.begin(), recorder.events.end(),
                           [type](const EventTap::Event &event) { return event.type == type; });
    };
    EXPECT_TRUE(waitUntil([&] {
        return seen(EventTap::EventType::LeftMouseDown) && seen(EventTap::EventType::RightMouseDown)
            && seen(EventTap::EventType::ScrollWheel);
    }));
}

TEST_F(Desktop, PostedKeysAndUnicodeTextArriveTaggedAndIntact)
{
    X11EventTap tap;
    Recorder recorder;
    ASSERT_TRUE(tap.start(recorder.handler()));
    ASSERT_TRUE(tap.canPost());

    const QString text = QStringLiteral("Café naïve — Привет, 日本語のテキスト ✓ ß");
    // Key code 0 would be the A key, but when text is given it is the text that has to arrive. The
    // characters go beyond what a US layout has keys for.
    ASSERT_TRUE(tap.post({0, 0, true, text}));
    ASSERT_TRUE(tap.post({0, 0, false, text}));
    expectValue(text);

    // Two backspaces, two lefts and a typed letter.
    for (qint64 key : {51, 51, 123, 123}) {
        // The text ends in "✓ ß". Two backspaces (51) remove the ß and the space, then two lefts
        // (123) step over the ✓ and the space before it, so the x lands right behind "テキスト".
        ASSERT_TRUE(tap.post({key, 0, true, {}}));
        ASSERT_TRUE(tap.post({key, 0, false, {}}));
    }
    ASSERT_TRUE(tap.post({0, 0, true, QStringLiteral("x")}));
    expectValue(QStringLiteral("Café naïve — Привет, 日本語のテキストx ✓"));

    // Waits for at least one event per code point before looking at the tags; an empty record
    // would pass the next check without proving anything.
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() >= text.toUcs4().size(); }));
    EXPECT_TRUE(recorder.typedText(false).isEmpty()) << "posted keys must come back tagged";
}

TEST_F(Desktop, PostedTextKeepsItsCaseWhileCapsLockIsOn)
{
    X11EventTap tap;
    ASSERT_TRUE(tap.canPost());
    // From here to the switch back the checks are non-fatal, because leaving early would keep Caps
    // Lock on in the session and spoil the typing of later tests.
    ASSERT_TRUE(keyboard.setCapsLock(true));

    const QString text = QStringLiteral("Hello World ßé");
    // The result is kept and checked last, after Caps Lock is off again.
    const bool posted = tap.post({0, 0, true, text});
    expectValue(text);
    EXPECT_TRUE(keyboard.capsLock()) << "the user's Caps Lock stays on";
    keyboard.setCapsLock(false);
    EXPECT_TRUE(posted);
}

TEST_F(Desktop, AHungApplicationAnswersAbsentWithinTheTimeOut)
{
    accessibility().setMessagingTimeout(field->element(), 0.3);
    // SIGSTOP freezes the dialog without ending it: its connections stay open but requests go
    // unanswered, as with a hung program.
    ASSERT_EQ(::kill(pid_t(field->processId()), SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    const auto value = read(AXAttribute::Value);
    // Taken before the process is continued, so it measures the read alone. No fatal check stands
    // between stop and continue, so the dialog is not left frozen.
    const qint64 elapsed = timer.elapsed();
    ::kill(pid_t(field->processId()), SIGCONT);
    EXPECT_TRUE(value.isAbsent());
    EXPECT_LT(elapsed, 2000) << "the read waited " << elapsed << " ms";
    accessibility().setMessagingTimeout(field->element(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return field->value().has_value(); })) << "the field answers again";
}

TEST_F(Desktop, TheTrackerBuffersTypingAndSwallowsTheTrigger)
{
    AppSettings::shared().setConversionEnabled(true);
    AppSettings::shared().setTriggerKey(QStringLiteral("49:131072")); // Shift+Space, which a field would type
    TypingTracker tracker(installedTrackerServices());
    QList<TextRun::Scope> triggers;
    QStringList edits;
    // Connected before start() so that reports from the first moment on are recorded.
    QObject::connect(&tracker, &TypingTracker::trigger,
                     [&](qint64, quint64, TextRun::Scope scope) { triggers.append(scope); });
    QObject::connect(&tracker, &TypingTracker::userEdit, [&](const QString &reason) { edits.append(reason); });
    tracker.start();
    ASSERT_TRUE(tracker.isTapInstalled());

    keyboard.type(QStringLiteral("hello wor"));
    expectValue(QStringLiteral("hello wor"));
    // The field and the tracker hear the keys on separate paths, so the full text in the field
    // does not yet mean a full buffer.
    ASSERT_TRUE(waitUntil([&] { return tracker.bufferText() == QStringLiteral("hello wor"); }))
        << "buffer holds \"" << tracker.bufferText().toStdString() << "\" after " << edits.join(QLatin1Char(',')).toStdString();

    keyboard.press(XK_space, {XK_Shift_L});
    ASSERT_TRUE(waitUntil([&] { return !triggers.isEmpty(); })) << "the trigger never arrived";
    EXPECT_EQ(triggers, QList<TextRun::Scope>{TextRun::Scope::Run});
    // The trigger's space belongs neither in the buffer nor in the field, and pressing it must not
    // clear what was typed.
    EXPECT_EQ(tracker.bufferText(), QStringLiteral("hello wor"));

    // The program's own typing reaches the field but neither the buffer nor the edit reports.
    const qsizetype editsBefore = edits.size();
    // The posted text completes the word in the field: "hello wor" and "ld ✓" give "hello world
    // ✓".
    ASSERT_TRUE(TextReplacer::typeUnicode(QStringLiteral("ld ✓")));
    expectValue(QStringLiteral("hello world ✓")); // no space from the swallowed trigger
    // Gives a wrongly reported event time to arrive; without the pause the checks below could pass
    // simply by being early.
    waitUntil([] { return false; }, 150);
    EXPECT_EQ(tracker.bufferText(), QStringLiteral("hello wor"));
    EXPECT_EQ(edits.size(), editsBefore);
    EXPECT_EQ(triggers.size(), 1);
}

TEST_F(Desktop, TheSnapshotReadsAroundTheCaret)
{
    keyboard.type(QStringLiteral("The quick brown"));
    expectValue(QStringLiteral("The quick brown"));
    for (int i = 0; i < 6; ++i)
        keyboard.press(XK_Left);
    // Six steps left from the end of 15 characters give caret 9, which splits the text into "The
    // quick" and " brown".
    ASSERT_TRUE(waitUntil([&] { return read(AXAttribute::SelectedTextRange).toRange() == Range{9, 0}; }));

    const FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_EQ(snapshot.preceding, QStringLiteral("The quick"));
    EXPECT_EQ(snapshot.following, QStringLiteral(" brown"));
    EXPECT_EQ(snapshot.caretLocation, 9);
    EXPECT_FALSE(snapshot.isSecureField);
    EXPECT_TRUE(snapshot.editable);
    EXPECT_FALSE(snapshot.caretAssumed);
    // Tells that the caret came from the field's own selection range, in line with caretAssumed
    // being false.
    EXPECT_EQ(snapshot.caretSource, QStringLiteral("range"));
    ASSERT_TRUE(snapshot.caretRect.has_value());
    ASSERT_TRUE(snapshot.windowRect.has_value());
    // This local hides the fixture's member of the same name for the rest of the test; read()
    // still asks the member.
    const auto field = read(AXAttribute::Frame).toRect();
    ASSERT_TRUE(field.has_value());
    EXPECT_TRUE(field->contains(snapshot.caretRect->center()));
    EXPECT_TRUE(snapshot.windowRect->contains(*field));
}

// A snapshot reuses what it has already read from the field; nothing read before a key, a write or a focus
// change may answer after it.
TEST_F(Desktop, NoReadIsAnsweredFromTextAKeyAWriteOrAFocusChangeMadeOld)
{
    keyboard.type(QStringLiteral("teh cat"));
    expectValue(QStringLiteral("teh cat"));
    // This read matters beyond its check: it gives the snapshot code something to remember, which
    // the next key has to make invalid.
    EXPECT_EQ(FocusedText::read().preceding, QStringLiteral("teh cat"));
    // The user types between two presses; the second one follows at once.
    keyboard.type(QStringLiteral("s"));
    expectValue(QStringLiteral("teh cats"));
    EXPECT_EQ(FocusedText::read().preceding, QStringLiteral("teh cats"));

    // One press's element has read the caret, and with it the text; then something else writes the field.
    const Element pressed =
        accessibility().attribute(accessibility().systemWideElement(), AXAttribute::FocusedUIElement).toElement();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(accessibility().attribute(pressed, AXAttribute::SelectedTextRange).toRange(), (Range{8, 0}));
    // The write goes through the fixture's element while pressed is a different one for the same
    // field. What pressed has already read must therefore be dropped without pressed itself having
    // written.
    ASSERT_TRUE(accessibility().setAttribute(field->element(), AXAttribute::Value, QStringLiteral("the cats")));
    EXPECT_EQ(accessibility().attribute(pressed, AXAttribute::Value).toString(), QStringLiteral("the cats"));
    EXPECT_EQ(accessibility().parameterizedAttribute(pressed, AXAttribute::StringForRange, Range{0, 3}).toString(),
              QStringLiteral("the"));
    // Asking the same again asks the field again.
    EXPECT_EQ(accessibility().attribute(pressed, AXAttribute::Value).toString(), QStringLiteral("the cats"));

    // The focus moves to another application's field: its text, its caret and its window.
    ZenityField other(accessibility());
    // Returns once the second dialog has the focus and its activation notice is in, so the keys
    // that follow go there and not to the first field.
    ASSERT_TRUE(other.start()) << other.reason().toStdString();
    keyboard.type(QStringLiteral("dog"));
    ASSERT_TRUE(waitUntil([&] { return other.value() == QStringLiteral("dog"); }));
    const FocusedText::Snapshot snapshot = FocusedText::read();
    EXPECT_EQ(snapshot.preceding, QStringLiteral("dog"));
    const auto otherFrame = accessibility().attribute(other.element(), AXAttribute::Frame).toRect();
    ASSERT_TRUE(otherFrame.has_value());
    ASSERT_TRUE(snapshot.caretRect.has_value());
    EXPECT_TRUE(otherFrame->contains(snapshot.caretRect->center()));
    ASSERT_TRUE(snapshot.windowRect.has_value());
    EXPECT_TRUE(snapshot.windowRect->contains(*otherFrame));
    EXPECT_EQ(field->value(), QStringLiteral("the cats")) << "the first field is untouched";
}

// A keyboard grab by another client (every trigger press takes one) takes the focus from the field and gives it
// back when it ends: for a moment the field still counts as focused, afterwards not any more.
TEST_F(Desktop, AFieldWhoseFocusAGrabTookCountsAsFocusedOnlyForAMoment)
{
    keyboard.type(QStringLiteral("teh cat"));
    expectValue(QStringLiteral("teh cat"));
    // The same grab is made twice, with a snapshot right after the focus was lost and then one
    // 1500 ms later, to catch both sides of the time limit.
    for (const bool waitPastTheMoment : {false, true}) {
        SCOPED_TRACE(waitPastTheMoment ? "after the moment" : "during the moment");
        ASSERT_TRUE(grabKeyboardElsewhere());
        // An absent answer is not equal to false, so this waits for the field to say that it lost
        // the focus. The check is non-fatal so that the grab is still released below.
        EXPECT_TRUE(waitUntil([&] { return read(AXAttribute::Focused).toBool() == false; })) << "the grab left the focus in place";
        if (waitPastTheMoment)
            waitUntil([] { return false; }, 1500);
        // The snapshot has to be taken while the grab lasts; the grab is then released before its
        // contents are judged.
        const FocusedText::Snapshot snapshot = FocusedText::read();
        ungrabKeyboardElsewhere();
        if (waitPastTheMoment) {
            EXPECT_FALSE(snapshot.preceding.has_value());
        } else {
            EXPECT_EQ(snapshot.preceding, QStringLiteral("teh cat"));
            EXPECT_EQ(snapshot.caretSource, QStringLiteral("range"));
        }
        // The focus has to be back before the next round, or that round would find it missing from
        // the start and not see the new grab take it. The read after it shows that the field is
        // usable again.
        ASSERT_TRUE(waitUntil([&] { return read(AXAttribute::Focused).toBool() == true; })) << "the focus did not come back";
        EXPECT_EQ(FocusedText::read().preceding, QStringLiteral("teh cat"));
    }
}

// The underline asks for the boxes of a whole run at once; they must be the boxes a single request gives.
TEST_F(Desktop, TheUnderlineOfARunLiesOnItsCharacters)
{
    keyboard.type(QStringLiteral("hello teh world"));
    expectValue(QStringLiteral("hello teh world"));
    for (int i = 0; i < 6; ++i)
        keyboard.press(XK_Left);
    // Six steps left from 15 put the caret at 9, right behind "teh", which occupies offsets 6 to
    // 9.
    ASSERT_TRUE(waitUntil([&] { return read(AXAttribute::SelectedTextRange).toRange() == Range{9, 0}; }));
    // A new element for each box: its first box is always a request of its own.
    const auto caretAt = [&](qint64 offset) {
        const Element focused = accessibility()
                                    .attribute(accessibility().systemWideElement(), AXAttribute::FocusedUIElement)
                                    .toElement();
        return accessibility()
            .parameterizedAttribute(focused, AXAttribute::BoundsForRange, Range{offset, 0})
            .toRect();
    };
    const auto start = caretAt(6);
    const auto end = caretAt(9);
    ASSERT_TRUE(start && end);

    // Asks for the three characters before the caret. The run lies on one line, so one span is
    // expected, from the caret position at 6 to that at 9.
    const FocusedText::Underline underline =
        FocusedText::underlineSpansOfPreceding(3, 0, 0, std::optional<QString>(QStringLiteral("teh")));
    EXPECT_EQ(underline.path, QStringLiteral("ax-range"));
    ASSERT_EQ(underline.spans.size(), 1);
    // The edges are compared as equal and not within a pixel: both ways of asking must lead to the
    // same box.
    EXPECT_DOUBLE_EQ(underline.spans.front().minX, start->x());
    EXPECT_DOUBLE_EQ(underline.spans.front().maxX, end->x());
    EXPECT_GE(underline.spans.front().bottom, end->bottom());

    // After the text before the run grows, the next underline is laid out anew.
    ASSERT_TRUE(accessibility().setAttribute(field->element(), AXAttribute::SelectedTextRange, Range{0, 0}));
    // Three characters are inserted at the start, so "teh" moves from 6..9 to 9..12 and the caret
    // is put at 12. A layout kept from the first request would still give the old left edge.
    ASSERT_TRUE(accessibility().setAttribute(field->element(), AXAttribute::SelectedText, QStringLiteral("oh ")));
    ASSERT_TRUE(accessibility().setAttribute(field->element(), AXAttribute::SelectedTextRange, Range{12, 0}));
    const auto moved = FocusedText::underlineSpansOfPreceding(3, 0, 0, std::optional<QString>(QStringLiteral("teh")));
    ASSERT_EQ(moved.spans.size(), 1);
    EXPECT_DOUBLE_EQ(moved.spans.front().minX, caretAt(9)->x());
    EXPECT_GT(moved.spans.front().minX, underline.spans.front().minX);
}

TEST_F(Desktop, ReplacePrecedingWritesTheRunThroughAccessibility)
{
    keyboard.type(QStringLiteral("I have a apple"));
    expectValue(QStringLiteral("I have a apple"));
    // The run "a apple" covers offsets 7 to 14. Its replacement has eight characters, so the caret
    // must end at 7 + 8 = 15.
    EXPECT_EQ(FocusedText::replacePreceding(QStringLiteral("a apple"), QStringLiteral("an apple"), 0),
              FocusedText::ReplaceOutcome::Replaced);
    expectValue(QStringLiteral("I have an apple"));
    EXPECT_EQ(read(AXAttribute::SelectedTextRange).toRange(), (Range{15, 0}));
}

TEST_F(Desktop, TheSessionKnowsTheFrontmostApplicationAndTheLayout)
{
    const auto front = Workspace::shared().frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->processId, field->processId());
    EXPECT_FALSE(front->bundleIdentifier.isEmpty());
    // The test program has the dialog as its child but is not the active application itself.
    EXPECT_FALSE(Workspace::shared().isThisApplicationActive());

    const auto source = InputSources::shared().current();
    ASSERT_TRUE(source.has_value());
    // The session has to run with the US layout for this check and for the two key lookups below.
    EXPECT_EQ(source->id, QStringLiteral("xkb:us"));
    EXPECT_EQ(source->asciiCapable, true);
    EXPECT_EQ(InputSources::shared().characterForKey(0), QStringLiteral("a"));
    EXPECT_EQ(InputSources::shared().characterForKey(49), QStringLiteral(" "));

    Pasteboard &board = Pasteboard::shared();
    const qint64 before = board.changeCount();
    ASSERT_TRUE(board.writeItems({{{QStringLiteral("text/plain"), QByteArrayLiteral("copied")}}}));
    // Read after our own write, as the reference value: the count must have grown by now and must
    // then stay put through the pause.
    const qint64 armed = board.changeCount();
    EXPECT_GT(armed, before);
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(board.changeCount(), armed) << "a late notice of our own write would look like someone else's";
    const auto items = board.items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().value(QStringLiteral("text/plain")), QByteArrayLiteral("copied"));
}

TEST_F(Desktop, APasswordFieldCountsAsSecureInputAndKeepsTheBufferEmpty)
{
    ZenityField password(accessibility(), true);
    // The fixture's plain field stays open behind this one. SetUp waited for secure input to be
    // off, so finding it on below is the work of the password field.
    ASSERT_TRUE(password.start()) << password.reason().toStdString();
    EXPECT_EQ(accessibility().attribute(password.element(), AXAttribute::Subrole).toString(),
              AXSubrole::SecureTextField);
    // Typing must wait for this state: the buffer is kept empty on the strength of it.
    ASSERT_TRUE(waitUntil([] { return EventTap::shared().isSecureInputEnabled(); }));
    EXPECT_TRUE(InputSources::shared().isSecureEventInputEnabled());

    AppSettings::shared().setConversionEnabled(true);
    TypingTracker tracker(installedTrackerServices());
    tracker.start();
    ASSERT_TRUE(tracker.isTapInstalled());
    keyboard.type(QStringLiteral("hunter2"));
    // The field shows its own mask characters, one per typed character.
    ASSERT_TRUE(waitUntil([&] { return password.value().value_or(QString()).size() == 7; }))
        << "the password field holds " << password.value().value_or(QString()).size() << " characters";
    // The characters are in the field, but the tracker may still be working on the key events; an
    // empty buffer counts once it has had time to fill.
    waitUntil([] { return false; }, 150);
    EXPECT_TRUE(tracker.bufferText().isEmpty()) << "a password reached the buffer";
    const FocusedText::Snapshot snapshot = FocusedText::read();
    // The snapshot has to recognise the field as secure and leave the text out altogether:
    // preceding is absent, not merely empty.
    EXPECT_TRUE(snapshot.isSecureField);
    EXPECT_FALSE(snapshot.preceding.has_value());
}

TEST_F(Desktop, ATriggerHeldByAnotherProgramIsStillSeen)
{
    UserKeyboard windowManager;
    // Taken on a second connection before the tap starts. X grants a key combination to one client
    // at a time, so the tap's own grab of Shift+Space is refused and it has to learn of the press
    // another way.
    ASSERT_TRUE(windowManager.grab(XK_space, 1u << 0)); // Shift, as a window menu binding would take it
    X11EventTap tap;
    Recorder recorder;
    recorder.swallow = {{49, EventTap::shiftFlag}};
    tap.setSwallowedShortcuts(recorder.swallow);
    ASSERT_TRUE(tap.start(recorder.handler()));
    keyboard.type(QStringLiteral("a"));
    expectValue(QStringLiteral("a")); // the tap is up and watching
    keyboard.press(XK_space, {XK_Shift_L});
    // The field ends up with "ab" and no space, because the press goes to the client holding the
    // grab.
    keyboard.type(QStringLiteral("b"));
    expectValue(QStringLiteral("ab"));
    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(recorder.events.begin(), recorder.events.end(), [](const EventTap::Event &event) {
            return event.keyCode == 49 && (event.flags & EventTap::shortcutMask) == EventTap::shiftFlag;
        });
    })) << "the trigger press was lost";
}

TEST_F(Desktop, AHeldKeyEmptiesTheBufferItCannotCount)
{
    AppSettings::shared().setConversionEnabled(true);
    TypingTracker tracker(installedTrackerServices());
    tracker.start();
    ASSERT_TRUE(tracker.isTapInstalled());
    keyboard.type(QStringLiteral("ab"));
    // The buffer has to be filled first, or finding it empty later would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return tracker.bufferText() == QStringLiteral("ab"); }));
    keyboard.hold(XK_c, 1200); // past the repeat delay: the field gets an unknown number of c
    // Two c's at least show that auto-repeat has set in; a single one could come from the press
    // alone.
    ASSERT_TRUE(waitUntil([&] { return field->value().value_or(QString()).startsWith(QStringLiteral("abcc")); }));
    EXPECT_TRUE(waitUntil([&] { return tracker.bufferText().isEmpty(); }))
        << "buffer holds \"" << tracker.bufferText().toStdString() << "\"";
    keyboard.type(QStringLiteral("d"));
    // Buffering starts again from nothing: "d" alone, without the "ab" from before the held key.
    EXPECT_TRUE(waitUntil([&] { return tracker.bufferText() == QStringLiteral("d"); }));
}

} // namespace

#include <X11/Xlib.h>

namespace {

// Connection that owns the keyboard grab. It must stay open for as long as the grab is to last,
// since the server releases a client's grabs when its connection closes.
Display *g_grabbing = nullptr;

// Uses a connection of its own so that the server treats the grab as another client's. Pair it
// with ungrabKeyboardElsewhere(), or the field does not get its keys and focus back.
bool grabKeyboardElsewhere()
{
    g_grabbing = XOpenDisplay(nullptr);
    if (!g_grabbing)
        return false;
    // Unlike a key grab, this request has a reply, so a refusal is known at once from the status.
    const bool taken = XGrabKeyboard(g_grabbing, DefaultRootWindow(g_grabbing), False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime)
        == GrabSuccess;
    XSync(g_grabbing, False);
    return taken;
}

// Does nothing when no connection is open. The exchange sets the global to null while handing the
// old pointer to XCloseDisplay, so a second call finds nothing to close; closing also sends the
// pending ungrab request.
void ungrabKeyboardElsewhere()
{
    if (!g_grabbing)
        return;
    XUngrabKeyboard(g_grabbing, CurrentTime);
    XCloseDisplay(std::exchange(g_grabbing, nullptr));
}

} // namespace
