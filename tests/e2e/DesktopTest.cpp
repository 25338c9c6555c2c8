#include "DesktopFixture.h"

#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/AtSpiConnection.h"
#include "Platform/Linux/X11EventTap.h"

#include <QElapsedTimer>
#include <X11/keysym.h>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using Element = Accessibility::Element;
using Range = Accessibility::Range;

std::shared_ptr<AtSpiConnection> connection()
{
    static auto connection = std::make_shared<AtSpiConnection>();
    return connection;
}

AtSpiAccessibility &accessibility()
{
    static AtSpiAccessibility instance(connection());
    return instance;
}

class Desktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP"))
            << "run this program through tests/e2e/with-desktop.sh";
        ASSERT_TRUE(connection()->isAvailable()) << "the accessibility bus cannot be reached";
        ASSERT_TRUE(accessibility().isProcessTrusted(false)) << "accessibility is not switched on in this session";
        ASSERT_TRUE(keyboard.isOpen()) << "no X display";
        field = std::make_unique<ZenityField>(accessibility());
        ASSERT_TRUE(field->start()) << field->reason().toStdString();
    }

    // Waits until the field holds exactly this text.
    void expectValue(const QString &expected)
    {
        std::optional<QString> seen;
        const bool reached = waitUntil([&] {
            seen = field->value();
            return seen == expected;
        });
        EXPECT_TRUE(reached) << "field holds \"" << seen.value_or(QStringLiteral("<absent>")).toStdString()
                             << "\", expected \"" << expected.toStdString() << "\"";
    }

    Accessibility::Value read(const char *name)
    {
        return accessibility().attribute(field->element(), QString::fromLatin1(name));
    }

    UserKeyboard keyboard;
    std::unique_ptr<ZenityField> field;
};

// Everything the handler heard, and the answer it gives.
struct Recorder
{
    QList<EventTap::Event> events;
    QList<EventTap::Shortcut> swallow;

    EventTap::Handler handler()
    {
        return [this](const EventTap::Event &event) {
            events.append(event);
            for (const auto &shortcut : swallow) {
                if (event.type == EventTap::EventType::KeyDown && event.keyCode == shortcut.keyCode
                    && (event.flags & EventTap::shortcutMask) == shortcut.modifiers && event.sourceUserData == 0)
                    return EventTap::Disposition::Swallow;
            }
            return EventTap::Disposition::Pass;
        };
    }

