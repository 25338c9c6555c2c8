// Writing a result back with keys and by pasting, against a GTK field (readable over the accessibility bus)
// and a terminal (which only keys and the selection reach), with the user's clipboard kept and a modifier
// the user still holds left out of what lands.
#include "DesktopFixture.h"
#include "LogWatch.h"
#include "SelectionOwner.h"

#include "Core/Text/WriteBack/TextReplacer.h"
#include "Support/UserDefaults.h"
#include "Platform/EventTap.h"
#include "Platform/Linux/X11EventTap.h"
#include "Platform/Pasteboard.h"
#include "Platform/Workspace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QCoroTask>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using TextReplacer::Method;

// The desktop's tap with Unicode typing switched off, as on a backend that cannot make such events: the
// paths then fall back to pasting. Every other key goes through for real.
class NoUnicodeTap final : public EventTap
{
public:
    explicit NoUnicodeTap(EventTap &inner) : m_inner(inner) { EventTap::setShared(this); }
    ~NoUnicodeTap() override { EventTap::setShared(&m_inner); }
    bool canPost() const override { return m_inner.canPost(); }
    bool post(const PostedKey &key) override { return key.text.isEmpty() && m_inner.post(key); }
    Shortcut pasteShortcut() const override { return m_inner.pasteShortcut(); }
    bool isSecureInputEnabled() const override { return m_inner.isSecureInputEnabled(); }

private:
    EventTap &m_inner;
};

// A terminal running a shell that keeps the line it reads in a file.
class Terminal
{
public:
    bool start()
    {
        m_out = m_dir.filePath(QStringLiteral("line"));
        m_process.setProgram(QStringLiteral("xterm"));
        m_process.setArguments({QStringLiteral("-class"), QStringLiteral("VelloqTerm"), QStringLiteral("-e"),
                                QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("read line; printf '%s' \"$line\" > '%1'").arg(m_out)});
        ActivationNotices activated;
        m_process.start();
        if (!m_process.waitForStarted(applicationStartMs))
            return false;
        return waitUntil(
                   [&] {
                       const auto front = Workspace::shared().frontmostApplication();
                       return front && front->processId == m_process.processId();
                   },
                   applicationStartMs)
            && activated.waitFor(m_process.processId());
    }
    ~Terminal()
    {
        m_process.terminate();
        m_process.waitForFinished(2000);
    }
    std::optional<QString> line()
    {
        if (!waitUntil([&] { return m_process.state() != QProcess::Running; }))
            return std::nullopt;
        QFile file(m_out);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    }

private:
    QTemporaryDir m_dir;
    QString m_out;
    QProcess m_process;
};

// Another program owning the clipboard with one kind of content, as xclip serves it.
class ClipboardOwner
{
public:
    ClipboardOwner(const QString &type, const QByteArray &bytes, const QString &selection = QStringLiteral("clipboard"))
    {
        m_process.setProgram(QStringLiteral("xclip"));
        m_process.setArguments({QStringLiteral("-selection"), selection, QStringLiteral("-t"), type, QStringLiteral("-i")});
        m_process.start();
        m_process.write(bytes);
        m_process.closeWriteChannel();
    }
    ~ClipboardOwner()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }

private:
    QProcess m_process;
};

// What another program reads from the clipboard as this type.
QByteArray readClipboard(const QString &type, const QString &selection = QStringLiteral("clipboard"))
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), selection, QStringLiteral("-t"), type,
                                          QStringLiteral("-o")});
    // The program may itself be the owner now: its event loop must run while xclip asks.
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return xclip.readAllStandardOutput();
}

bool keyDown(KeySym keysym)
{
    Display *display = XOpenDisplay(nullptr);
    char keys[32] = {};
    XQueryKeymap(display, keys);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XCloseDisplay(display);
    return keys[code / 8] & (1 << (code % 8));
}

