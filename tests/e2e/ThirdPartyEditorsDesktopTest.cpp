// The conversion in editors nobody here wrote, installed from the distribution: a GTK editor, a Qt editor
// with a menu bar (which opens its menus on a lone Alt) and a GTK entry, written through the accessibility
// layer and with keys, pressed with real X key events as a user presses them.
#include "ConversionDesktopFixture.h"

#include "Platform/Workspace.h"

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/keysym.h>

namespace {

struct Editor
{
    const char *name;
    QString program;
    QStringList arguments;
};

QProcessEnvironment qtAccessibility()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return environment;
}

const Editor gtkEditor{"GTK editor", QStringLiteral("mousepad"), {QStringLiteral("--disable-server")}};
const Editor qtEditor{"Qt editor with a menu bar", QStringLiteral("featherpad"), {QStringLiteral("--standalone")}};
const Editor gtkEntry{"GTK entry", QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title=Velloq field")}};

class ThirdPartyEditors : public ConversionDesktop
{
protected:
    // The editor started and focused; none (with a failure recorded) when it does not come up.
    std::unique_ptr<FieldApp> open(const Editor &editor)
    {
        auto field = std::make_unique<FieldApp>(editor.program, editor.arguments,
                                                editor.program == QLatin1String("featherpad") ? qtAccessibility()
                                                                                              : QProcessEnvironment());
        if (field->start())
            return field;
        ADD_FAILURE() << editor.name << ": " << field->reason().toStdString();
        return nullptr;
    }

    // Lists the frontmost application as one that takes only keys, as the program does once it has learnt so.
    void writeWithKeys()
    {
        const auto front = Workspace::shared().frontmostApplication();
        ASSERT_TRUE(front && !front->bundleIdentifier.isEmpty());
        defaults.setStringList(QStringLiteral("keyboardOnlyBundleIDs"), {front->bundleIdentifier});
        startController();
    }

    void forgetKeyboardOnly()
    {
        defaults.remove(QStringLiteral("keyboardOnlyBundleIDs"));
        startController();
    }
};

// In each editor, both ways of writing: the field holds each candidate in turn, the focus never leaves it (no
// menu or dialog opened), and the keys typed afterwards land in it.
TEST_F(ThirdPartyEditors, EachEditorIsFixedCycledAndRestored)
{
    for (const Editor &editor : {gtkEditor, qtEditor, gtkEntry}) {
        for (const bool keys : {false, true}) {
            SCOPED_TRACE(std::string(editor.name) + (keys ? ", with keys" : ", through accessibility"));
            requests.clear();
            answers.clear();
            const auto field = open(editor);
            if (!field)
                continue;
            if (keys)
                writeWithKeys();
            fixCycleAndRestore(*field);
            forgetKeyboardOnly();
        }
    }
}

// The trigger's Alt let go at different moments around a write made with keys (a terminal takes nothing
// else): what the user types next arrives as plain keys, and Alt still held makes the next Space a cycle.
TEST_F(ThirdPartyEditors, AltLetGoDuringAfterOrNeverAroundAKeyWrite)
{
    enum class Release { sixtyMsAfterTheSpace, afterTheWrite, heldForASecondPress };
    const std::pair<Release, const char *> rows[] = {
        {Release::sixtyMsAfterTheSpace, "echo the cat ok"},
        {Release::afterTheWrite, "echo the cat ok"},
        {Release::heldForASecondPress, "echo tea cat ok"},
    };
    for (const auto &[release, expected] : rows) {
        SCOPED_TRACE(expected);
        TerminalLine terminal;
        ASSERT_TRUE(terminal.start()) << "xterm did not come up focused";
        keyboard.type(QStringLiteral("echo teh cat"));
        ASSERT_TRUE(waitUntil([&] { return tracker.bufferText().endsWith(QStringLiteral("echo teh cat")); }));
        answers.clear();
        answers.push_back({QStringLiteral("echo the cat"), QStringLiteral("echo tea cat")});
        const int before = finished;
        keyboard.down(XK_Alt_L);
        keyboard.down(XK_space);
        switch (release) {
        case Release::sixtyMsAfterTheSpace:
            // The write is under way by then; the Alt goes up before the Space does.
            waitUntil([] { return false; }, 60);
            keyboard.up(XK_Alt_L);
            keyboard.up(XK_space);
            EXPECT_TRUE(waitForFinished(before));
            break;
        case Release::afterTheWrite:
            keyboard.up(XK_space);
            EXPECT_TRUE(waitForFinished(before));
            waitUntil([] { return false; }, 300);
            keyboard.up(XK_Alt_L);
            break;
        case Release::heldForASecondPress:
            keyboard.up(XK_space);
            EXPECT_TRUE(waitForFinished(before));
            keyboard.press(XK_space);
            EXPECT_TRUE(waitForFinished(before + 1)) << "the Space pressed with Alt still held did not cycle";
            keyboard.up(XK_Alt_L);
            break;
        }
        keyboard.type(QStringLiteral(" ok"));
        keyboard.press(XK_Return);
        EXPECT_EQ(terminal.line(), QString::fromLatin1(expected));
        // The next terminal starts a fresh conversion.
        controller->userEdit(QStringLiteral("key 36"));
    }
}

} // namespace