    QString typedText(bool own) const
    {
        QString text;
        for (const auto &event : events) {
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
    ASSERT_TRUE(waitUntil([&] { return read("AXSelectedTextRange").toRange() == Range{6, 0}; }));

    EXPECT_EQ(read("AXRole").toString(), QStringLiteral("AXTextField"));
    EXPECT_FALSE(read("AXSubrole").toString().has_value());
    EXPECT_EQ(read("AXNumberOfCharacters").toInteger(), 11);
    EXPECT_TRUE(read("AXHighestEditableAncestor").toElement()) << "an ordinary field counts as editable";
    EXPECT_EQ(accessibility().parameterizedAttribute(field->element(), QStringLiteral("AXStringForRange"), Range{0, 6})
                  .toString(),
              QStringLiteral("Hello "));
    EXPECT_EQ(accessibility().parameterizedAttribute(field->element(), QStringLiteral("AXStringForRange"), Range{6, 400})
                  .toString(),
              QStringLiteral("world"));

    const auto frame = read("AXFrame").toRect();
    ASSERT_TRUE(frame.has_value());
    const auto caret = accessibility()
                           .parameterizedAttribute(field->element(), QStringLiteral("AXBoundsForRange"), Range{6, 0})
                           .toRect();
    ASSERT_TRUE(caret.has_value());
    EXPECT_GT(caret->height(), 0);
    EXPECT_TRUE(frame->adjusted(-1, -1, 1, 1).contains(caret->center()))
        << "caret " << caret->x() << "," << caret->y() << " outside the field";
    const auto before = accessibility()
                            .parameterizedAttribute(field->element(), QStringLiteral("AXBoundsForRange"), Range{5, 1})
                            .toRect();
    ASSERT_TRUE(before.has_value());
    EXPECT_LE(before->right(), caret->x() + 1) << "the character before the caret lies to its left";

    const Element window = read("AXWindow").toElement();
    ASSERT_TRUE(window);
    const auto windowFrame = accessibility().attribute(window, QStringLiteral("AXFrame")).toRect();
    ASSERT_TRUE(windowFrame.has_value());
    EXPECT_TRUE(windowFrame->contains(*frame));

    // The system-wide element follows focus events to the same field.
    const Element focused =
        accessibility().attribute(accessibility().systemWideElement(), QStringLiteral("AXFocusedUIElement")).toElement();
    ASSERT_TRUE(focused);
    EXPECT_EQ(accessibility().attribute(focused, QStringLiteral("AXValue")).toString(), QStringLiteral("Hello world"));
}

TEST_F(Desktop, WritesReplaceTheRunAndMoveTheCaret)
{
    keyboard.type(QStringLiteral("teh cat sat"));
    expectValue(QStringLiteral("teh cat sat"));
    EXPECT_EQ(accessibility().isAttributeSettable(field->element(), QStringLiteral("AXSelectedText")), true);
    EXPECT_EQ(accessibility().isAttributeSettable(field->element(), QStringLiteral("AXSelectedTextRange")), true);

    ASSERT_TRUE(accessibility().setAttribute(field->element(), QStringLiteral("AXSelectedTextRange"), Range{0, 3}));
    EXPECT_EQ(read("AXSelectedTextRange").toRange(), (Range{0, 3}));
    EXPECT_EQ(read("AXSelectedText").toString(), QStringLiteral("teh"));
    ASSERT_TRUE(accessibility().setAttribute(field->element(), QStringLiteral("AXSelectedText"), QStringLiteral("thé")));
    expectValue(QStringLiteral("thé cat sat"));
    EXPECT_EQ(read("AXSelectedTextRange").toRange(), (Range{3, 0}));

    // Offsets stay in UTF-16 units across characters outside the basic plane.
    ASSERT_TRUE(accessibility().setAttribute(field->element(), QStringLiteral("AXSelectedTextRange"), Range{4, 0}));
    ASSERT_TRUE(accessibility().setAttribute(field->element(), QStringLiteral("AXSelectedText"), QStringLiteral("😀")));
    expectValue(QStringLiteral("thé 😀cat sat"));
    EXPECT_EQ(read("AXSelectedTextRange").toRange(), (Range{6, 0}));
    EXPECT_EQ(accessibility().parameterizedAttribute(field->element(), QStringLiteral("AXStringForRange"), Range{6, 3})
                  .toString(),
              QStringLiteral("cat"));
}

TEST_F(Desktop, TypedKeysReachTheHandlerAndATriggerIsSwallowed)
{
    X11EventTap tap;
    Recorder recorder;
    recorder.swallow = {{49, EventTap::shiftFlag}};
    ASSERT_TRUE(tap.start(recorder.handler()));
    tap.setSwallowedShortcuts(recorder.swallow);

    keyboard.type(QStringLiteral("ab"));
    keyboard.press(XK_space, {XK_Shift_L}); // the trigger: the field must never see it
    keyboard.type(QStringLiteral("cd e"));
    expectValue(QStringLiteral("abcd e"));
    ASSERT_TRUE(waitUntil([&] { return recorder.typedText(false) == QStringLiteral("ab cd e"); }))
        << "handler heard \"" << recorder.typedText(false).toStdString() << "\"";

    int triggers = 0;
    for (const auto &event : recorder.events) {
        if (event.keyCode == 49 && (event.flags & EventTap::shortcutMask) == EventTap::shiftFlag)
            ++triggers;
        EXPECT_EQ(event.sourceUserData, 0) << "the user's keys carry no tag";
    }
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(recorder.events.first().keyCode, 0) << "the A key is virtual key 0";
}

TEST_F(Desktop, PostedKeysAndUnicodeTextArriveTaggedAndIntact)
{
    X11EventTap tap;
    Recorder recorder;
    ASSERT_TRUE(tap.start(recorder.handler()));
    ASSERT_TRUE(tap.canPost());

    const QString text = QStringLiteral("Café naïve — Привет, 日本語のテキスト ✓ ß");
    ASSERT_TRUE(tap.post({0, 0, true, text}));
    ASSERT_TRUE(tap.post({0, 0, false, text}));
    expectValue(text);

    // Two backspaces, two lefts and a typed letter.
    for (qint64 key : {51, 51, 123, 123}) {
        ASSERT_TRUE(tap.post({key, 0, true, {}}));
        ASSERT_TRUE(tap.post({key, 0, false, {}}));
    }
    ASSERT_TRUE(tap.post({0, 0, true, QStringLiteral("x")}));
    expectValue(QStringLiteral("Café naïve — Привет, 日本語のテキストx ✓"));

    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() >= text.toUcs4().size(); }));
    EXPECT_TRUE(recorder.typedText(false).isEmpty()) << "posted keys must come back tagged";
}

TEST_F(Desktop, AHungApplicationAnswersAbsentWithinTheTimeOut)
{
    accessibility().setMessagingTimeout(field->element(), 0.3);
    ASSERT_EQ(::kill(pid_t(field->processId()), SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    const auto value = read("AXValue");
    const qint64 elapsed = timer.elapsed();
    ::kill(pid_t(field->processId()), SIGCONT);
    EXPECT_TRUE(value.isAbsent());
    EXPECT_LT(elapsed, 2000) << "the read waited " << elapsed << " ms";
    accessibility().setMessagingTimeout(field->element(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return field->value().has_value(); })) << "the field answers again";
}

} // namespace