class WriteBack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP"))
            << "run this program through tests/e2e/with-desktop.sh";
        ASSERT_TRUE(dynamic_cast<X11EventTap *>(&EventTap::shared())) << "the X11 keyboard watch did not install";
        ASSERT_TRUE(Accessibility::shared().isProcessTrusted(false)) << "accessibility is not switched on";
        ASSERT_NE(Pasteboard::selection(), nullptr) << "the desktop has a selection to paste from";
    }

    UserDefaults defaults{QString()}; // what the replacer learns stays in the test

    TextReplacer::Outcome replace(const QString &original, const QString &with, bool preferKeyboard, bool retypeOnly)
    {
        const TextReplacer::Request request{.original = original,
                                            .with = with,
                                            .bundleID = QStringLiteral("org.example.test"),
                                            .preferKeyboard = preferKeyboard,
                                            .retypeOnly = retypeOnly,
                                            .defaults = &defaults};
        return QCoro::waitFor(TextReplacer::replace(request));
    }

    std::unique_ptr<ZenityField> typedField(const QString &text)
    {
        auto field = std::make_unique<ZenityField>(Accessibility::shared());
        if (!field->start()) {
            ADD_FAILURE() << field->reason().toStdString();
            return nullptr;
        }
        keyboard.type(text);
        EXPECT_TRUE(waitUntil([&] { return field->value() == text; })) << "typing did not reach the field";
        return field;
    }

    UserKeyboard keyboard;
};

TEST_F(WriteBack, KeysReplaceTheRunInAGtkField)
{
    // In pieces where the field can be located and selected, and deleted and typed whole.
    for (const bool retypeOnly : {false, true}) {
        SCOPED_TRACE(retypeOnly ? "full retype" : "in pieces");
        auto field = typedField(QStringLiteral("I saw teh cta"));
        ASSERT_TRUE(field);
        const auto outcome = replace(QStringLiteral("teh cta"), QStringLiteral("the cät"), true, retypeOnly);
        EXPECT_EQ(TextReplacer::methodName(outcome.method), QStringLiteral("keyboard"));
        EXPECT_TRUE(waitUntil([&] { return field->value() == QStringLiteral("I saw the cät"); }))
            << field->value().value_or(QStringLiteral("<absent>")).toStdString();
    }
}

TEST_F(WriteBack, APasteReplacesTheRunInAGtkFieldAndTheClipboardComesBack)
{
    const QByteArray html = QByteArrayLiteral("<b>kept</b> on the clipboard");
    ClipboardOwner owner(QStringLiteral("text/html"), html);
    ASSERT_TRUE(waitUntil([&] { return readClipboard(QStringLiteral("text/html")) == html; }));
    auto field = typedField(QStringLiteral("I saw teh"));
    ASSERT_TRUE(field);
    {
        NoUnicodeTap tap(EventTap::shared());
        const auto outcome = replace(QStringLiteral("teh"), QStringLiteral("thé"), true, true);
        EXPECT_EQ(TextReplacer::methodName(outcome.method), QStringLiteral("keyboard"));
    }
    EXPECT_TRUE(waitUntil([&] { return field->value() == QStringLiteral("I saw thé"); }))
        << field->value().value_or(QStringLiteral("<absent>")).toStdString();
    EXPECT_EQ(readClipboard(QStringLiteral("text/html")), html);
}

// The clipboard's owner answers slowly or not at all: the paste waits for it at most 400 ms, with the event
// loop running on. A slow owner gets its text back; a hung one loses it to the pasted text, since the run is
// already deleted, and the log says so.
TEST_F(WriteBack, APasteWaitsForTheClipboardsOwnerAtMost400Ms)
{
    for (const int answerAfterMs : {100, SelectionOwner::never}) {
        SCOPED_TRACE(answerAfterMs);
        LogWatch log;
        SelectionOwner owner("CLIPBOARD", QByteArrayLiteral("held by another program"), answerAfterMs);
        ASSERT_TRUE(owner.owns());
        auto field = typedField(QStringLiteral("I saw teh"));
        ASSERT_TRUE(field);
        QElapsedTimer sinceTick;
        qint64 longestGapMs = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGapMs = qMax(longestGapMs, sinceTick.restart());
        });
        sinceTick.start();
        tick.start(20);
        {
            NoUnicodeTap tap(EventTap::shared());
            const auto outcome = replace(QStringLiteral("teh"), QStringLiteral("thé"), true, true);
            EXPECT_EQ(TextReplacer::methodName(outcome.method), QStringLiteral("keyboard"));
        }
        tick.stop();
        // Qt's own read would hold the main thread for its five-second time-out.
        EXPECT_LT(longestGapMs, 1000) << "the event loop stood still";
        EXPECT_TRUE(waitUntil([&] { return field->value() == QStringLiteral("I saw thé"); }))
            << field->value().value_or(QStringLiteral("<absent>")).toStdString();
        if (answerAfterMs == SelectionOwner::never) {
            EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), QStringLiteral("thé").toUtf8());
            EXPECT_TRUE(log.contains(QStringLiteral("paste: the clipboard's owner did not answer within 400 ms")))
                << log.text().toStdString();
        } else {
            EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("held by another program"));
        }
    }
}

