/*
 * Joins the controller to its fakes and gives tests the moves of a user: focus a field, type,
 * press a trigger. A press goes through the fake tap to the controller, whose request reaches the
 * in-process service, where nextReply() hands out the scripted answers in order. Tests therefore
 * set defaults first, then the field, then the answers, and press last. The helpers run the event
 * loop so that queued work is done before a test looks. The controller and tracker get the virtual
 * clock, while the waits here count real time.
 */
#pragma once

#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "Core/AppSettings.h"
#include "Core/Bridge/BrowserBridge.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/ImproveReporter.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Conversion/ConversionController.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "FakeCaretHUD.h"
#include "FakeDesktop.h"
#include "FakeEventTap.h"
#include "FakeInputSources.h"
#include "FakeKeyboard.h"
#include "FakeLoginItem.h"
#include "FakeTargetUnderline.h"
#include "LogWatch.h"
#include "Platform/Workspace.h"
#include "Support/UserDefaults.h"
#include "Support/L10n.h"
#include "VirtualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

// GoogleTest finds these overloads through the argument's type, so they stand in the global
// namespace beside the Qt classes. Failure messages then show readable text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}
inline void PrintTo(const QJsonObject &object, std::ostream *os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A whole conversion on the fakes: a scripted desktop whose field the virtual keyboard edits, the typing tracker
// fed through the fake tap, the real controller, request and usage reporter, and the stand-in service in this
// process answering "api/convert" from a script.
struct ConversionRig
{
    static constexpr qint64 space = 49;
    // Both triggers use the space key and differ in the shift flag alone, which is why press()
    // takes nothing but flags.
    static constexpr quint64 runTrigger = EventTap::optionFlag;
    static constexpr quint64 lineTrigger = EventTap::optionFlag | EventTap::shiftFlag;
    inline static const QString editor = QStringLiteral("org.example.editor");
    inline static const QString convertPath = QStringLiteral("/api/convert");

    ConversionRig() : settings(defaults, loginItem), keyboard(tap, desktop)
    {
        AppSettings::setShared(&settings);
        standin.start();
        keychain.items.insert(QStringLiteral("cloudToken"), standin.issueToken(QStringLiteral("t@example.com")));
        environment = CloudEnvironment{&defaults, &keychain, standin.baseUrl()};
        standin.route("POST", convertPath, [this](const QHttpServerRequest &) { return nextReply(); });
        account = std::make_unique<CloudAccount>(environment);
        vocabulary = std::make_unique<SharedVocabulary>(environment, *account);
        // The queue file lies in the rig's own temporary directory, so events() never sees what
        // another rig recorded.
        reporter = std::make_unique<ImproveReporter>(environment, queue.filePath(QStringLiteral("queue.jsonl")));
        tracker = std::make_unique<TypingTracker>(TypingTracker::Services{
            tap, desktop, desktop.accessibilityStatus(), settings, desktop.workspace(), sources, clock});
    }

    ~ConversionRig()
    {
        // A step still running is given its chance to end while all it uses exists. The controller
        // then goes before the tracker it refers to, and the shared settings are cleared while the
        // settings object is still alive.
        if (controller && controller->isConverting())
            waitForStep();
        controller.reset();
        tracker.reset();
        AppSettings::setShared(nullptr);
    }

    // Builds and starts the controller (after the test has set the defaults it reads at creation).
    ConversionController &make()
    {
        controller = std::make_unique<ConversionController>(ConversionController::Services{
            *tracker, bridge, underline, hud, *account, *vocabulary, *reporter, settings, environment, desktop,
            Workspace::shared(), clock, L10n::shared()});
        controller->start();
        return *controller;
    }

    // The first call creates the controller, so defaults it reads at creation must be set before
    // this.
    FakeDesktop::NodePtr field(const QString &text, const QString &app = editor)
    {
        if (!controller)
            make();
        FakeDesktop::NodePtr node = desktop.focusField(text, app);
        settle(); // the activation notice clears the typing buffer
        return node;
    }

    // An application in front with no text field the desktop can read.
    void unreadableApp(const QString &app = editor)
    {
        if (!controller)
            make();
        FakeDesktop::App &a = desktop.addApp(app, 4000);
        desktop.activate(a.processId);
        settle();
    }

    void type(const QString &text)
    {
        // The character travels in the view while the key code stays 0. A character of two UTF-16
        // units goes out as two key presses.
        for (const QChar ch : text)
            tap.keyDown(0, 0, QStringView(&ch, 1));
        settle();
    }

    // Reads one given node, even after the focus has moved away. A node without a value gives an
    // empty string, just like an empty field.
    QString valueOf(const FakeDesktop::NodePtr &node)
    {
        QMutexLocker lock(&desktop.mutex());
        return node->value.value_or(QString());
    }

    // Reads the field that has the focus now, which after a switch of application is no longer the
    // one the test began with.
    QString fieldText() const
    {
        const FakeDesktop::NodePtr node = desktop.focusedNode();
        QMutexLocker lock(&const_cast<FakeDesktop &>(desktop).mutex());
        return node && node->value ? *node->value : QString();
    }

    // The service's next answers, in order; once used up it echoes the run.
    void answer(const QStringList &candidates)
    {
        replies.push_back(CloudStandin::Reply::json({{QStringLiteral("candidates"), QJsonArray::fromStringList(candidates)}}));
    }
    // Shares the queue with answer(), so successes and failures come back in the order the test
    // scripted them.
    void answerStatus(int status, const QByteArray &body = "{}")
    {
        CloudStandin::Reply reply;
        reply.status = status;
        reply.body = body;
        replies.push_back(reply);
    }

    CloudStandin::Reply nextReply()
    {
        if (duringRequest) {
            // The request can arrive before the press has marked the run: the activity comes once it has.
            QElapsedTimer waited;
            waited.start();
            // Either the underline or the capsule is proof that the press got that far. The limit
            // keeps a press that shows neither from hanging the test.
            while (underline.calls.isEmpty() && hud.shown.isEmpty() && waited.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // The member is emptied before the call, so a request that arrives while the activity
            // runs cannot start it a second time.
            std::exchange(duringRequest, nullptr)();
        }
        if (replies.empty()) {
            // The echo takes the newest recorded request, which is the one being answered. It
            // replies with a single "text" value instead of a candidate list: a request for "helo"
            // gets "helo" back.
            const QJsonObject body = QJsonDocument::fromJson(standin.requestsTo(convertPath).last().body).object();
            return CloudStandin::Reply::json({{QStringLiteral("text"), body.value(QStringLiteral("text"))}});
        }
        CloudStandin::Reply reply = replies.front();
        replies.pop_front();
        return reply;
    }

    // Presses a trigger through the tap and waits for the conversion or cycle step to end.
    void press(quint64 flags = runTrigger)
    {
        // The spy is connected before the key goes down. Its wait() counts signals that arrive
        // during the wait, so the controller has to finish from the event loop and not inside
        // keyDown().
        QSignalSpy finished(controller.get(), &ConversionController::finished);
        // Declined presses are expected to be swallowed here too; where the key belongs to the
        // application, it is posted again afterwards.
        EXPECT_EQ(tap.keyDown(space, flags), EventTap::Disposition::Swallow);
        EXPECT_TRUE(finished.wait(5000)) << "the press did not run to its end";
        settle();
    }
    void waitForStep()
    {
        QSignalSpy finished(controller.get(), &ConversionController::finished);
        // Without this check an idle controller would cost the full five seconds.
        if (controller->isConverting())
            finished.wait(5000);
    }
    void settle()
    {
        // Several rounds let work queued by one round's handlers run in a later one. Longer chains
        // need a spy or waitUntilSettled().
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Runs the event loop until the condition holds (at most two seconds of real time).
    bool waitUntilSettled(const std::function<bool()> &condition)
    {
        QElapsedTimer waited;
        waited.start();
        while (!condition()) {
            if (waited.elapsed() > 2000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    int requestCount() const { return int(standin.requestsTo(convertPath).size()); }
    QJsonObject lastRequest() const
    {
        return QJsonDocument::fromJson(standin.requestsTo(convertPath).last().body).object();
    }

    struct Event
    {
        QString name;
        QJsonObject properties;
    };
    QList<Event> events(const QString &name = {})
    {
        // The reporter's worker has to be done before the file is read, or the newest events could
        // be missing. No file at all means no events.
        reporter->waitForWorker();
        QFile file(reporter->queuePath());
        QList<Event> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            const QString n = object.value(QStringLiteral("n")).toString();
            // Splitting leaves an empty piece after a final newline: "a\nb\n" gives three. It must
            // be skipped, as an empty name accepts whatever line comes.
            if (!line.isEmpty() && (name.isEmpty() || n == name))
                out.append({n, object.value(QStringLiteral("p")).toObject()});
        }
        return out;
    }

    static QString text(const char *key) { return L10n::shared().string(QString::fromLatin1(key)); }
    QStringList hudTexts() const
    {
        QStringList texts;
        for (const FakeCaretHUD::Shown &s : hud.shown)
            texts.append(s.text);
        return texts;
    }

    // Declaration order matters here: the settings are built from the defaults and the login item,
    // and the keyboard from the tap and the desktop, so those four stand before their users.
    VirtualClock clock;
    FakeDesktop desktop;
    FakeEventTap tap;
    FakeInputSources sources;
    UserDefaults defaults{QString()};
    FakeLoginItem loginItem;
    AppSettings settings;
    FakeKeyboard keyboard;
    CloudMemoryKeychain keychain;
    CloudStandin standin;
    CloudEnvironment environment;
    QTemporaryDir queue;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<SharedVocabulary> vocabulary;
    std::unique_ptr<ImproveReporter> reporter;
    std::unique_ptr<TypingTracker> tracker;
    BrowserBridge bridge{0};
    FakeTargetUnderline underline;
    FakeCaretHUD hud;
    std::unique_ptr<ConversionController> controller;

    std::deque<CloudStandin::Reply> replies;
    std::function<void()> duringRequest; // runs once, while the service holds the next request
};

// GoogleTest creates this anew for each TEST_F. Table tests build a ConversionRig per row instead,
// so that no row inherits another's state.
class ConversionFixture : public ::testing::Test, public ConversionRig
{
};
