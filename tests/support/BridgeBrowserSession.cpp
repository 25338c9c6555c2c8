/*
 * Runs a real chromium with the test extension against a bridge, and serves it a page with one
 * textarea from a local HTTP server. The page polls the server for queued commands, applies them
 * to the textarea and reports each one done, so a test can act as the user without touching the
 * browser. It also reports whether its own attempt to reach the bridge was refused. start() has to
 * succeed before waitForPage() is called.
 */
#include "BridgeBrowserSession.h"

#include "BridgeTestClient.h"
#include "TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QStandardPaths>
#include <QUrlQuery>

// Goes into the page's script between double quotes without escaping, so it must hold no double
// quote, backslash or line break, nor a marker such as %2, which the next arg() would fill.
const QString BridgeBrowserSession::fieldText =
    QStringLiteral("The quick brown fox jumps over the lazy dog while the cat sleeps wrld");

namespace {

// %1 stands in two places, the first value and the reset, and one arg() fills both. For "type:abc"
// the script cuts off five characters and puts "abc" at the selection. Scripted changes fire no
// input event, so the page sends one itself.
QString pageHtml(quint16 bridgePort)
{
    return QStringLiteral(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>bridge test</title></head>
<body style="margin:0">
<textarea id="field" spellcheck="false" style="position:absolute;left:40px;top:60px;width:300px;height:120px;
  font:16px monospace;line-height:20px;padding:0;border:0;margin:0;resize:none"></textarea>
<script>
const field = document.getElementById('field');
field.value = %1;
field.focus();
field.setSelectionRange(field.value.length, field.value.length);
// A page of its own must not reach the bridge.
let opened = false;
const socket = new WebSocket('ws://127.0.0.1:%2/');
socket.onopen = () => { opened = true; fetch('/report?page=open'); };
socket.onclose = () => { if (!opened) fetch('/report?page=refused'); };
// What the test asks of the page, as a user typing or an input method composing would do it.
setInterval(() => fetch('/command').then((r) => r.text()).then((command) => {
  if (command.startsWith('type:')) {
    field.setRangeText(command.slice(5), field.selectionStart, field.selectionEnd, 'end');
    field.dispatchEvent(new InputEvent('input', { bubbles: true }));
  } else if (command === 'reset') {
    field.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true }));
    field.value = %1;
    field.setSelectionRange(field.value.length, field.value.length);
    field.dispatchEvent(new InputEvent('input', { bubbles: true }));
  } else if (command === 'compose') {
    field.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }));
  } else if (command === 'commit') {
    field.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true }));
  }
  if (command) fetch('/done');
}), 50);
</script>
</body></html>)")
        .arg(QStringLiteral("\"%1\"").arg(BridgeBrowserSession::fieldText))
        .arg(bridgePort);
}

} // namespace

BridgeBrowserSession::BridgeBrowserSession(BrowserBridge &bridge, bool headless) : m_bridge(bridge), m_headless(headless)
{
    // The page is built once, here, so the bridge must already have its port.
    const QString html = pageHtml(bridge.port());
    m_http.route(QStringLiteral("/"), [html] {
        return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), html.toUtf8());
    });
    m_http.route(QStringLiteral("/command"), [this] {
        // Commands go out in order, one per poll; an empty answer tells the page there is nothing
        // to do.
        const QString command = m_commands.isEmpty() ? QString() : m_commands.takeFirst();
        return QHttpServerResponse(QByteArrayLiteral("text/plain; charset=utf-8"), command.toUtf8());
    });
    m_http.route(QStringLiteral("/done"), [this] {
        // A command leaves the queue when handed out, so only this count tells that the page has
        // applied it.
        ++m_done;
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
    });
    m_http.route(QStringLiteral("/report"), [this](const QHttpServerRequest &request) {
        // Holds "page=refused" when the page's own socket closed without opening, "page=open" when
        // it got through.
        m_reports.append(request.query().toString());
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
    });
}

