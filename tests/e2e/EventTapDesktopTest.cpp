// The keyboard watch's hand-over to the main thread, with real XTest presses on the desktop's server. No
// application is needed: the watch sees every key of the session whichever window has the focus.
#include "DesktopFixture.h"

#include "Platform/Linux/X11EventTap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <utility>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

class EventTapDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP"))
            << "run this program through tests/e2e/with-desktop.sh";
        ASSERT_TRUE(keyboard.isOpen()) << "no X display";
    }

    // Letters only, each a plain key press: what the handler hears is exactly this text.
    void typeFast(const QString &letters)
    {
        for (const QChar c : letters)
            keyboard.press(XK_a + (c.unicode() - 'a'));
    }

    // The watch is up once a key typed now reaches the handler.
    static bool warmUp(UserKeyboard &keyboard, const QList<EventTap::Event> &events)
    {
        keyboard.press(XK_z);
        return waitUntil([&] { return !events.isEmpty(); });
    }

    // Starts the tap with a handler that keeps every event and lets it pass, and waits until it hears keys.
    bool startRecording(X11EventTap &tap, QList<EventTap::Event> &events)
    {
        return tap.start([&events](const EventTap::Event &event) {
            events.append(event);
            return EventTap::Disposition::Pass;
        }) && warmUp(keyboard, events);
    }

    UserKeyboard keyboard;
};

QString typedText(const QList<EventTap::Event> &events, qsizetype from = 0)
{
    QString text;
    for (qsizetype i = from; i < events.size(); ++i) {
        if (events[i].type == EventTap::EventType::KeyDown)
            text += events[i].textView();
    }
    return text;
}