TEST_F(WriteBack, AnImageOnTheClipboardSurvivesAFailedPaste)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(QByteArray(64, '\x07'));
    ClipboardOwner owner(QStringLiteral("image/png"), png);
    ASSERT_TRUE(waitUntil([&] { return readClipboard(QStringLiteral("image/png")) == png; }));
    auto field = typedField(QStringLiteral("I saw teh"));
    ASSERT_TRUE(field);
    // No key at all can be made: the run is left, and so is the image.
    class NoKeys final : public EventTap
    {
    public:
        explicit NoKeys(EventTap &inner) : m_inner(inner) { EventTap::setShared(this); }
        ~NoKeys() override { EventTap::setShared(&m_inner); }
        bool canPost() const override { return true; }
        bool post(const PostedKey &key) override { return key.text.isEmpty() && key.keyCode != 114 && m_inner.post(key); }
        Shortcut pasteShortcut() const override { return m_inner.pasteShortcut(); }

    private:
        EventTap &m_inner;
    } tap(EventTap::shared());
    const auto outcome = replace(QStringLiteral("teh"), QStringLiteral("the"), true, true);
    EXPECT_EQ(TextReplacer::methodName(outcome.method), QStringLiteral("failed"));
    EXPECT_TRUE(outcome.keysPosted) << "the run was deleted before the paste failed";
    EXPECT_EQ(readClipboard(QStringLiteral("image/png")), png);
}

TEST_F(WriteBack, KeysAndAPasteReplaceTheRunInATerminal)
{
    for (const bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "paste" : "keys");
        ClipboardOwner owner(QStringLiteral("UTF8_STRING"), QByteArrayLiteral("picked"), QStringLiteral("primary"));
        ASSERT_TRUE(waitUntil([&] { return readClipboard(QStringLiteral("UTF8_STRING"), QStringLiteral("primary")) == "picked"; }));
        Terminal terminal;
        ASSERT_TRUE(terminal.start()) << "xterm did not come up focused";
        keyboard.type(QStringLiteral("echo teh"));
        waitUntil([] { return false; }, 200);
        std::optional<NoUnicodeTap> tap;
        if (paste)
            tap.emplace(EventTap::shared());
        // Nothing of the terminal can be read: the keyboard path deletes and retypes the run.
        const auto outcome = replace(QStringLiteral("teh"), QStringLiteral("thé"), true, true);
        tap.reset();
        EXPECT_EQ(TextReplacer::methodName(outcome.method), QStringLiteral("keyboard"));
        waitUntil([] { return false; }, 200);
        keyboard.press(XK_Return);
        EXPECT_EQ(terminal.line(), QStringLiteral("echo thé"));
        EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING"), QStringLiteral("primary")), "picked");
    }
}

TEST_F(WriteBack, AnAltTheUserStillHoldsDoesNotChangeWhatLands)
{
    auto field = typedField(QStringLiteral("I saw teh cta"));
    ASSERT_TRUE(field);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("alt")});
    ASSERT_TRUE(keyDown(XK_Alt_L));
    const auto outcome = replace(QStringLiteral("teh cta"), QStringLiteral("The Cat"), true, true);
    EXPECT_EQ(TextReplacer::methodName(outcome.method), QStringLiteral("keyboard"));
    EXPECT_TRUE(waitUntil([&] { return field->value() == QStringLiteral("I saw The Cat"); }))
        << field->value().value_or(QStringLiteral("<absent>")).toStdString();
    // Once posting is quiet the key is down again, as the user holds it.
    EXPECT_TRUE(waitUntil([] { return keyDown(XK_Alt_L); }));
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("alt")});
    EXPECT_TRUE(waitUntil([] { return !keyDown(XK_Alt_L); }));
}

// A chunk with a character no key can make goes out not at all: nothing of it is left to arrive later.
TEST_F(WriteBack, AChunkThatCannotBeTypedSendsNothingOfIt)
{
    auto field = typedField(QStringLiteral("x"));
    ASSERT_TRUE(field);
    int posted = -1;
    EXPECT_FALSE(TextReplacer::typeUnicode(QStringLiteral("ab") + QChar(0x01), &posted));
    EXPECT_EQ(posted, 0);
    ASSERT_TRUE(TextReplacer::typeUnicode(QStringLiteral("Z")));
    EXPECT_TRUE(waitUntil([&] { return field->value() == QStringLiteral("xZ"); }))
        << field->value().value_or(QStringLiteral("<absent>")).toStdString();
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(field->value(), QStringLiteral("xZ"));
}

} // namespace
