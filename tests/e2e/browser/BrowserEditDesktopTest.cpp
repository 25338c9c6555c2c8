// Browsers without the extension, driven as a user drives them: a mistyped run in a local page's textarea is
// fixed by the trigger, cycled and put back as typed, each step read back from the page; what the program
// learns about applications stays as it was. And a GTK field keeps the desktop's primary selection.
#include "ConversionDesktopFixture.h"

#include "Platform/Linux/LinuxPlatform.h"
#include "Platform/Workspace.h"
#include "Support/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/keysym.h>

namespace {

// The program's own platform, installed the way the program installs it.
std::unique_ptr<LinuxPlatform> &platform()
{
    static std::unique_ptr<LinuxPlatform> installed;
    return installed;
}

class PlatformEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { platform() = LinuxPlatform::install(); }
    void TearDown() override { platform().reset(); }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What a middle click pastes now. The program may own the selection itself: its event loop runs meanwhile.
QString primarySelection()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary")});
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// Another program holding the primary selection, as where the user last selected text.
class PrimaryOwner
{
public:
    explicit PrimaryOwner(const QString &text)
    {
        m_process.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                  QStringLiteral("primary"), QStringLiteral("-i")});
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.write(text.toUtf8());
        m_process.closeWriteChannel();
        m_owns = waitUntil([&] { return primarySelection() == text; });
    }
    ~PrimaryOwner()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool owns() const { return m_owns; }

private:
    QProcess m_process;
    bool m_owns = false;
};

// A browser showing the textarea page, its textarea focused and found over the accessibility bus.
class BrowserPage
{
public:
    BrowserPage(QString program, QStringList arguments, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
        : m_program(std::move(program))
        , m_arguments(std::move(arguments))
        , m_environment(std::move(environment))
    {
    }
    ~BrowserPage()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    bool start()
    {
        ActivationNotices activated;
        m_process.setProcessEnvironment(m_environment);
        m_process.setProgram(m_program);
        m_process.setArguments(m_arguments << QStringLiteral("file://" VELLOQ_TEXTAREA_PAGE));
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        if (!m_process.waitForStarted(applicationStartMs)) {
            m_reason = QStringLiteral("it did not start");
            return false;
        }
        // The page's window, found by its title; a click in its middle lands in the textarea, which fills it.
        QString window;
        if (!waitUntil(
                [&] {
                    window = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                            QStringLiteral("Velloq textarea")})
                                 .section(QLatin1Char('\n'), 0, 0);
                    return !window.isEmpty();
                },
                applicationStartMs * 2)) {
            m_reason = QStringLiteral("its window never showed");
            return false;
        }
        Accessibility &accessibility = Accessibility::shared();
        const bool focused = waitUntil(
            [&] {
                run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
                const QString geometry = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                         QStringLiteral("--shell"), window});
                int x = 0, y = 0, width = 0, height = 0;
                for (const QString &line : geometry.split(QLatin1Char('\n'))) {
                    const QString value = line.section(QLatin1Char('='), 1);
                    if (line.startsWith(QLatin1String("X=")))
                        x = value.toInt();
                    else if (line.startsWith(QLatin1String("Y=")))
                        y = value.toInt();
                    else if (line.startsWith(QLatin1String("WIDTH=")))
                        width = value.toInt();
                    else if (line.startsWith(QLatin1String("HEIGHT=")))
                        height = value.toInt();
                }
                run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                QString::number(x + width / 2), QString::number(y + height * 2 / 3),
                                                QStringLiteral("click"), QStringLiteral("1")});
                waitUntil([] { return false; }, 300);
                const auto element = accessibility
                                         .attribute(accessibility.systemWideElement(), AXAttribute::FocusedUIElement)
                                         .toElement();
                if (!element || accessibility.attribute(element, AXAttribute::Role).toString()
                                    != AXRole::TextArea)
                    return false;
                m_element = element;
                return true;
            },
            applicationStartMs * 2);
        if (!focused) {
            m_reason = QStringLiteral("its textarea never showed up focused on the accessibility bus");
            return false;
        }
        const auto front = Workspace::shared().frontmostApplication();
        if (!front || !activated.waitFor(front->processId)) {
            m_reason = QStringLiteral("no activation notice for its window");
            return false;
        }
        return true;
    }

    QString reason() const { return m_reason; }

    QString value() const
    {
        return Accessibility::shared().attribute(m_element, AXAttribute::Value).toString().value_or(QStringLiteral("<absent>"));
    }

    std::optional<Accessibility::Range> selection() const
    {
        return Accessibility::shared().attribute(m_element, AXAttribute::SelectedTextRange).toRange();
    }

private:
    QString m_program;
    QStringList m_arguments;
    QProcessEnvironment m_environment;
    QProcess m_process;
    Accessibility::Element m_element;
    QString m_reason;
};

class BrowserEditDesktop : public ConversionDesktop
{
protected:
    void SetUp() override
    {
        // A failure's log quotes the texts it saw.
        UserDefaults::standard().setBool(QStringLiteral("testerModeEnabled"), true);
        ConversionDesktop::SetUp();
    }

