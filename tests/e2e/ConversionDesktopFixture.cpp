#include "ConversionDesktopFixture.h"

#include "Core/AppSettings.h"
#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"
#include "Support/L10n.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/keysym.h>

namespace {

bool isTextRole(const QString &role)
{
    return role == AXRole::TextField || role == AXRole::TextArea;
}

} // namespace

FieldApp::FieldApp(QString program, QStringList arguments, QProcessEnvironment extra)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_extra(std::move(extra))
{
}

FieldApp::~FieldApp()
{
    m_process.kill();
    m_process.waitForFinished(2000);
}

bool FieldApp::start()
{
    ActivationNotices activated;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A settings folder of its own: no session, recent files or first-run notes of an earlier run.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(m_extra);
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(m_program);
    m_process.setArguments(m_arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    Accessibility &accessibility = Accessibility::shared();
    const bool focused = m_process.waitForStarted(applicationStartMs)
        && waitUntil(
                             [&] {
                                 const auto app = accessibility.applicationElement(m_process.processId());
                                 const auto element = app ? accessibility.attribute(app, AXAttribute::FocusedUIElement).toElement()
                                                          : Accessibility::Element();
                                 if (!element || !isTextRole(accessibility.attribute(element, AXAttribute::Role).toString().value_or(QString())))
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

std::optional<Accessibility::Range> FieldApp::selection() const
{
    return Accessibility::shared().attribute(m_element, AXAttribute::SelectedTextRange).toRange();
}

QString FieldApp::value() const
{
    return Accessibility::shared().attribute(m_element, AXAttribute::Value).toString().value_or(QStringLiteral("<absent>"));
}

bool FieldApp::focusIsInField() const
{
    Accessibility &accessibility = Accessibility::shared();
    const auto front = Workspace::shared().frontmostApplication();
    if (!front || front->processId != m_process.processId())
        return false;
    const auto app = accessibility.applicationElement(m_process.processId());
    const auto focused = app ? accessibility.attribute(app, AXAttribute::FocusedUIElement).toElement() : Accessibility::Element();
    // Another text field (a dialog's file name, a search bar) holds other text.
    return focused && isTextRole(accessibility.attribute(focused, AXAttribute::Role).toString().value_or(QString()))
        && accessibility.attribute(focused, AXAttribute::Value).toString() == value();
}

TerminalLine::TerminalLine(bool shell)
    : m_out(m_dir.filePath(QStringLiteral("line")))
    , m_shell(shell)
{
}

TerminalLine::~TerminalLine()
{
    m_process.terminate();
    m_process.waitForFinished(2000);
}

bool TerminalLine::start()
{
    m_process.setProgram(QStringLiteral("xterm"));
    m_process.setArguments({QStringLiteral("-class"), QStringLiteral("VelloqTerm"), QStringLiteral("-e"), QStringLiteral("sh"),
                            QStringLiteral("-c"),
                            QStringLiteral("read line; printf '%s' \"$line\" > '%1'%2")
                                .arg(m_out, m_shell ? QStringLiteral("; eval \"$line\"") : QString())});
    ActivationNotices activated;
    m_process.start();
    return m_process.waitForStarted(applicationStartMs)
        && waitUntil(
               [&] {
                   const auto front = Workspace::shared().frontmostApplication();
                   return front && front->processId == m_process.processId();
               },
               applicationStartMs)
        && activated.waitFor(m_process.processId());
}

QString TerminalLine::line()
{
    waitUntil([&] { return m_process.state() != QProcess::Running; });
    QFile file(m_out);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<no line>");
}

void ConversionDesktop::SetUp()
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
    startController();
    ASSERT_TRUE(tracker.isTapInstalled());
}

void ConversionDesktop::TearDown()
{
    if (controller)
        waitUntil([&] { return !controller->isConverting(); });
    controller.reset();
}

void ConversionDesktop::startController()
{
    if (controller)
        waitUntil([&] { return !controller->isConverting(); });
    controller.reset();
    controller = std::make_unique<ConversionController>(ConversionController::Services{
        tracker, bridge, underline, hud, *account, *vocabulary, *reporter, AppSettings::shared(), environment,
        Accessibility::shared(), Workspace::shared(), Clock::shared(), L10n::shared()});
    QObject::connect(controller.get(), &ConversionController::finished, [this] { ++finished; });
    controller->start();
}

void ConversionDesktop::pressTrigger(bool line)
{
    const int before = finished;
    if (line)
        keyboard.press(XK_space, {XK_Shift_L, XK_Alt_L});
    else
        keyboard.press(XK_space, {XK_Alt_L});
    EXPECT_TRUE(waitForFinished(before)) << "the press did not run to its end";
}

bool ConversionDesktop::waitForFinished(int finishedBefore)
{
    return waitUntil([&] { return finished > finishedBefore; });
}
