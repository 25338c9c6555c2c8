// The first start on a real desktop: with an empty home the agent opens its onboarding window; while the
// permission page shows, switching the desktop's accessibility on moves it on by itself; finishing it stores
// the setting, and the next start shows no window.

#include "DesktopFixture.h"

#include "Platform/Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/keysym.h>

namespace {

// Switches the desktop's accessibility bus on or off, as the desktop's settings would.
bool setAccessibilityEnabled(bool enabled)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// Accessibility off for the scope; on again afterwards for the other desktop tests.
class AccessibilityOff
{
public:
    AccessibilityOff() { m_ok = setAccessibilityEnabled(false); }
    ~AccessibilityOff() { setAccessibilityEnabled(true); }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// The built agent in a home of its own, on the test's desktop.
class Agent
{
public:
    explicit Agent(const QString &home)
        : m_home(home)
    {
    }
    ~Agent() { stop(); }

    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("ORVANE_ONBOARDING"));
        environment.remove(QStringLiteral("ORVANE_ONBOARDING_PAGE"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VELLOQ_BINARY_DIR "/src/velloq"), {});
        return m_process.waitForStarted(5000);
    }

    qint64 processId() const { return m_process.processId(); }

    bool stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        m_process.terminate();
        if (m_process.waitForFinished(10000))
            return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        m_process.kill();
        m_process.waitForFinished(2000);
        return false;
    }

    QString log() const
    {
        QFile file(m_home + QStringLiteral("/data/app.velloq.agent/tester.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool waitForLog(const QString &line, int count = 1, int timeoutMs = 15000) const
    {
        return waitUntil([&] { return log().count(line) >= count; }, timeoutMs);
    }

    QJsonObject defaults() const
    {
        QFile file(m_home + QStringLiteral("/data/app.velloq.agent/defaults.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

private:
    QString m_home;
    QProcess m_process;
};

void screenshot(const QString &name)
{
    const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), folder + QLatin1Char('/') + name});
}

} // namespace

TEST(OnboardingDesktop, AFirstStartOnboardsAndTheNextStartDoesNot)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP")) << "run this program through tests/e2e/with-desktop.sh";
    AccessibilityOff accessibilityOff;
    ASSERT_TRUE(accessibilityOff.ok());
    UserKeyboard keyboard;
    ASSERT_TRUE(keyboard.isOpen());
    QTemporaryDir home;

    Agent first(home.path());
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForLog(QStringLiteral("app: started"))) << first.log().toStdString();
    ASSERT_TRUE(first.waitForLog(QStringLiteral("onboarding: page 0 of 4"))) << first.log().toStdString();
    // The window manager maps and focuses the window before a key can reach it.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto front = Workspace::shared().frontmostApplication();
            return front && front->processId == first.processId();
        },
        applicationStartMs))
        << "the onboarding window never came to the front";
    keyboard.press(XK_Return);
    ASSERT_TRUE(first.waitForLog(QStringLiteral("onboarding: page 1 of 4"))) << first.log().toStdString();

    // The permission page waits; switching accessibility on moves it on by itself.
    QTest::qWait(1500);
    screenshot(QStringLiteral("onboarding-desktop-waiting.png"));
    EXPECT_FALSE(first.log().contains(QStringLiteral("onboarding: page 2 of 4")));
    ASSERT_TRUE(setAccessibilityEnabled(true));
    ASSERT_TRUE(first.waitForLog(QStringLiteral("onboarding: page 2 of 4"))) << first.log().toStdString();

    QTest::qWait(300);
    keyboard.press(XK_Return);
    ASSERT_TRUE(first.waitForLog(QStringLiteral("onboarding: page 3 of 4"))) << first.log().toStdString();
    QTest::qWait(300);
    keyboard.press(XK_Return);
    ASSERT_TRUE(first.waitForLog(QStringLiteral("onboarding: finished"))) << first.log().toStdString();
    EXPECT_TRUE(first.stop());
    EXPECT_EQ(first.defaults().value(QStringLiteral("onboardingCompleted")).toBool(false), true)
        << QJsonDocument(first.defaults()).toJson().toStdString();

    Agent second(home.path());
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForLog(QStringLiteral("app: started"), 2)) << second.log().toStdString();
    QTest::qWait(1500);
    // Only the first start's window, once.
    EXPECT_EQ(second.log().count(QStringLiteral("onboarding: page 0 of 4")), 1);
    EXPECT_TRUE(second.stop());
}