    bool reaches(const BrowserPage &page, const QString &expected)
    {
        const bool reached = waitUntil([&] { return page.value() == expected; });
        EXPECT_TRUE(reached) << "field holds \"" << page.value().toStdString() << "\", expected \"" << expected.toStdString()
                             << "\"; the desktop: " << screenshot().toStdString() << "; the log:\n"
                             << log.text().toStdString();
        return reached;
    }

    // The whole desktop as it is now, for a person to look at after a failure; where it was saved.
    static QString screenshot()
    {
        const QString folder = QStringLiteral(VELLOQ_BINARY_DIR "/screenshots");
        QDir().mkpath(folder);
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString path = folder + QStringLiteral("/browser-%1-failed-%2.png")
                                          .arg(QString::fromUtf8(test ? test->name() : "test"))
                                          .arg(QCoreApplication::applicationPid());
        return QGuiApplication::primaryScreen()->grabWindow(0).save(path) ? path : QStringLiteral("<no screenshot>");
    }

    // What the program has learnt about applications, in both stores it keeps it in.
    QStringList learnt() const
    {
        QStringList lists;
        for (const QString &key : {QStringLiteral("keyboardOnlyBundleIDs"), QStringLiteral("axSelectionUnsafeBundleIDs")}) {
            lists << key + QLatin1Char('=') + defaults.stringListValue(key).value_or(QStringList()).join(QLatin1Char(','));
            lists << key + QLatin1Char('=') + UserDefaults::standard().stringListValue(key).value_or(QStringList()).join(QLatin1Char(','));
        }
        return lists;
    }

    // Ten times (or as often as asked): types a mistyped run into an empty textarea, fixes it, cycles to the
    // second candidate and on back to the text as typed, each step read back from the page.
    void fixCycleAndRestoreTenTimes(const BrowserPage &page, int rounds = 10)
    {
        const QStringList before = learnt();
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            keyboard.press(XK_a, {XK_Control_L});
            keyboard.press(XK_BackSpace);
            ASSERT_TRUE(reaches(page, QString()));
            // A fresh run for the tracker: the keys it saw before the field was emptied are not in it.
            controller->userEdit(QStringLiteral("key 51"));
            answers.push_back({QStringLiteral("the quick"), QStringLiteral("the quack")});
            keyboard.type(QStringLiteral("teh qiuck"));
            ASSERT_TRUE(reaches(page, QStringLiteral("teh qiuck")));
            // A browser shows the caret's move a little after the text: the user presses once it is there.
            ASSERT_TRUE(waitUntil([&] { return page.selection() == Accessibility::Range{9, 0}; }));
            // What the user selected elsewhere is what a middle click pastes after each step.
            const QString picked = QStringLiteral("picked elsewhere %1").arg(round);
            PrimaryOwner elsewhere(picked);
            ASSERT_TRUE(elsewhere.owns());
            pressTrigger();
            ASSERT_TRUE(reaches(page, QStringLiteral("the quick")));
            EXPECT_EQ(primarySelection(), picked);
            pressTrigger();
            ASSERT_TRUE(reaches(page, QStringLiteral("the quack")));
            EXPECT_EQ(primarySelection(), picked);
            pressTrigger();
            ASSERT_TRUE(reaches(page, QStringLiteral("teh qiuck")));
            EXPECT_EQ(primarySelection(), picked);
        }
        EXPECT_EQ(requests.size(), rounds) << "cycling needs no further request";
        EXPECT_EQ(learnt(), before) << "nothing learnt about the browser";
    }

    BrowserPage firefox()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
        QFile prefs(profile.filePath(QStringLiteral("user.js")));
        EXPECT_TRUE(prefs.open(QIODevice::WriteOnly));
        prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n");
        prefs.close();
        return BrowserPage(QStringLiteral("firefox-esr"),
                           {QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"),
                            profile.path()},
                           environment);
    }

    BrowserPage chromium() const
    {
        return BrowserPage(QStringLiteral("chromium"),
                           {QStringLiteral("--no-sandbox"), QStringLiteral("--force-renderer-accessibility"),
                            QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--no-first-run"),
                            QStringLiteral("--no-default-browser-check"), QStringLiteral("--disable-gpu")});
    }

    QTemporaryDir profile;
};

TEST_F(BrowserEditDesktop, AFirefoxTextareaIsFixedCycledAndRestored)
{
    BrowserPage page = firefox();
    ASSERT_TRUE(page.start()) << page.reason().toStdString();
    fixCycleAndRestoreTenTimes(page);
}

// Written with keys, the run is edited piece by piece, the caret put at each piece over the accessibility bus:
// a range selected away from the caret is all that the next key replaces.
TEST_F(BrowserEditDesktop, AFirefoxTextareaWrittenWithKeysIsFixedCycledAndRestored)
{
    BrowserPage page = firefox();
    ASSERT_TRUE(page.start()) << page.reason().toStdString();
    const auto front = Workspace::shared().frontmostApplication();
    ASSERT_TRUE(front);
    defaults.setStringList(QStringLiteral("keyboardOnlyBundleIDs"), {front->bundleIdentifier});
    startController();
    fixCycleAndRestoreTenTimes(page, 3);
    EXPECT_TRUE(log.contains(QStringLiteral("insert: AX segmented edit — "))) << log.text().toStdString();
    // The checks that watch a keyboard edit outlive the test: they run out before the platform is installed anew.
    waitUntil([] { return false; }, 15000);
}

