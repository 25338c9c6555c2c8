// The whole conversion against real applications, driven only by key presses a user would make: a mistyped run
// is fixed by the trigger, cycled by further presses and put back as typed at the end of the cycle.
#include "ConversionDesktopFixture.h"

#include "Core/Text/WriteBack/TextReplacer.h"
#include "LogWatch.h"
#include "Platform/Workspace.h"

#include <QFile>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/keysym.h>

namespace {

TEST_F(ConversionDesktop, AGtkFieldIsFixedCycledAndRestoredByTheTrigger)
{
    FieldApp field(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title=Velloq field")});
    ASSERT_TRUE(field.start()) << field.reason().toStdString();
    fixCycleAndRestore(field);
    EXPECT_EQ(underline.calls.value(0), QStringLiteral("show 1")) << "the run was underlined from its geometry";
}

TEST_F(ConversionDesktop, TheLineTriggerFixesTheWholeLine)
{
    FieldApp field(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title=Velloq field")});
    ASSERT_TRUE(field.start()) << field.reason().toStdString();
    keyboard.type(QStringLiteral("i has teh cat"));
    expectValue(field, QStringLiteral("i has teh cat"));
    keyboard.press(XK_Left);
    keyboard.press(XK_Left);
    keyboard.press(XK_Left);
    // As a user would, press the trigger once the caret has moved: the keys and the field's reads travel apart.
    ASSERT_TRUE(waitUntil([&] { return field.selection() == Accessibility::Range{10, 0}; })) << "the caret did not move";
    answers.push_back({QStringLiteral("I have the cat.")});
    pressTrigger(true);
    expectValue(field, QStringLiteral("I have the cat."));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value("text").toString(), QStringLiteral("i has teh cat"));
    EXPECT_EQ(requests[0].value("client").toObject().value("scope").toString(), QStringLiteral("line"));
}

TEST_F(ConversionDesktop, AQtFieldIsFixedCycledAndRestoredByTheTrigger)
{
    FieldApp field(QStringLiteral(VELLOQ_TEST_QT_FIELD), {});
    ASSERT_TRUE(field.start()) << field.reason().toStdString();
    fixCycleAndRestore(field);
}

// Nothing of a terminal can be read: the typed characters are the text and keys do the editing.
TEST_F(ConversionDesktop, ATerminalIsFixedAndCycledFromWhatWasTyped)
{
    const std::pair<int, const char *> cases[] = {{1, "echo the cat"}, {2, "echo tea cat"}, {3, "echo teh cat"}};
    for (const auto &[presses, expected] : cases) {
        SCOPED_TRACE(presses);
        TerminalLine terminal;
        ASSERT_TRUE(terminal.start()) << "xterm did not come up focused";
        waitUntil([] { return false; }, 200);
        keyboard.type(QStringLiteral("echo teh cat"));
        ASSERT_TRUE(waitUntil([&] { return tracker.bufferText().endsWith(QStringLiteral("echo teh cat")); }))
            << "buffer holds \"" << tracker.bufferText().toStdString() << '"';
        answers.clear();
        answers.push_back({QStringLiteral("echo the cat"), QStringLiteral("echo tea cat")});
        const qsizetype before = requests.size();
        for (int i = 0; i < presses; ++i)
            pressTrigger();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.last().value("client").toObject().value("source").toString(), QStringLiteral("buffer"));
        waitUntil([] { return false; }, 200);
        keyboard.press(XK_Return);
        EXPECT_EQ(terminal.line(), QString::fromLatin1(expected));
        // The next terminal starts a fresh conversion.
        controller->userEdit(QStringLiteral("key 36"));
    }
}

// A candidate that would do more than edit the run never reaches the field: with nothing else to offer the
// press fails and the field stays as typed; beside a clean candidate, the clean one is written.
TEST_F(ConversionDesktop, HostileCandidatesLeaveTheFieldAsTypedOrFixedCleanly)
{
    struct Row
    {
        const char *name;
        QStringList candidates;
        QString expected;
    };
    const QString typed = QStringLiteral("teh cat");
    const Row rows[] = {
        {"a line break", {QStringLiteral("the\ncat")}, typed},
        {"a NUL", {QStringLiteral("the") + QChar(0) + QStringLiteral(" cat")}, typed},
        {"an escape sequence", {QStringLiteral("the \x1b[2Jcat")}, typed},
        {"a bidirectional override", {QStringLiteral("the ") + QChar(0x202E) + QStringLiteral("tac")}, typed},
        {"a lone surrogate", {QStringLiteral("the c") + QChar(0xD800) + QStringLiteral("at")}, typed},
        {"far longer than the run", {QString(5000, QLatin1Char('x'))}, typed},
        {"hostile ones before a clean one",
         {QStringLiteral("the") + QChar(0x2028) + QStringLiteral("cat"), QStringLiteral("the\rcat"),
          QStringLiteral("the cat")},
         QStringLiteral("the cat")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FieldApp field(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title=Velloq field")});
        ASSERT_TRUE(field.start()) << field.reason().toStdString();
        keyboard.type(typed);
        expectValue(field, typed);
        answers.clear();
        answers.push_back(row.candidates);
        pressTrigger();
        expectValue(field, row.expected);
        controller->userEdit(QStringLiteral("next row"));
    }
}

// A line break from the service would have entered a shell command; the terminal runs only what was typed.
TEST_F(ConversionDesktop, ATerminalRunsNoCommandFromTheService)
{
    TerminalLine terminal(true);
    ASSERT_TRUE(terminal.start()) << "xterm did not come up focused";
    waitUntil([] { return false; }, 200);
    const QString marker = terminal.folder() + QStringLiteral("/ran");
    keyboard.type(QStringLiteral("echo teh cat"));
    ASSERT_TRUE(waitUntil([&] { return tracker.bufferText().endsWith(QStringLiteral("echo teh cat")); }));
    answers.clear();
    answers.push_back({QStringLiteral("echo the cat; touch %1\nx").arg(marker)});
    pressTrigger();
    waitUntil([] { return false; }, 300);
    keyboard.press(XK_Return);
    EXPECT_EQ(terminal.line(), QStringLiteral("echo teh cat"));
    EXPECT_FALSE(QFile::exists(marker)) << "the service's text ran as a command";
}

// The first element under element with that role, depth first.
Accessibility::Element firstWithRole(const Accessibility::Element &element, const QString &role, int depth = 0)
{
    Accessibility &accessibility = Accessibility::shared();
    if (accessibility.attribute(element, AXAttribute::Role).toString() == role)
        return element;
    if (depth >= 12)
        return {};
    const auto children = accessibility.attribute(element, AXAttribute::Children).toElements();
    for (const Accessibility::Element &child : children.value_or(QList<Accessibility::Element>()))
        if (const Accessibility::Element found = firstWithRole(child, role, depth + 1))
            return found;
    return {};
}

// Keys are meant for the field the press read: when the application moves the focus elsewhere while the
// service works (here to a button of the same window, with no key, click or other window that would end the
// press), none goes out. Typed into the button, the candidate's space would press it and close the form.
TEST_F(ConversionDesktop, KeysNeverGoWhereTheFocusMovedDuringThePress)
{
    FieldApp field(QStringLiteral("zenity"), {QStringLiteral("--forms"), QStringLiteral("--title=Velloq form"),
                                              QStringLiteral("--add-entry=Name")});
    ASSERT_TRUE(field.start()) << field.reason().toStdString();
    Accessibility &accessibility = Accessibility::shared();
    const auto focusedNow = [&] {
        const auto app = accessibility.applicationElement(field.processId());
        return app ? accessibility.attribute(app, AXAttribute::FocusedUIElement).toElement() : Accessibility::Element();
    };
    const Accessibility::Element button =
        firstWithRole(accessibility.applicationElement(field.processId()), AXRole::Button);
    ASSERT_TRUE(button) << "the form has no button on the accessibility bus";
    const auto front = Workspace::shared().frontmostApplication();
    ASSERT_TRUE(front && !front->bundleIdentifier.isEmpty());
    // Written with keys, as in an application that takes no accessibility write.
    defaults.setStringList(TextReplacer::keyboardOnlyList, {front->bundleIdentifier});
    startController();
    keyboard.type(QStringLiteral("teh cat"));
    expectValue(field, QStringLiteral("teh cat"));
    answers.push_back({QStringLiteral("the cat")});
    standin.injectFault(QStringLiteral("/api/convert"), CloudStandin::Fault::heldBack());

    const int before = finished;
    keyboard.press(XK_space, {XK_Alt_L});
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 1; })) << log.text().toStdString();
    ASSERT_TRUE(accessibility.setAttribute(button, AXAttribute::Focused, true));
    ASSERT_TRUE(waitUntil([&] { return accessibility.isSameElement(focusedNow(), button).value_or(false); }))
        << "the button did not take the focus";
    LogWatch writing;
    standin.releaseHeld();
    ASSERT_TRUE(waitForFinished(before)) << "the press did not run to its end";
    waitUntil([] { return false; }, 300);

