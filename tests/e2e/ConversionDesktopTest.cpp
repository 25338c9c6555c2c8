// The whole conversion against real applications, driven only by key presses a user would make: a mistyped run
// is fixed by the trigger, cycled by further presses and put back as typed at the end of the cycle.
#include "DesktopFixture.h"

#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "Core/AppSettings.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Conversion/ConversionController.h"
#include "Core/Text/TypingTracker.h"
#include "FakeCaretHUD.h"
#include "FakeTargetUnderline.h"
#include "LogWatch.h"
#include "Platform/Workspace.h"
#include "Support/UserDefaults.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/keysym.h>

namespace {

// A text field in a program of its own, focused and found over the accessibility bus.
class FieldApp
{
public:
    FieldApp(QString program, QStringList arguments) : m_program(std::move(program)), m_arguments(std::move(arguments)) {}
    ~FieldApp()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    bool start()
    {
        ActivationNotices activated;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(m_program);
        m_process.setArguments(m_arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        Accessibility &accessibility = Accessibility::shared();
        const bool focused = m_process.waitForStarted(applicationStartMs) && waitUntil(
                                                                  [&] {
                                                                      const auto app = accessibility.applicationElement(m_process.processId());
                                                                      const auto element = app ? accessibility.attribute(app, QStringLiteral("AXFocusedUIElement")).toElement()
                                                                                               : Accessibility::Element();
                                                                      const QString role = element ? accessibility.attribute(element, QStringLiteral("AXRole")).toString().value_or(QString())
                                                                                                   : QString();
                                                                      if (role != QLatin1String("AXTextField") && role != QLatin1String("AXTextArea"))
                                                                          return false;
                                                                      m_element = element;
                                                                      return true;
                                                                  },
                                                                  applicationStartMs);
        const bool active = focused && activated.waitFor(m_process.processId());
        m_reason = !focused ? QStringLiteral("its field never showed up focused on the accessibility bus")
                            : QStringLiteral("no activation notice for its window");
        return active;
    }

    QString reason() const { return m_reason; }

    std::optional<Accessibility::Range> selection() const
    {
        return Accessibility::shared().attribute(m_element, QStringLiteral("AXSelectedTextRange")).toRange();
    }

    QString value() const
    {
        return Accessibility::shared().attribute(m_element, QStringLiteral("AXValue")).toString().value_or(QStringLiteral("<absent>"));
    }

private:
    QString m_program;
    QStringList m_arguments;
    QProcess m_process;
    Accessibility::Element m_element;
    QString m_reason;
};

// A terminal with nothing on the accessibility bus: it reads one line and writes it to a file; a shell one
// also runs the line as a command.
class TerminalLine
{
public:
    explicit TerminalLine(bool shell = false) : m_out(m_dir.filePath(QStringLiteral("line"))), m_shell(shell) {}
    ~TerminalLine()
    {
        m_process.terminate();
        m_process.waitForFinished(2000);
    }
    bool start()
    {
        m_process.setProgram(QStringLiteral("xterm"));
        m_process.setArguments({QStringLiteral("-class"), QStringLiteral("VelloqTerm"), QStringLiteral("-e"),
                                QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("read line; printf '%s' \"$line\" > '%1'%2")
                                    .arg(m_out, m_shell ? QStringLiteral("; eval \"$line\"") : QString())});
        ActivationNotices activated;
        m_process.start();
        return m_process.waitForStarted(applicationStartMs) && waitUntil(
                                                                   [&] {
                                                                       const auto front = Workspace::shared().frontmostApplication();
                                                                       return front && front->processId == m_process.processId();
                                                                   },
                                                                   applicationStartMs)
            && activated.waitFor(m_process.processId());
    }
    // What the shell read, once the line was entered.
    QString line()
    {
        waitUntil([&] { return m_process.state() != QProcess::Running; });
        QFile file(m_out);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<no line>");
    }

    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_out;
    bool m_shell = false;
    QProcess m_process;
};

class ConversionDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP")) << "run this program through tests/e2e/with-desktop.sh";
        ASSERT_TRUE(Accessibility::shared().isProcessTrusted(false)) << "accessibility is not switched on";
        ASSERT_TRUE(keyboard.isOpen()) << "no X display";
        AppSettings &settings = AppSettings::shared();
        settings.setConversionEnabled(true);
        settings.setTriggerKey(AppSettings::defaultTriggerKey());         // Alt+Space
        settings.setLineTriggerKey(AppSettings::defaultLineTriggerKey()); // Shift+Alt+Space
        settings.setShowHUD(true);
        ASSERT_NE(standin.start(), 0);
        keychain.items.insert(QStringLiteral("cloudToken"), standin.issueToken(QStringLiteral("d@example.com")));
        environment = CloudEnvironment{&defaults, &keychain, standin.baseUrl()};
        standin.route("POST", QStringLiteral("/api/convert"), [this](const QHttpServerRequest &request) {
            requests.append(QJsonDocument::fromJson(request.body()).object());
            if (answers.empty())
                return CloudStandin::Reply::error(500, QStringLiteral("unscripted"));
            const QStringList next = answers.front();
            answers.pop_front();
            return CloudStandin::Reply::json({{QStringLiteral("candidates"), QJsonArray::fromStringList(next)}});
        });
        account = std::make_unique<CloudAccount>(environment);
        vocabulary = std::make_unique<SharedVocabulary>(environment, *account);
        reporter = std::make_unique<ImproveReporter>(environment, queue.filePath(QStringLiteral("queue.jsonl")));
        controller = std::make_unique<ConversionController>(ConversionController::Services{
            tracker, bridge, underline, hud, *account, *vocabulary, *reporter, settings, environment});
        controller->start();
        ASSERT_TRUE(tracker.isTapInstalled());
    }