TEST_F(BrowserEditDesktop, AChromiumTextareaIsFixedCycledAndRestored)
{
    BrowserPage page = chromium();
    ASSERT_TRUE(page.start()) << page.reason().toStdString();
    fixCycleAndRestoreTenTimes(page);
}

// Where selection edits are listed as unsafe, the run is selected with Shift and the arrow keys, and a selection
// made with keys hands the browser the primary selection, as the user's own does: what the user had selected
// elsewhere is what a middle click pastes after the fix and the cycle step.
TEST_F(BrowserEditDesktop, KeysThatSelectInChromiumGiveThePrimarySelectionBack)
{
    BrowserPage page = chromium();
    ASSERT_TRUE(page.start()) << page.reason().toStdString();
    const auto front = Workspace::shared().frontmostApplication();
    ASSERT_TRUE(front);
    defaults.setStringList(QStringLiteral("axSelectionUnsafeBundleIDs"), {front->bundleIdentifier});
    startController();
    answers.push_back({QStringLiteral("the quick"), QStringLiteral("the quack")});
    keyboard.type(QStringLiteral("teh qiuck"));
    ASSERT_TRUE(reaches(page, QStringLiteral("teh qiuck")));
    ASSERT_TRUE(waitUntil([&] { return page.selection() == Accessibility::Range{9, 0}; }));
    PrimaryOwner elsewhere(QStringLiteral("picked elsewhere"));
    ASSERT_TRUE(elsewhere.owns());
    pressTrigger();
    ASSERT_TRUE(reaches(page, QStringLiteral("the quick")));
    EXPECT_EQ(primarySelection(), QStringLiteral("picked elsewhere"));
    pressTrigger();
    ASSERT_TRUE(reaches(page, QStringLiteral("the quack")));
    EXPECT_EQ(primarySelection(), QStringLiteral("picked elsewhere"));
    EXPECT_TRUE(log.contains(QStringLiteral("select: the primary selection is back as it was"))) << log.text().toStdString();
    // The checks that watch a keyboard edit for about 14 s outlive the test, and a platform torn down and
    // installed again under them (as the next test does) no longer finds the focused field: they run out first.
    waitUntil([] { return false; }, 15000);
}

// Whatever the user selected elsewhere is what a middle click still pastes after a conversion and its cycle.
TEST_F(BrowserEditDesktop, AGtkFieldKeepsThePrimarySelection)
{
    ZenityField field(Accessibility::shared());
    ASSERT_TRUE(field.start()) << field.reason().toStdString();
    QProcess owner; // xclip holds the selection until another client takes it
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-loops"),
                                          QStringLiteral("0")});
    ASSERT_TRUE(owner.waitForStarted());
    owner.write("picked elsewhere");
    owner.closeWriteChannel();
    const auto primary = [] { return primarySelection(); };
    ASSERT_TRUE(waitUntil([&] { return primary() == QStringLiteral("picked elsewhere"); }));
    answers.push_back({QStringLiteral("the quick"), QStringLiteral("the quack")});
    keyboard.type(QStringLiteral("teh qiuck"));
    ASSERT_TRUE(waitUntil([&] { return field.value() == QStringLiteral("teh qiuck"); }));
    pressTrigger();
    EXPECT_TRUE(waitUntil([&] { return field.value() == QStringLiteral("the quick"); }))
        << field.value().value_or(QStringLiteral("<absent>")).toStdString();
    pressTrigger();
    EXPECT_TRUE(waitUntil([&] { return field.value() == QStringLiteral("the quack"); }))
        << field.value().value_or(QStringLiteral("<absent>")).toStdString();
    EXPECT_EQ(primary(), QStringLiteral("picked elsewhere"));
    owner.kill();
    owner.waitForFinished(2000);
}

// A field that had the focus before the program started is found at once, before the focus moves.
TEST(FocusAtStart, AFieldFocusedBeforeTheStartIsFound)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP")) << "run this program through tests/e2e/with-desktop.sh";
    platform().reset();
    QProcess zenity;
    zenity.start(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title=Focused before")});
    ASSERT_TRUE(zenity.waitForStarted(applicationStartMs));
    ASSERT_TRUE(waitUntil(
        [] {
            return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                   QStringLiteral("Focused before")})
                        .isEmpty();
        },
        applicationStartMs));
    waitUntil([] { return false; }, 1500); // the entry takes the focus while nobody listens
    platform() = LinuxPlatform::install();
    Accessibility &accessibility = Accessibility::shared();
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto element =
                accessibility.attribute(accessibility.systemWideElement(), AXAttribute::FocusedUIElement).toElement();
            return element && accessibility.attribute(element, AXAttribute::Role).toString() == AXRole::TextField;
        },
        5000))
        << "the focused entry was not found";
    zenity.kill();
    zenity.waitForFinished(2000);
}

} // namespace