    EXPECT_EQ(field.value(), QStringLiteral("teh cat")) << "the form was closed or its field changed";
    EXPECT_TRUE(writing.contains(QStringLiteral("insert: the focus left the field that was read — no key sent")))
        << writing.text().toStdString();
    EXPECT_FALSE(writing.contains(QStringLiteral("converted"))) << writing.text().toStdString();
}

TEST_F(ConversionDesktop, APasswordFieldIsDeclinedAndLeftUntouched)
{
    ZenityField field(Accessibility::shared(), true);
    ASSERT_TRUE(field.start()) << field.reason().toStdString();
    keyboard.type(QStringLiteral("hunter2"));
    ASSERT_TRUE(waitUntil([&] { return field.value().value_or(QString()).size() == 7; }));
    answers.push_back({QStringLiteral("never")});
    // While a password field has the focus the keyboard watch stands aside, so the press may never reach the
    // conversion; either way nothing may be read, sent or written.
    keyboard.press(XK_space, {XK_Alt_L});
    waitUntil([&] { return !controller->isConverting() && false; }, 500);
    EXPECT_TRUE(requests.isEmpty()) << log.text().toStdString();
    EXPECT_EQ(field.value().value_or(QString()).size(), 7);
    EXPECT_TRUE(hud.shown.isEmpty());
    EXPECT_TRUE(underline.calls.isEmpty());
}

} // namespace