    void TearDown() override
    {
        if (controller)
            waitUntil([&] { return !controller->isConverting(); });
        controller.reset();
    }

    // The trigger a user presses; waits until the step it starts has run to its end.
    void pressTrigger(bool line = false)
    {
        int finished = 0;
        const auto connection = QObject::connect(controller.get(), &ConversionController::finished, [&] { ++finished; });
        if (line)
            keyboard.press(XK_space, {XK_Shift_L, XK_Alt_L});
        else
            keyboard.press(XK_space, {XK_Alt_L});
        EXPECT_TRUE(waitUntil([&] { return finished > 0; })) << "the press did not run to its end";
        QObject::disconnect(connection);
    }

    template <typename Field> void expectValue(const Field &field, const QString &expected)
    {
        const bool reached = waitUntil([&] { return field.value() == expected; });
        EXPECT_TRUE(reached) << "field holds \"" << field.value().toStdString() << "\", expected \"" << expected.toStdString()
                             << "\"; the log:\n" << log.text().toStdString();
    }

    // Types a mistyped run, fixes it, cycles to the second candidate and on to the text as typed.
    template <typename Field> void fixCycleAndRestore(const Field &field)
    {
        keyboard.type(QStringLiteral("teh cat"));
        expectValue(field, QStringLiteral("teh cat"));
        answers.push_back({QStringLiteral("the cat"), QStringLiteral("tea cat")});

        pressTrigger();
        expectValue(field, QStringLiteral("the cat"));
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].value("text").toString(), QStringLiteral("teh cat"));
        EXPECT_EQ(requests[0].value("client").toObject().value("scope").toString(), QStringLiteral("run"));

        pressTrigger();
        expectValue(field, QStringLiteral("tea cat"));
        pressTrigger();
        expectValue(field, QStringLiteral("teh cat"));
        EXPECT_EQ(requests.size(), 1) << "cycling needs no further request";
        ASSERT_TRUE(controller->last());
        EXPECT_EQ(controller->last()->index, 2);

        // The user types on: the cycle ends and the text stays as the user chose it.
        keyboard.type(QStringLiteral("s"));
        expectValue(field, QStringLiteral("teh cats"));
        EXPECT_TRUE(waitUntil([&] { return !controller->last(); }));
    }

    LogWatch log; // what the program said, for a failure's message
    UserKeyboard keyboard;
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    CloudStandin standin;
    CloudEnvironment environment;
    QTemporaryDir queue;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<SharedVocabulary> vocabulary;
    std::unique_ptr<ImproveReporter> reporter;
    TypingTracker tracker;
    BrowserBridge bridge{0};
    FakeTargetUnderline underline;
    FakeCaretHUD hud;
    std::unique_ptr<ConversionController> controller;
    std::deque<QStringList> answers;
    QList<QJsonObject> requests;
};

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