QString letters(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

TEST_F(EventTapDesktop, ATriggersHandlerHasHeardEveryKeyTypedBeforeIt)
{
    X11EventTap tap;
    QList<EventTap::Event> events;
    QString heardAtTrigger;
    const EventTap::Shortcut trigger{49, EventTap::shiftFlag};
    ASSERT_TRUE(tap.start([&](const EventTap::Event &event) {
        events.append(event);
        if (event.type == EventTap::EventType::KeyDown && event.keyCode == trigger.keyCode &&
            (event.flags & EventTap::shortcutMask) == trigger.modifiers) {
            heardAtTrigger = typedText(events);
            return EventTap::Disposition::Swallow;
        }
        return EventTap::Disposition::Pass;
    }));
    tap.setSwallowedShortcuts({trigger});
    ASSERT_TRUE(waitUntil([] { return !grabIsFree(XK_space, 1u << 0); })) << "the tap never took Shift+Space";
    ASSERT_TRUE(warmUp(keyboard, events));
    const qsizetype start = events.size();

    // The keys before the trigger wait in the hand-over while this thread sleeps, the trigger's question
    // comes after them: the answer must be given with all of them heard. Short and long runs, the long
    // ones more than the hand-over's ring holds.
    for (const int count : {3, 1500}) {
        SCOPED_TRACE(std::to_string(count) + " keys before the trigger");
        heardAtTrigger.clear();
        const qsizetype before = events.size();
        const QString typed = letters(count);
        typeFast(typed);
        keyboard.press(XK_space, {XK_Shift_L});
        QThread::msleep(100);
        ASSERT_TRUE(waitUntil([&] { return !heardAtTrigger.isNull(); })) << "the trigger never reached the handler";
        EXPECT_EQ(typedText(events, before).toStdString(), (typed + u' ').toStdString());
        EXPECT_TRUE(heardAtTrigger.endsWith(typed + u' '))
            << "at the trigger the handler had heard \"" << heardAtTrigger.right(40).toStdString() << "\"";
    }
    EXPECT_GT(events.size(), start);
}

TEST_F(EventTapDesktop, ABurstLongerThanTheRingArrivesWholeAndInOrder)
{
    X11EventTap tap;
    QList<EventTap::Event> events;
    ASSERT_TRUE(startRecording(tap, events));
    const qsizetype before = events.size();
    const QString typed = letters(3000);
    // The main thread takes nothing while the keys arrive: the hand-over has to hold them all.
    typeFast(typed);
    QThread::msleep(200);
    ASSERT_TRUE(waitUntil([&] { return typedText(events, before).size() >= typed.size(); }))
        << "heard " << typedText(events, before).size() << " of " << typed.size() << " keys";
    QCoreApplication::processEvents();
    EXPECT_EQ(typedText(events, before).toStdString(), typed.toStdString());
    const auto others = std::count_if(events.begin() + before, events.end(), [](const EventTap::Event &event) {
        return event.type != EventTap::EventType::KeyDown;
    });
    EXPECT_EQ(others, 0) << "plain letters must not report the tap disabled";
}

TEST_F(EventTapDesktop, AStoppedTapDeliversNothingItHadQueuedNotEvenToItsNextHandler)
{
    X11EventTap tap;
    QList<EventTap::Event> first, second;
    ASSERT_TRUE(startRecording(tap, first));
    const qsizetype heardBefore = first.size();
    // These are read by the watch and wait in the hand-over: this thread does not run its loop.
    typeFast(QStringLiteral("abcdef"));
    QThread::msleep(300);
    tap.stop();
    ASSERT_TRUE(tap.start([&](const EventTap::Event &event) {
        second.append(event);
        return EventTap::Disposition::Pass;
    }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    keyboard.press(XK_x);
    ASSERT_TRUE(waitUntil([&] { return typedText(second).contains(u'x'); }));
    EXPECT_EQ(first.size(), heardBefore) << "the stopped tap's handler heard \""
                                         << typedText(first, heardBefore).toStdString() << "\"";
    EXPECT_EQ(typedText(second).toStdString(), "x");
    tap.stop();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(typedText(second).toStdString(), "x");
}

TEST_F(EventTapDesktop, AHandlerThatStopsOrRestartsTheTapHearsNothingQueuedBehindIt)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "stop and start again" : "stop");
        X11EventTap tap;
        QList<EventTap::Event> first, second;
        bool stopOnNext = false;
        const EventTap::Handler later = [&](const EventTap::Event &event) {
            second.append(event);
            return EventTap::Disposition::Pass;
        };
        ASSERT_TRUE(tap.start([&, restart, later](const EventTap::Event &event) {
            if (std::exchange(stopOnNext, false)) {
                if (restart)
                    tap.start(later);
                else
                    tap.stop();
            }
            // The handler's own state is still there after the tap let go of it.
            first.append(event);
            return EventTap::Disposition::Pass;
        }));
        ASSERT_TRUE(warmUp(keyboard, first));
        const qsizetype before = first.size();
        stopOnNext = true;
        // The first of these stops the tap while the others wait in the hand-over.
        typeFast(QStringLiteral("abcdef"));
        QThread::msleep(300);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_GT(first.size(), before) << "the keys never arrived";
        EXPECT_EQ(typedText(first, before).toStdString(), "a");
        EXPECT_EQ(tap.isStarted(), restart);
        if (restart) {
            EXPECT_TRUE(second.isEmpty()) << "the new handler heard \"" << typedText(second).toStdString() << "\"";
            keyboard.press(XK_x);
            EXPECT_TRUE(waitUntil([&] { return typedText(second) == QStringLiteral("x"); }))
                << "the new handler heard \"" << typedText(second).toStdString() << "\"";
        }
    }
}

TEST_F(EventTapDesktop, EachKeyArrivesWithTheWholeTextItTyped)
{
    X11EventTap tap;
    QList<EventTap::Event> events;
    ASSERT_TRUE(startRecording(tap, events));
    ASSERT_TRUE(tap.canPost());
    // One, two, three and four bytes of UTF-8; the last is two UTF-16 units. Characters the layout lacks are
    // typed through a key mapped for the moment, and the watch reads them with that mapping.
    const QString text = QStringLiteral("aé€ж😀Z");
    const qsizetype before = events.size();
    ASSERT_TRUE(tap.post({0, 0, true, text}));
    const auto ownText = [&] {
        QString typed;
        for (qsizetype i = before; i < events.size(); ++i) {
            if (events[i].type == EventTap::EventType::KeyDown &&
                events[i].sourceUserData == EventTap::syntheticEventTag)
                typed += events[i].textView();
        }
        return typed;
    };
    EXPECT_TRUE(waitUntil([&] { return ownText().size() >= text.size(); }));
    EXPECT_EQ(ownText().toStdString(), text.toStdString());
}

