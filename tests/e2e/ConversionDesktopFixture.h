#pragma once

// What the conversion desktop suites share: a program with a text field, a terminal line, and a fixture that
// runs the whole conversion (the real keyboard watch, the accessibility bus, the cloud stand-in) around them,
// driven only by key presses a user would make.
#include "DesktopFixture.h"

#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Conversion/ConversionController.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "FakeCaretHUD.h"
#include "FakeTargetUnderline.h"
#include "LogWatch.h"
#include "Support/UserDefaults.h"
#include "TrackerServices.h"

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

// A text field in a program of its own, focused and found over the accessibility bus.
class FieldApp
{
public:
    FieldApp(QString program, QStringList arguments, QProcessEnvironment extra = {});
    ~FieldApp();

    bool start();
    QString reason() const { return m_reason; }
    qint64 processId() const { return m_process.processId(); }

    std::optional<Accessibility::Range> selection() const;
    QString value() const;
    // Whether the program's keyboard focus is still in the field: no menu, dialog or other field took it.
    bool focusIsInField() const;

private:
    QString m_program;
    QStringList m_arguments;
    QProcessEnvironment m_extra;
    QTemporaryDir m_home;
    QProcess m_process;
    Accessibility::Element m_element;
    QString m_reason;
};

// A terminal with nothing on the accessibility bus: it reads one line and writes it to a file; a shell one
// also runs the line as a command.
class TerminalLine
{
public:
    explicit TerminalLine(bool shell = false);
    ~TerminalLine();
    bool start();
    qint64 processId() const { return m_process.processId(); }
    // What the shell read, once the line was entered.
    QString line();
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
    void SetUp() override;
    void TearDown() override;

    // Makes the controller anew, so that it reads the user defaults again.
    void startController();
    // The trigger a user presses; waits until the step it starts has run to its end.
    void pressTrigger(bool line = false);
    // Waits until the press has run to its end after the keys of it were sent some other way.
    bool waitForFinished(int finishedBefore);

    template <typename Field> void expectValue(const Field &field, const QString &expected)
    {
        const bool reached = waitUntil([&] { return field.value() == expected; });
        EXPECT_TRUE(reached) << "field holds \"" << field.value().toStdString() << "\", expected \"" << expected.toStdString()
                             << "\"; the log:\n" << log.text().toStdString();
    }

    // Types a mistyped run, fixes it, cycles to the second candidate and on to the text as typed; every press
    // leaves the focus in the field, and what the user types afterwards lands there.
    template <typename Field> void fixCycleAndRestore(const Field &field)
    {
        keyboard.type(QStringLiteral("teh cat"));
        expectValue(field, QStringLiteral("teh cat"));
        answers.push_back({QStringLiteral("the cat"), QStringLiteral("tea cat")});

        pressTrigger();
        expectValue(field, QStringLiteral("the cat"));
        // Each press's key grab takes the focus for a moment; what counts is where it is once that is over.
        EXPECT_TRUE(waitUntil([&] { return field.focusIsInField(); })) << "the press moved the focus out of the field";
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].value("text").toString(), QStringLiteral("teh cat"));
        EXPECT_EQ(requests[0].value("client").toObject().value("scope").toString(), QStringLiteral("run"));

        pressTrigger();
        expectValue(field, QStringLiteral("tea cat"));
        pressTrigger();
        expectValue(field, QStringLiteral("teh cat"));
        EXPECT_TRUE(waitUntil([&] { return field.focusIsInField(); })) << "the presses moved the focus out of the field";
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
    TypingTracker tracker{installedTrackerServices()};
    BrowserBridge bridge{0};
    FakeTargetUnderline underline;
    FakeCaretHUD hud;
    std::unique_ptr<ConversionController> controller;
    int finished = 0;
    std::deque<QStringList> answers;
    QList<QJsonObject> requests;
};