BridgeBrowserSession::~BridgeBrowserSession()
{
    if (m_browser.state() == QProcess::NotRunning)
        return;
    // The browser should be gone before the folders it uses are; a stubborn one takes up to ten
    // seconds.
    m_browser.terminate();
    if (!m_browser.waitForFinished(5'000)) {
        m_browser.kill();
        m_browser.waitForFinished(5'000);
    }
}

// On failure the reason is written to why, which must not be null. The timeout covers only the
// wait for the extension; the launch has its own limit.
bool BridgeBrowserSession::start(QString *why, int timeoutMs)
{
    // The extension, pointed at this bridge's port.
    const QString source = QStringLiteral(VELLOQ_SOURCE_DIR "/tests/e2e/bridge-extension");
    for (const QString &name : QDir(source).entryList(QDir::Files)) {
        // QFile::copy does not overwrite, so a second start() on the same session fails here.
        if (!QFile::copy(source + QLatin1Char('/') + name, m_extension.filePath(name))) {
            *why = QStringLiteral("cannot copy the extension's ") + name;
            return false;
        }
    }
    QFile config(m_extension.filePath(QStringLiteral("config.js")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = QStringLiteral("cannot write the extension's config.js");
        return false;
    }
    // For port 5000 the file reads "const BRIDGE_PORT = 5000;". It must be complete before the
    // browser loads the extension.
    config.write(QStringLiteral("const BRIDGE_PORT = %1;\n").arg(m_bridge.port()).toUtf8());
    config.close();

    // Port 0 lets the system pick a free one, so sessions do not collide; listen() returns 0 only
    // on failure.
    const quint16 httpPort = m_http.listen(QHostAddress::LocalHost, 0);
    if (httpPort == 0) {
        *why = QStringLiteral("the page server cannot listen");
        return false;
    }
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        *why = QStringLiteral("Debian's chromium package is not installed");
        return false;
    }
    // One readAll() then yields the error output too, for the reason given below.
    m_browser.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{
                                  QStringLiteral("--headless=new"),
                                  QStringLiteral("--no-sandbox"),
                                  QStringLiteral("--disable-gpu"),
                                  QStringLiteral("--no-first-run"),
                                  QStringLiteral("--no-default-browser-check"),
                                  QStringLiteral("--user-data-dir=%1").arg(m_profile.path()),
                                  QStringLiteral("--load-extension=%1").arg(m_extension.path()),
                                  QStringLiteral("--disable-extensions-except=%1").arg(m_extension.path()),
                                  QStringLiteral("http://127.0.0.1:%1/").arg(httpPort),
                              };
    // Replaces the first argument, so the headless switch must stay at the head of the list.
    if (!m_headless)
        arguments.first() = QStringLiteral("--ozone-platform=x11");
    m_browser.start(chromium, arguments);
    if (!m_browser.waitForStarted(10'000)) {
        *why = QStringLiteral("chromium did not start");
        return false;
    }
    if (!waitUntil([this] { return m_bridge.namedPrefixes().contains(QStringLiteral("org.chromium")); }, timeoutMs)) {
        *why = QStringLiteral("the extension never said hello; browser output:\n") + QString::fromUtf8(m_browser.readAll());
        return false;
    }
    return true;
}

bool BridgeBrowserSession::waitForPage(int timeoutMs)
{
    // The content script loads after the page; until then the page does not answer.
    if (!waitUntil([this] { return runTask(m_bridge.keyboardOwner()) == QStringLiteral("org.chromium"); }, timeoutMs))
        return false;
    // Also ends a composition left open and puts the caret at the end of the text.
    command(QStringLiteral("reset"));
    return waitUntil([this] {
        const auto source = runTask(m_bridge.precedingSource(QStringLiteral("org.chromium.Chromium")));
        // The text alone proves nothing, as the page already loads with it: the reset must be done
        // as well. This wait gets the full timeout again, so the method may take twice that long.
        return commandsDone() && source && source->text == fieldText;
    }, timeoutMs);
}
