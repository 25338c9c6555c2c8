// The keyboard watch and the secure-input guard against real applications: dead keys and compose sequences
// in a GTK field, an answer to a grabbed trigger that comes late, and a focused element that does not say
// what it is.
#include "DesktopFixture.h"

#include "Core/AppSettings.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Platform/EventTap.h"
#include "Platform/Linux/X11EventTap.h"
#include "TrackerServices.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDBusVariant>
#include <QThread>
#include <gtest/gtest.h>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class TypingCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP"))
            << "run this program through tests/e2e/with-desktop.sh";
        ASSERT_TRUE(dynamic_cast<X11EventTap *>(&EventTap::shared())) << "the X11 keyboard watch did not install";
        ASSERT_TRUE(Accessibility::shared().isProcessTrusted(false)) << "accessibility is not switched on";
        ASSERT_TRUE(keyboard.isOpen()) << "no X display";
        field = std::make_unique<ZenityField>(Accessibility::shared());
        ASSERT_TRUE(field->start()) << field->reason().toStdString();
    }

    QString value() const { return field->value().value_or(QStringLiteral("<absent>")); }

    UserKeyboard keyboard;
    std::unique_ptr<ZenityField> field;
};

// Keysyms bound to keys that type nothing, for the length of a test, as a user's layout would hold them.
class BoundKeys
{
public:
    BoundKeys()
        : m_display(XOpenDisplay(nullptr))
    {
    }

    ~BoundKeys()
    {
        for (KeyCode code : m_bound) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(m_display, code, 1, &none, 1);
        }
        if (m_display) {
            XSync(m_display, False);
            XCloseDisplay(m_display);
        }
    }

    // A key that types this keysym; 0 when no key is free.
    KeyCode bind(KeySym keysym)
    {
        int min = 0, max = 0, perCode = 0;
        XDisplayKeycodes(m_display, &min, &max);
        KeySym *map = XGetKeyboardMapping(m_display, KeyCode(min), max - min + 1, &perCode);
        KeyCode free = 0;
        for (int code = max; code >= min && !free; --code) {
            bool empty = !m_bound.contains(KeyCode(code));
            for (int i = 0; i < perCode && empty; ++i)
                empty = map[(code - min) * perCode + i] == NoSymbol;
            if (empty)
                free = KeyCode(code);
        }
        XFree(map);
        if (!free)
            return 0;
        KeySym syms[2] = {keysym, keysym};
        XChangeKeyboardMapping(m_display, free, 2, syms, 1);
        XSync(m_display, False);
        m_bound.append(free);
        return free;
    }

    void press(KeyCode code)
    {
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XSync(m_display, False);
        QThread::msleep(2);
    }

private:
    Display *m_display;
    QList<KeyCode> m_bound;
};