// A focused window of a connection of its own that writes down the key events it gets, as an application does.
class KeyWindow
{
public:
    KeyWindow()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 100, 0, 0, 0);
        // Left alone by the window manager: mapped at once, and the focus stays where it is put.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(m_display, m_window, CWOverrideRedirect, &attributes);
        XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        // The window manager may still move the focus late, as it falls back from a window closed just before
        // (a loaded machine runs it long after the close): the focus counts as taken once it stayed a while.
        QElapsedTimer held;
        waitUntil([&] {
            if (!drain())
                return false;
            if (focus() != m_window) {
                XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
                held.invalidate();
                return false;
            }
            if (!held.isValid())
                held.start();
            return held.elapsed() >= 300;
        });
    }
    ~KeyWindow()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    // What came so far, one word a key event: "+Alt_L" a press, "-Alt_L" a release, "~" marking a sent one.
    QStringList events()
    {
        drain();
        return m_events;
    }

private:
    Window focus() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus;
    }

    // Takes what the server sent; true once the window is mapped.
    bool drain()
    {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MapNotify)
                m_mapped = true;
            if (event.type != KeyPress && event.type != KeyRelease)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(m_display, KeyCode(event.xkey.keycode), 0, 0);
            const char *name = sym == NoSymbol ? "none" : XKeysymToString(sym);
            m_events << (event.xkey.send_event ? QStringLiteral("~") : QString())
                    + (event.type == KeyPress ? u'+' : u'-') + QString::fromLatin1(name);
        }
        return m_mapped;
    }

    Display *m_display = nullptr;
    Window m_window = 0;
    bool m_mapped = false;
    QStringList m_events;
};

// A swallowed Alt+Space: a quick release of Alt never reaches the application (a toolkit that hands a held-back
// Alt press on late would otherwise still take it for a lone Alt); a key pressed while Alt is still held gets
// there; an Alt held past the hold goes up after a key that types nothing. Keys typed afterwards arrive.
TEST_F(EventTapDesktop, TheSwallowedTriggersAltReachesTheApplicationNeverAlone)
{
    enum class Then { quickRelease, keyWhileHeld, heldLong };
    const std::pair<Then, const char *> rows[] = {
        {Then::quickRelease, "+Alt_L ~+none ~-none +b -b"},
        {Then::keyWhileHeld, "+Alt_L ~+none ~-none ~+x -x -Alt_L +b -b"},
        {Then::heldLong, "+Alt_L ~+none ~-none ~+none ~-none +none -none -Alt_L +b -b"},
    };
    X11EventTap tap;
    QList<EventTap::Event> events;
    const EventTap::Shortcut trigger{49, EventTap::optionFlag};
    ASSERT_TRUE(tap.start([&](const EventTap::Event &event) {
        events.append(event);
        const bool isTrigger = event.type == EventTap::EventType::KeyDown && event.keyCode == trigger.keyCode
            && (event.flags & EventTap::shortcutMask) == trigger.modifiers;
        return isTrigger ? EventTap::Disposition::Swallow : EventTap::Disposition::Pass;
    }));
    tap.setSwallowedShortcuts({trigger});
    ASSERT_TRUE(waitUntil([] { return !grabIsFree(XK_space, Mod1Mask); })) << "the tap never took Alt+Space";
    // One window for all rows: closing one between rows would hand the window manager a focus to move.
    KeyWindow window;
    for (const auto &[then, expected] : rows) {
        SCOPED_TRACE(expected);
        keyboard.press(XK_z);
        ASSERT_TRUE(waitUntil([&] { return window.events().endsWith(QStringLiteral("-z")); }))
            << "the window has no focus: " << window.events().join(u' ').toStdString();
        const qsizetype before = window.events().size();
        keyboard.down(XK_Alt_L);
        keyboard.down(XK_space);
        keyboard.up(XK_space);
        switch (then) {
        case Then::quickRelease:
            keyboard.up(XK_Alt_L);
            break;
        case Then::keyWhileHeld:
            keyboard.press(XK_x);
            keyboard.up(XK_Alt_L);
            break;
        case Then::heldLong:
            waitUntil([] { return false; }, 4 * X11EventTap::modifierHoldMs);
            keyboard.up(XK_Alt_L);
            break;
        }
        keyboard.press(XK_b);
        EXPECT_TRUE(waitUntil([&] { return window.events().endsWith(QStringLiteral("-b")); }));
        EXPECT_EQ(window.events().mid(before).join(u' ').toStdString(), expected);
    }
}

} // namespace
