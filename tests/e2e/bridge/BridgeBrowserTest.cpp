// The bridge against Debian's Chromium, headless, with the unpacked test extension in bridge-extension/
// serving the textarea of a page from a loopback HTTP server.
#include "Core/Bridge/BrowserBridge.h"

#include "BridgeTestClient.h"
#include "LogWatch.h"
#include "TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

using FocusedText::UnderlineSpan;

const QString fieldText = QStringLiteral("The quick brown fox jumps over the lazy dog while the cat sleeps wrld");
constexpr const char *browserID = "org.chromium.Chromium";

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
}), 50);
</script>
</body></html>)")
        .arg(QStringLiteral("\"%1\"").arg(fieldText))
        .arg(bridgePort);
}

class BridgeBrowser : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        state = new State;
        State &s = *state;
        s.bridge.start();
        ASSERT_TRUE(s.bridge.isListening());

        // The extension, pointed at this bridge's port.
        const QString source = QStringLiteral(VELLOQ_BRIDGE_EXTENSION_DIR);
        for (const QString &name : QDir(source).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(source + QLatin1Char('/') + name, s.extension.filePath(name)));
        QFile config(s.extension.filePath(QStringLiteral("config.js")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QStringLiteral("const BRIDGE_PORT = %1;\n").arg(s.bridge.port()).toUtf8());
        config.close();

        const QString html = pageHtml(s.bridge.port());
        s.http.route(QStringLiteral("/"), [html] {
            return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), html.toUtf8());
        });
        s.http.route(QStringLiteral("/command"), [] {
            const QString command = state->commands.isEmpty() ? QString() : state->commands.takeFirst();
            return QHttpServerResponse(QByteArrayLiteral("text/plain; charset=utf-8"), command.toUtf8());
        });
        s.http.route(QStringLiteral("/report"), [](const QHttpServerRequest &request) {
            state->reports.append(request.query().toString());
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
        });
        const quint16 httpPort = s.http.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(httpPort, 0);

        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        ASSERT_FALSE(chromium.isEmpty()) << "Debian's chromium package is not installed";
        s.browser.setProcessChannelMode(QProcess::MergedChannels);
        s.browser.start(chromium, {
                                      QStringLiteral("--headless=new"),
                                      QStringLiteral("--no-sandbox"),
                                      QStringLiteral("--disable-gpu"),
                                      QStringLiteral("--no-first-run"),
                                      QStringLiteral("--no-default-browser-check"),
                                      QStringLiteral("--user-data-dir=%1").arg(s.profile.path()),
                                      QStringLiteral("--load-extension=%1").arg(s.extension.path()),
                                      QStringLiteral("--disable-extensions-except=%1").arg(s.extension.path()),
                                      QStringLiteral("http://127.0.0.1:%1/").arg(httpPort),
                                  });
        ASSERT_TRUE(s.browser.waitForStarted(10'000));
        ASSERT_TRUE(waitUntil([&] { return s.bridge.namedPrefixes().contains(QStringLiteral("org.chromium")); },
                              30'000))
            << "the extension never said hello; browser output:\n"
            << s.browser.readAll().toStdString();
    }

    static void TearDownTestSuite()
    {
        if (!state)
            return;
        state->browser.terminate();
        if (!state->browser.waitForFinished(5'000)) {
            state->browser.kill();
            state->browser.waitForFinished(5'000);
        }
        delete state;
        state = nullptr;
    }

    // The content script loads after the page; until then the page does not answer. Each test starts from
    // the page's own text.
    static bool waitForOwner()
    {
        if (!waitUntil([] { return runTask(state->bridge.keyboardOwner()) == QStringLiteral("org.chromium"); },
                       20'000))
            return false;
        state->commands.append(QStringLiteral("reset"));
        return waitUntil([] {
            const auto source = runTask(state->bridge.precedingSource(QString::fromLatin1(browserID)));
            return source && source->text == fieldText && state->commands.isEmpty();
        }, 10'000);
    }

    struct State
    {
        LogWatch log;
        BrowserBridge bridge{0};
        QTemporaryDir profile;
        QTemporaryDir extension;
        QHttpServer http;
        QProcess browser;
        QStringList reports;
        QStringList commands; // taken by the page, one per poll
    };
    static State *state;
};
BridgeBrowser::State *BridgeBrowser::state = nullptr;

TEST_F(BridgeBrowser, TheFourQueriesAnswerFromTheRealPage)
{
    BrowserBridge &bridge = state->bridge;
    EXPECT_TRUE(bridge.mightServe(QString::fromLatin1(browserID)));
    ASSERT_TRUE(waitForOwner());

    const auto source = runTask(bridge.precedingSource(QString::fromLatin1(browserID)));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->text, fieldText);
    EXPECT_FALSE(source->composing);
    ASSERT_TRUE(source->revision);
    EXPECT_EQ(runTask(bridge.precedingSource(QString::fromLatin1(browserID)))->revision, source->revision);

    EXPECT_EQ(runTask(bridge.precedingText(4, QString::fromLatin1(browserID))), QStringLiteral("wrld"));

    // One word on one line, about four monospaced characters wide.
    const QList<UnderlineSpan> word = runTask(bridge.underlineSpans(QStringLiteral("wrld"), 0, QString::fromLatin1(browserID)));
    ASSERT_EQ(word.size(), 1);
    EXPECT_GT(word.first().maxX - word.first().minX, 25);
    EXPECT_LT(word.first().maxX - word.first().minX, 60);
    // The first word of the text, on the first of its three lines, at the field's left edge.
    const QList<UnderlineSpan> first =
        runTask(bridge.underlineSpans(QStringLiteral("The"), fieldText.size() - 3, QString::fromLatin1(browserID)));
    ASSERT_EQ(first.size(), 1);
    EXPECT_NEAR(word.first().bottom - first.first().bottom, 40, 1);
    EXPECT_LT(first.first().minX, word.first().minX);

    // Forty units that end five before the caret (" wrld" trails them) cross a line break.
    const qsizetype runLength = 40;
    const QString wrapped = fieldText.left(fieldText.size() - 5).right(runLength);
    const QList<UnderlineSpan> lines =
        runTask(bridge.underlineSpans(wrapped, 5, QString::fromLatin1(browserID)));
    ASSERT_GE(lines.size(), 2);
    EXPECT_NEAR(lines.at(1).bottom - lines.at(0).bottom, 20, 1);

    LogWatch log;
    EXPECT_TRUE(runTask(bridge.underlineSpans(QStringLiteral("word"), 0, QString::fromLatin1(browserID))).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("bridge: text mismatch got=4 want=4 firstDiff=1")));
}

TEST_F(BridgeBrowser, TypingChangesTheRevisionAndComposingHidesTheText)
{
    BrowserBridge &bridge = state->bridge;
    const QString id = QString::fromLatin1(browserID);
    ASSERT_TRUE(waitForOwner());
    const auto before = runTask(bridge.precedingSource(id));
    ASSERT_TRUE(before && before->revision);

    state->commands.append(QStringLiteral("type: again\u00a0"));
    std::optional<BrowserBridge::PrecedingSource> after;
    ASSERT_TRUE(waitUntil([&] {
        after = runTask(bridge.precedingSource(id));
        return after && after->text != before->text;
    }, 10'000));
    EXPECT_EQ(after->text, before->text + QStringLiteral(" again "));
    ASSERT_TRUE(after->revision);
    EXPECT_NE(*after->revision, *before->revision);
    EXPECT_EQ(runTask(bridge.precedingText(7, id)), QStringLiteral(" again "));

    state->commands.append(QStringLiteral("compose"));
    ASSERT_TRUE(waitUntil([&] {
        const auto composing = runTask(bridge.precedingSource(id));
        return composing && composing->composing;
    }, 10'000));
    EXPECT_EQ(runTask(bridge.precedingSource(id))->text, QString());
    LogWatch log;
    EXPECT_TRUE(runTask(bridge.underlineSpans(QStringLiteral("again"), 1, id)).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("bridge: client reports composing — no underline")));

    state->commands.append(QStringLiteral("commit"));
    ASSERT_TRUE(waitUntil([&] {
        const auto committed = runTask(bridge.precedingSource(id));
        return committed && !committed->composing;
    }, 10'000));
    EXPECT_EQ(runTask(bridge.underlineSpans(QStringLiteral("again"), 1, id)).size(), 1);
}

TEST_F(BridgeBrowser, APageOfItsOwnIsRefused)
{
    ASSERT_TRUE(waitUntil([] { return !state->reports.isEmpty(); }, 20'000));
    EXPECT_EQ(state->reports, QStringList{QStringLiteral("page=refused")});
    EXPECT_TRUE(state->log.contains(QStringLiteral("bridge: refused a connection from http://127.0.0.1:")));
    EXPECT_EQ(state->bridge.clientCount(), 1);
}

} // namespace