TEST_F(TypingCapture, DeadKeysAndComposeSequencesReachTheBufferAsTheFieldShowsThem)
{
    BoundKeys keys;
    const KeyCode deadAcute = keys.bind(XK_dead_acute);
    const KeyCode deadDiaeresis = keys.bind(XK_dead_diaeresis);
    const KeyCode compose = keys.bind(XK_Multi_key);
    ASSERT_TRUE(deadAcute && deadDiaeresis && compose) << "no free keys for the dead and compose keys";
    waitUntil([] { return false; }, 200); // the applications take the new map

    AppSettings::shared().setConversionEnabled(true);
    TypingTracker tracker(installedTrackerServices());
    tracker.start();
    ASSERT_TRUE(tracker.isTapInstalled());

    // One key of a sequence: a bound key, or a character typed on the layout.
    struct Key
    {
        KeyCode bound = 0;
        char typed = 0;
    };
    struct Case
    {
        const char *name;
        QList<Key> keys;
        const char *shown; // what the field shows between "a" and "x"; null when input methods differ
    };
    const Case cases[] = {
        {"dead acute, e", {{deadAcute}, {0, 'e'}}, "é"},
        {"dead diaeresis, u", {{deadDiaeresis}, {0, 'u'}}, "ü"},
        {"compose, apostrophe, e", {{compose}, {0, '\''}, {0, 'e'}}, "é"},
        {"compose, o, e", {{compose}, {0, 'o'}, {0, 'e'}}, "œ"},
        {"a sequence that breaks off", {{deadAcute}, {0, 'q'}}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keyboard.press(XK_a, {XK_Control_L}); // select all, then delete: an empty field and buffer
        keyboard.press(XK_BackSpace);
        ASSERT_TRUE(waitUntil([&] { return value().isEmpty() && tracker.bufferText().isEmpty(); }))
            << "field \"" << value().toStdString() << "\", buffer \"" << tracker.bufferText().toStdString() << "\"";

        keyboard.type(QStringLiteral("a"));
        for (const Key &key : c.keys) {
            if (key.bound)
                keys.press(key.bound);
            else
                keyboard.type(QString(QLatin1Char(key.typed)));
        }
        keyboard.type(QStringLiteral("x"));
        if (c.shown) {
            const QString expected = QStringLiteral("a") + QString::fromUtf8(c.shown) + QStringLiteral("x");
            ASSERT_TRUE(waitUntil([&] { return value() == expected; })) << "field \"" << value().toStdString() << "\"";
            EXPECT_TRUE(waitUntil([&] { return tracker.bufferText() == expected; }))
                << "buffer \"" << tracker.bufferText().toStdString() << "\", field \"" << expected.toStdString() << "\"";
        } else {
            // Whatever the field made of it, the buffer holds nothing the field does not end with.
            ASSERT_TRUE(waitUntil([&] { return value().endsWith(QLatin1Char('x')); }));
            ASSERT_TRUE(waitUntil([&] { return tracker.bufferText().endsWith(QLatin1Char('x')); }));
            EXPECT_TRUE(value().endsWith(tracker.bufferText()))
                << "buffer \"" << tracker.bufferText().toStdString() << "\", field \"" << value().toStdString() << "\"";
        }
    }
}

TEST_F(TypingCapture, AGrabbedTriggerIsEitherSwallowedAndHandledOrReplayedAndNotHandled)
{
    const EventTap::Shortcut trigger{49, EventTap::shiftFlag};
    struct Heard
    {
        int triggers = 0;
        int timeouts = 0;
    } heard;
    int handlerMs = 0;
    X11EventTap tap;
    tap.setSwallowedShortcuts({trigger});
    ASSERT_TRUE(tap.start([&](const EventTap::Event &event) {
        if (event.type == EventTap::EventType::TapDisabledByTimeout)
            ++heard.timeouts;
        if (event.type != EventTap::EventType::KeyDown || event.keyCode != trigger.keyCode
            || (event.flags & EventTap::shortcutMask) != trigger.modifiers)
            return EventTap::Disposition::Pass;
        ++heard.triggers;
        QThread::msleep(ulong(handlerMs)); // the handler's work, on the main thread
        return EventTap::Disposition::Swallow;
    }));

    struct Case
    {
        const char *name;
        int busyBeforeMs; // the main thread is busy when the press arrives
        int handlerMs;
        bool swallowed;
    };
    const Case cases[] = {
        {"an answer that comes after the deadline still counts", 0, X11EventTap::handlerDeadlineMs + 150, true},
        {"a handler that starts shortly before the deadline", X11EventTap::handlerDeadlineMs - 150, 300, true},
        {"a handler that could not start in time never hears the press", X11EventTap::handlerDeadlineMs + 300, 0,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keyboard.press(XK_a, {XK_Control_L});
        keyboard.press(XK_BackSpace);
        ASSERT_TRUE(waitUntil([&] { return value().isEmpty(); }));
        heard = {};
        handlerMs = c.handlerMs;

        keyboard.type(QStringLiteral("a"));
        ASSERT_TRUE(waitUntil([&] { return value() == QStringLiteral("a"); }));
        keyboard.press(XK_space, {XK_Shift_L});
        if (c.busyBeforeMs)
            QThread::msleep(ulong(c.busyBeforeMs));
        keyboard.type(QStringLiteral("b"));
        const QString expected = c.swallowed ? QStringLiteral("ab") : QStringLiteral("a b");
        EXPECT_TRUE(waitUntil([&] { return value() == expected; })) << "field \"" << value().toStdString() << "\"";
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(heard.triggers, c.swallowed ? 1 : 0);
        EXPECT_EQ(heard.timeouts, c.swallowed ? 0 : 1);
    }
}

// An accessible application on the accessibility bus that takes focus and then cannot say what it is.
class SilentApplication : public QDBusVirtualObject
{
public:
    // Refuses: every request fails at once; NeverAnswers: none is answered; Password: it says it is a
    // password field and refuses the rest.
    enum class Answer { Refuses, NeverAnswers, Password };

    explicit SilentApplication(Answer answer)
        : m_bus(QDBusConnection::connectToBus(busAddress(), QStringLiteral("velloq-silent-application")))
        , m_answer(answer)
    {
        // Without an object at the path the bus library refuses every request at once.
        if (answer != Answer::Refuses)
            m_bus.registerVirtualObject(path(), this, QDBusConnection::SubPath);
    }

    ~SilentApplication() override
    {
        m_bus.unregisterObject(path(), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("velloq-silent-application"));
    }

    bool isConnected() const { return m_bus.isConnected(); }

    // The focus event an application sends when one of its elements takes the keyboard, or loses it.
    bool takeFocus(bool focused = true)
    {
        QDBusMessage event = QDBusMessage::createSignal(path(), QStringLiteral("org.a11y.atspi.Event.Object"),
                                                        QStringLiteral("StateChanged"));
        event << QStringLiteral("focused") << (focused ? 1 : 0) << 0 << QVariant::fromValue(QDBusVariant(0))
              << QVariantMap();
        return m_bus.send(event);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (m_answer == Answer::Password) {
            constexpr uint passwordTextRole = 40;
            connection.send(message.member() == QLatin1String("GetRole")
                                ? message.createReply(QVariant::fromValue(passwordTextRole))
                                : message.createErrorReply(QDBusError::UnknownMethod, QString()));
        }
        return true; // otherwise no reply
    }

private:
    static QString path() { return QStringLiteral("/org/a11y/atspi/accessible/silent"); }

    static QString busAddress()
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        return reply.arguments().value(0).toString();
    }

    QDBusConnection m_bus;
    Answer m_answer;
};

TEST_F(TypingCapture, AFocusedElementThatCannotSayWhatItIsCountsAsSecureUntilTheNextFocus)
{
    AppSettings::shared().setConversionEnabled(true);
    TypingTracker tracker(installedTrackerServices());
    tracker.start();
    ASSERT_TRUE(tracker.isTapInstalled());

    for (const auto answer : {SilentApplication::Answer::Refuses, SilentApplication::Answer::NeverAnswers}) {
        SCOPED_TRACE(answer == SilentApplication::Answer::Refuses ? "the role read fails" : "the role read times out");
        ASSERT_TRUE(waitUntil([] { return !EventTap::shared().isSecureInputEnabled(); })) << "a plain field has focus";
        SilentApplication silent(answer);
        ASSERT_TRUE(silent.isConnected());
        ASSERT_TRUE(silent.takeFocus());
        EXPECT_TRUE(waitUntil([] { return EventTap::shared().isSecureInputEnabled(); }));

        // Keys typed now must not reach the buffer, whatever has the keyboard.
        keyboard.type(QStringLiteral("secret"));
        ASSERT_TRUE(waitUntil([&] { return value().endsWith(QStringLiteral("secret")); }));
        waitUntil([] { return false; }, 150);
        EXPECT_TRUE(tracker.bufferText().isEmpty()) << "buffer \"" << tracker.bufferText().toStdString() << "\"";

        // The next focus event tells again.
        field = std::make_unique<ZenityField>(Accessibility::shared());
        ASSERT_TRUE(field->start()) << field->reason().toStdString();
        EXPECT_TRUE(waitUntil([] { return !EventTap::shared().isSecureInputEnabled(); }));
        keyboard.type(QStringLiteral("ok"));
        EXPECT_TRUE(waitUntil([&] { return tracker.bufferText() == QStringLiteral("ok"); }));
    }
}

// Toolkits take the focus from a field for a moment when its window is activated again; the keys typed
// meanwhile still go to the password field.
TEST_F(TypingCapture, APasswordFieldThatLosesTheFocusForAMomentKeepsTypingOutOfTheBuffer)
{
    AppSettings::shared().setConversionEnabled(true);
    TypingTracker tracker(installedTrackerServices());
    tracker.start();
    ASSERT_TRUE(tracker.isTapInstalled());
    ASSERT_TRUE(waitUntil([] { return !EventTap::shared().isSecureInputEnabled(); })) << "a plain field has focus";

    SilentApplication password(SilentApplication::Answer::Password);
    ASSERT_TRUE(password.isConnected());
    ASSERT_TRUE(password.takeFocus());
    ASSERT_TRUE(waitUntil([] { return EventTap::shared().isSecureInputEnabled(); }));
    ASSERT_TRUE(password.takeFocus(false));
    waitUntil([] { return false; }, 250); // the focus-out is in
    keyboard.type(QStringLiteral("secret"));
    ASSERT_TRUE(waitUntil([&] { return value().endsWith(QStringLiteral("secret")); }));
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(tracker.bufferText().isEmpty()) << "buffer \"" << tracker.bufferText().toStdString() << "\"";

    // No focus came back: the field was left, and typing is buffered again.
    EXPECT_TRUE(waitUntil([] { return !EventTap::shared().isSecureInputEnabled(); }));
    keyboard.type(QStringLiteral("ok"));
    EXPECT_TRUE(waitUntil([&] { return tracker.bufferText() == QStringLiteral("ok"); }));
}

// A toolkit that makes a field's accessible only after the field took the focus never sends that focus event;
// here another application's focus event is the last one heard. The field in front is found all the same.
TEST_F(TypingCapture, TheFocusedFieldInFrontIsFoundWhenNoFocusEventToldOfIt)
{
    keyboard.type(QStringLiteral("seen"));
    ASSERT_TRUE(waitUntil([&] { return value() == QStringLiteral("seen"); }));
    SilentApplication silent(SilentApplication::Answer::Refuses);
    ASSERT_TRUE(silent.isConnected());
    ASSERT_TRUE(silent.takeFocus());
    ASSERT_TRUE(waitUntil([] { return EventTap::shared().isSecureInputEnabled(); })) << "the focus event is in";

    Accessibility &accessibility = Accessibility::shared();
    const Accessibility::Element focused =
        accessibility.attribute(accessibility.systemWideElement(), AXAttribute::FocusedUIElement).toElement();
    ASSERT_TRUE(focused);
    EXPECT_EQ(accessibility.attribute(focused, AXAttribute::Value).toString(), QStringLiteral("seen"));
}

} // namespace
