/*
 * Runs a real WebSocket bridge on a local port and talks to it with test clients that play the
 * browser extension. A client connects and says hello with the browsers it serves; the bridge then
 * picks a client for a browser, sends it a numbered request and either matches the reply by that
 * number or gives up after a time-out. Tests wait by running the event loop, because connecting,
 * greeting and replying are asynchronous. Much of what the bridge decides is checked through its
 * log, and deadlines are tested on a clock the test moves by hand.
 */
#include "Core/Bridge/BrowserBridge.h"

#include "BridgeTestClient.h"
#include "FakeDesktop.h"
#include "LogWatch.h"
#include "TaskRunner.h"
#include "VirtualClock.h"

#include "Support/DebugLog.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>

namespace {

using FocusedText::UnderlineSpan;
using Source = BrowserBridge::PrecedingSource;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Text that is no JSON object gives an empty object, so a typing mistake in a snippet shows up as
// missing fields and not as an error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A started coroutine whose result is picked up later, so that tests can act while it waits.
template <typename T> struct Started
{
    // Shared with the continuation in launch(), which may fill it after this object has been
    // copied or destroyed. When T is itself an optional, the outer one says whether the task has
    // finished and the inner one whether it produced an answer.
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
    // Call it only once done() is true; reading an empty optional is undefined behaviour.
    T value() const { return **result; }
};
// A QCoro task begins running when it is called, so the request is already under way here; only
// the result is picked up later.
template <typename T> Started<T> launch(QCoro::Task<T> &&task)
{
    Started<T> started;
    task.then([result = started.result](T value) { *result = std::move(value); });
    return started;
}

class BridgeTest : public ::testing::Test
{
protected:
    explicit BridgeTest(bool virtualTime = false)
        : virtualClock(virtualTime ? std::make_unique<VirtualClock>() : nullptr)
    {
    }

    void SetUp() override
    {
        bridge.start();
        // Stops a test whose bridge has no port, since its clients could not connect.
        ASSERT_TRUE(bridge.isListening());
    }

    // A connected client that has said hello (an empty list: a generic one).
    std::unique_ptr<BridgeTestClient> client(const QStringList &bundles = {}, bool sayHello = true)
    {
        // Taken before connecting, so the wait below can tell this client's arrival from the ones
        // already counted.
        const int expected = bridge.clientCount() + 1;
        auto c = std::make_unique<BridgeTestClient>(bridge.port());
        EXPECT_TRUE(c->connectNow());
        if (sayHello) {
            // The bridge does not answer a hello, so its signal is counted instead. Without this
            // wait a test could ask for a browser before the bridge knows who serves it.
            const int before = hellos;
            c->hello(bundles);
            EXPECT_TRUE(waitUntil([&] { return hellos > before; }));
        } else {
            // The client may see the connection open before the bridge has counted it.
            EXPECT_TRUE(waitUntil([&] { return bridge.clientCount() >= expected; }));
        }
        return c;
    }

    std::unique_ptr<VirtualClock> virtualClock; // made first, so that the bridge's timers go before it
    // Declared before the bridge, so it is listening when the bridge starts and is still there
    // when the bridge is destroyed.
    LogWatch log;
    // Port 0 lets the system choose a free port, so tests do not collide; port() tells which one
    // it was.
    BrowserBridge bridge{0};
    int hellos = 0;
    // Comes after the bridge and the counter because its initialiser uses both.
    QMetaObject::Connection helloCount =
        QObject::connect(&bridge, &BrowserBridge::helloReceived, [this] { ++hellos; });
};

// The same on a clock that moves only when a test says so.
class BridgeOnVirtualTime : public BridgeTest
{
protected:
    BridgeOnVirtualTime() : BridgeTest(true) {}
    // Valid in this fixture alone; in a plain BridgeTest the pointer is null.
    VirtualClock &clock() { return *virtualClock; }
};

TEST_F(BridgeTest, WithoutClientsNothingIsServedAndRequestsEndAtOnce)
{
    EXPECT_TRUE(log.contains(QStringLiteral("bridge: listening on 127.0.0.1:%1").arg(bridge.port())));
    EXPECT_FALSE(bridge.mightServe(s("com.google.Chrome")));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(runTask(bridge.precedingSource(s("com.google.Chrome"))), std::nullopt);
    EXPECT_EQ(runTask(bridge.keyboardOwner()), std::nullopt);
    // Well below the 300 ms and 600 ms time-outs of the two requests, so a pass means that neither
    // waited for a reply.
    EXPECT_LT(timer.elapsed(), 200);
    EXPECT_TRUE(log.contains(s("bridge: no client for com.google.Chrome")));
}

TEST_F(BridgeTest, AGenericClientServesTheKnownBrowsersByTheirWindowClasses)
{
    auto generic = client();
    // The test client calls this for each request it receives and sends the result back; a client
    // without it stays silent.
    generic->answer = [](const QJsonObject &) { return json(R"({"ok":true,"text":"hi"})"); };
    // The identities the desktop gives these browsers' windows here, and the reverse-domain names.
    for (const char *browser : {"Chromium", "chromium", "firefox", "firefox-esr", "Firefox", "Google-chrome",
                                "Brave-browser", "Microsoft-edge", "Vivaldi-stable", "Opera", "com.vivaldi.Vivaldi",
                                "com.google.Chrome.beta", "org.mozilla.firefox"}) {
        EXPECT_TRUE(bridge.mightServe(s(browser))) << browser;
        EXPECT_EQ(runTask(bridge.precedingSource(s(browser))), (Source{s("hi"), false, std::nullopt})) << browser;
    }
    for (const char *other : {"com.microsoft.VSCode", "Zenity", "org.gnome.gedit", "XTerm", "Navigator"}) {
        EXPECT_FALSE(bridge.mightServe(s(other))) << other;
        EXPECT_EQ(runTask(bridge.precedingSource(s(other))), std::nullopt) << other;
    }
    // A client that named nothing contributes the fixed list of browsers and no names of its own.
    EXPECT_EQ(bridge.servedPrefixes(), BrowserBridge::browserBundlePrefixes);
    EXPECT_TRUE(bridge.namedPrefixes().isEmpty());
    EXPECT_TRUE(log.contains(s("bridge: no client for Zenity")));
    EXPECT_TRUE(log.contains(s("bridge: client connected (1 total)")));
}

// An extension names its browsers as it would anywhere; here they are found by their window classes too.
TEST_F(BridgeTest, ANamedBrowserIsFoundByItsWindowClass)
{
    auto chromium = client({s("org.chromium")});
    auto chrome = client({s("com.google.Chrome.beta")});
    auto other = client({s("org.example.browser")});
    chromium->answer = [](const QJsonObject &) { return json(R"({"ok":true,"text":"chromium"})"); };
    chrome->answer = [](const QJsonObject &) { return json(R"({"ok":true,"text":"chrome"})"); };
    other->answer = [](const QJsonObject &) { return json(R"({"ok":true,"text":"other"})"); };
    EXPECT_EQ(runTask(bridge.precedingSource(s("Chromium")))->text, s("chromium"));
    EXPECT_EQ(runTask(bridge.precedingSource(s("org.chromium.Chromium")))->text, s("chromium"));
    // The client named a beta channel, yet it serves the window class that the browser's windows
    // carry.
    EXPECT_EQ(runTask(bridge.precedingSource(s("Google-chrome")))->text, s("chrome"));
    EXPECT_EQ(runTask(bridge.precedingSource(s("org.example.browser.nightly")))->text, s("other"));
    EXPECT_EQ(runTask(bridge.precedingSource(s("Vivaldi-stable"))), std::nullopt); // no generic client
    EXPECT_FALSE(bridge.mightServe(s("Vivaldi-stable")));
    EXPECT_TRUE(bridge.mightServe(s("Chromium")));

    // The same rule without any connection. A prefix serves identifiers below it and the window
    // classes of the known browsers it covers, so "com.google" takes "Google-chrome". An unknown
    // prefix such as "org.example.x" gets no window class.
    struct Case
    {
        const char *prefix;
        const char *bundleID;
        bool serves;
    };
    const Case cases[] = {
        {"org.chromium", "Chromium", true},       {"org.chromium", "chromium", true},
        {"org.chromium", "Google-chrome", false}, {"com.google", "Google-chrome", true},
        {"com.vivaldi", "Vivaldi-stable", true},  {"org.mozilla.firefox", "firefox-esr", true},
        {"org.example.x", "Chromium", false},     {"org.example.x", "org.example.x.y", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowserBridge::prefixServes(s(c.prefix), s(c.bundleID)), c.serves) << c.prefix << " " << c.bundleID;
}

TEST_F(BridgeTest, ANamedClientWinsItsBrowserWhereverItStands)
{
    // The generic client connects first, so picking simply the earliest client would give the
    // wrong answer below.
    auto generic = client();
    auto chrome = client({s("com.google.Chrome")});
    generic->answer = [](const QJsonObject &) { return json(R"({"ok":true,"text":"generic"})"); };
    chrome->answer = [](const QJsonObject &) { return json(R"({"ok":true,"text":"named"})"); };
    EXPECT_EQ(runTask(bridge.precedingSource(s("com.google.Chrome")))->text, s("named"));
    EXPECT_EQ(runTask(bridge.precedingSource(s("com.vivaldi.Vivaldi")))->text, s("generic"));
    EXPECT_EQ(bridge.namedPrefixes(), QStringList{s("com.google.Chrome")});
    // A named browser adds its prefix and both spellings of its window class after the fixed list,
    // in this order.
    const QStringList served{s("com.google.Chrome"), s("Google-chrome"), s("google-chrome")};
    EXPECT_EQ(bridge.servedPrefixes(), BrowserBridge::browserBundlePrefixes + served);
    EXPECT_TRUE(log.contains(s("bridge: hello — serves com.google.Chrome")));
    EXPECT_TRUE(log.contains(s("bridge: hello — serves browsers")));

    // A later hello without bundles makes it generic again; once gone, its browsers leave the snapshot.
    chrome->hello({});
    ASSERT_TRUE(waitUntil([&] { return bridge.namedPrefixes().isEmpty(); }));
    // Both have to go: the generic one would keep serving Chrome, and so would the other after its
    // hello without names.
    generic.reset();
    chrome.reset();
    ASSERT_TRUE(waitUntil([&] { return bridge.clientCount() == 0; }));
    EXPECT_FALSE(bridge.mightServe(s("com.google.Chrome")));
    EXPECT_TRUE(log.contains(s("bridge: client disconnected (0 left)")));
}

TEST_F(BridgeTest, HelloPrefixesAreCheckedAndLoggedClean)
{
    auto c = client({s(""), s("com.vivaldi")});
    EXPECT_EQ(bridge.namedPrefixes(), QStringList{s("com.vivaldi")});
    // The line break belongs to the expected text and shows that nothing follows the name, so the
    // empty prefix left no trace in the line.
    EXPECT_TRUE(log.contains(s("bridge: hello — serves com.vivaldi\n")));

    // A one-label prefix would claim every bundle identifier that starts with it.
    c->hello({s("c"), s("com")});
    ASSERT_TRUE(waitUntil([&] { return bridge.namedPrefixes().isEmpty(); }));
    EXPECT_FALSE(bridge.mightServe(s("com.example.editor")));

    // A number among the strings: an empty list.
    c->hello({s("com.vivaldi")});
    // The name is set again first. Otherwise the list would already be empty and the next wait
    // would pass without the faulty hello having been read.
    ASSERT_TRUE(waitUntil([&] { return bridge.namedPrefixes().size() == 1; }));
    c->send(json(R"({"type":"hello","bundles":["com.vivaldi",3]})"));
    ASSERT_TRUE(waitUntil([&] { return bridge.namedPrefixes().isEmpty(); }));
    // Two hellos ended as generic ones so far: the one with short prefixes and the one with the
    // number.
    EXPECT_GE(log.count(s("bridge: hello — serves browsers")), 2);

    // A prefix with a line break is refused whole: the client keeps what it served, and no line is forged.
    c->hello({s("com.vivaldi")});
    ASSERT_TRUE(waitUntil([&] { return bridge.namedPrefixes().size() == 1; }));
    c->hello({s("com.evil\nbridge: forged line")});
    // A refused hello changes nothing in the snapshot, so the log line is the only sign that it
    // has been handled.
    ASSERT_TRUE(waitUntil([&] { return log.contains(s("bridge: refused a hello naming a browser with control characters")); }));
    EXPECT_EQ(bridge.namedPrefixes(), QStringList{s("com.vivaldi")});
    EXPECT_FALSE(log.contains(s("bridge: forged line")));
    EXPECT_FALSE(log.contains(s("com.evil")));
}

TEST_F(BridgeTest, KeyboardOwnerAsksOnlyNamedClientsInTurn)
{
    auto generic = client();
    EXPECT_EQ(runTask(bridge.keyboardOwner()), std::nullopt);
    // A generic client could not say which browser it is, so it is not even asked.
    EXPECT_TRUE(generic->requests.isEmpty());

    auto silent = client({s("com.google.Chrome")});
    auto unfocused = client({s("com.brave.Browser")});
    auto focused = client({s("com.vivaldi")});
    // The named clients are asked one after another in the order they connected. The first stays
    // silent and costs its 300 ms, the second says it is not focused, the third says it is, and
    // its prefix becomes the result.
    unfocused->answer = [](const QJsonObject &) { return json(R"({"ok":true,"focused":false})"); };
    focused->answer = [](const QJsonObject &) { return json(R"({"ok":true,"focused":true})"); };
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(runTask(bridge.keyboardOwner()), s("com.vivaldi"));
    // Slightly less than 300, because a timer may fire a little early.
    EXPECT_GE(timer.elapsed(), 290); // the silent first one's time-out
    ASSERT_EQ(silent->requests.size(), 1);
    EXPECT_EQ(silent->requests.first().value(s("type")), s("focusState"));
    EXPECT_TRUE(log.contains(QStringLiteral("bridge: request %1 timed out (300ms)")
                                 .arg(silent->requests.first().value(s("id")).toInteger())));

    // The text "true" is not the Boolean true, so this reply counts as a failure and no owner is
    // left.
    focused->answer = [](const QJsonObject &) { return json(R"({"ok":"true","focused":true})"); };
    EXPECT_EQ(runTask(bridge.keyboardOwner()), std::nullopt);
}

TEST_F(BridgeTest, PrecedingSourceReadsTheReply)
{
    auto c = client({s("com.google.Chrome")});
    struct Case
    {
        const char *reply;
        std::optional<Source> expected;
    };
    // The expected source holds text, composing flag and revision in that order. While the user is
    // composing, the text is dropped but a valid revision is kept. A bad revision costs only the
    // revision, so -4 still gives the text "x", whereas an empty or non-string text gives no
    // source at all.
    const Case cases[] = {
        {R"({"ok":true,"text":"one\u00a0two\u0000","revision":17})", Source{s("one two "), false, 17}},
        {R"({"ok":true,"composing":true,"text":"ignored","revision":3})", Source{QString(), true, 3}},
        {R"({"ok":true,"composing":true})", Source{QString(), true, std::nullopt}},
        {R"({"ok":true,"text":"x","revision":-4})", Source{s("x"), false, std::nullopt}},
        {R"({"ok":true,"text":"x","revision":2.5})", Source{s("x"), false, std::nullopt}},
        {R"({"ok":true,"composing":false,"text":""})", std::nullopt},
        {R"({"ok":true,"text":5})", std::nullopt},
        {R"({"ok":false,"text":"x"})", std::nullopt},
        {R"({"text":"x"})", std::nullopt},
    };
    for (const Case &testCase : cases) {
        // The reply is captured by reference, which is fine because the request below ends within
        // the same round.
        c->answer = [&](const QJsonObject &) { return json(testCase.reply); };
        EXPECT_EQ(runTask(bridge.precedingSource(s("com.google.Chrome"))), testCase.expected) << testCase.reply;
    }
    EXPECT_EQ(c->requests.last().value(s("type")), s("precedingText"));
    // The request carries nothing beyond its number and its type.
    EXPECT_EQ(c->requests.last().keys(), (QStringList{s("id"), s("type")}));
    // Ids grow from 1 and are never reused.
    for (qsizetype i = 0; i < c->requests.size(); ++i)
        EXPECT_EQ(c->requests.at(i).value(s("id")).toInteger(), i + 1);
}

TEST_F(BridgeTest, PrecedingTextAsksForTheUnitsBeforeTheCaret)
{
    auto c = client({s("com.google.Chrome")});
    c->answer = [](const QJsonObject &) { return json(R"({"ok":true,"text":"a\u00a0b","composing":true})"); };
    EXPECT_EQ(runTask(bridge.precedingText(3, s("com.google.Chrome"))), s("a b"));
    // The three units wanted go out as "chars". The composing flag in this reply is ignored here,
    // unlike in precedingSource().
    EXPECT_EQ(c->requests.last(), json(R"({"type":"targetRects","chars":3,"trailing":0,"id":1})"));
    c->answer = [](const QJsonObject &) { return json(R"({"ok":true,"text":""})"); };
    // An empty text is an answer, meaning there is nothing before the caret; only a missing text
    // gives no value.
    EXPECT_EQ(runTask(bridge.precedingText(3, s("com.google.Chrome"))), QString());
    c->answer = [](const QJsonObject &) { return json(R"({"ok":true})"); };
    EXPECT_EQ(runTask(bridge.precedingText(3, s("com.google.Chrome"))), std::nullopt);
}

TEST_F(BridgeTest, ConcurrentRequestsEachGetTheirOwnReply)
{
    auto c = client({s("com.google.Chrome")});
    auto first = launch(bridge.precedingText(1, s("com.google.Chrome")));
    auto second = launch(bridge.precedingText(2, s("com.google.Chrome")));
    // The client has no answer function, so both requests stay open until the test replies by
    // hand.
    ASSERT_TRUE(waitUntil([&] { return c->requests.size() == 2; }));
    EXPECT_EQ(c->requests.at(0).value(s("id")).toInteger() + 1, c->requests.at(1).value(s("id")).toInteger());
    // Answered in reverse order.
    c->send({{s("id"), c->requests.at(1).value(s("id"))}, {s("ok"), true}, {s("text"), s("second")}});
    c->send({{s("id"), c->requests.at(0).value(s("id"))}, {s("ok"), true}, {s("text"), s("first")}});
    ASSERT_TRUE(waitUntil([&] { return first.done() && second.done(); }));
    // Replies are matched by their id: the second arrived first and still went to the second
    // caller.
    EXPECT_EQ(first.value(), s("first"));
    EXPECT_EQ(second.value(), s("second"));
}

TEST_F(BridgeTest, ALateReplyIsIgnoredAfterTheTimeOut)
{
    auto c = client({s("com.google.Chrome")});
    QElapsedTimer timer;
    timer.start();
    auto pending = launch(bridge.precedingSource(s("com.google.Chrome")));
    ASSERT_TRUE(waitUntil([&] { return pending.done(); }, 2000));
    EXPECT_EQ(pending.value(), std::nullopt);
    EXPECT_GE(timer.elapsed(), 590);
    EXPECT_TRUE(log.contains(s("bridge: request 1 timed out (600ms)")));
    // Request 1 is over by now. Its reply travels ahead of the answer to the next request and
    // would be mistaken for it if ids were not compared.
    c->send(json(R"({"id":1,"ok":true,"text":"late"})"));
    c->answer = [](const QJsonObject &) { return json(R"({"ok":true,"text":"fresh"})"); };
    EXPECT_EQ(runTask(bridge.precedingSource(s("com.google.Chrome")))->text, s("fresh"));
}

TEST_F(BridgeTest, AClientThatLeavesIsDroppedAtOnceAndItsRequestEndsByTimeOut)
{
    auto c = client({s("com.google.Chrome")});
    auto pending = launch(bridge.precedingSource(s("com.google.Chrome")));
    ASSERT_TRUE(waitUntil([&] { return c->requests.size() == 1; }));
    c->socket().close();
    ASSERT_TRUE(waitUntil([&] { return log.contains(s("bridge: client disconnected (0 left)")); }));
    // Losing the client does not end the request. The caller gets its empty result when the 600 ms
    // run out, so code that waits must not expect an earlier one.
    EXPECT_FALSE(pending.done());
    ASSERT_TRUE(waitUntil([&] { return pending.done(); }, 2000));
    EXPECT_EQ(pending.value(), std::nullopt);
    // Closing a socket must lead to a single removal, however many signals it raises.
    EXPECT_EQ(log.count(s("bridge: client disconnected")), 1);
}

TEST_F(BridgeTest, RepliesAreTakenOnlyFromTheClientThatWasAsked)
{
    auto asked = client({s("com.google.Chrome")});
    auto other = client();
    auto pending = launch(bridge.precedingSource(s("com.google.Chrome")));
    ASSERT_TRUE(waitUntil([&] { return asked->requests.size() == 1; }));
    // The id is right but the sender is not, so the bridge has to remember which client each
    // request went to.
    other->send(json(R"({"id":1,"ok":true,"text":"forged"})"));
    // An ignored message leaves nothing to wait for. This condition stays false, so the event loop
    // runs for 100 ms and the message has time to arrive.
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(pending.done());
    asked->send(json(R"({"id":1,"ok":true,"text":"genuine"})"));
    ASSERT_TRUE(waitUntil([&] { return pending.done(); }));
    EXPECT_EQ(pending.value()->text, s("genuine"));
}

// On virtual time, so that the idle ones stay for as long as the test needs them.
TEST_F(BridgeOnVirtualTime, RubbishOversizedMessagesFloodsAndIdleConnectionsLeaveTheGoodClientAnswered)
{
    auto good = client({s("com.google.Chrome")});
    good->answer = [](const QJsonObject &) { return json(R"({"ok":true,"text":"still here"})"); };

    // Held in a list so that they stay connected until the test ends, without ever saying hello.
    std::vector<std::unique_ptr<BridgeTestClient>> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(client({}, false));

    auto rubbish = client({}, false);
    // None of these is a usable message: some are not JSON, some are JSON but no object, and some
    // have an id that is no integer. The bridge must skip them and keep the connection.
    for (const char *text : {"not json", "[1,2]", "\"text\"", "{\"id\":\"1\"}", "{\"id\":1.5}", "{", ""})
        rubbish->sendText(s(text));
    // The length is given as 10: two bytes that are not valid UTF-8 and the eight of the object.
    rubbish->sendBinary(QByteArray("\xff\xfe{\"id\":1}", 10));

    auto flood = client({}, false);
    // The ids run from 0 to 4999 and so include the one the good client's request gets. They come
    // from another client and must not count as its reply.
    for (int i = 0; i < 5000; ++i)
        flood->sendText(QStringLiteral("{\"id\":%1,\"ok\":true,\"text\":\"flood\"}").arg(i));

    // A message of 1,048,577 bytes, one over 1 MiB, in fragments (the client's default frames are 512 KiB) and in
    // one frame.
    for (const quint64 frameSize : {quint64(512 * 1024), quint64(4 * 1048576)}) {
        auto big = client({}, false);
        // With 512 KiB frames the message goes out in three fragments, the last of one byte; with
        // 4 MiB it fits in one frame. The limit must hold for the sum of the fragments as well as
        // for a single frame.
        big->socket().setOutgoingFrameSize(frameSize);
        big->sendText(QString(1048577, QLatin1Char(' ')));
        EXPECT_TRUE(big->waitForDisconnect(5000)) << frameSize;
    }

    EXPECT_EQ(runTask(bridge.precedingSource(s("com.google.Chrome")))->text, s("still here"));
    EXPECT_TRUE(rubbish->isConnected());
    // The good client, 20 idle ones, the one sending rubbish and the flooding one: 1 + 20 + 1 + 1.
    // The two oversized senders are gone.
    EXPECT_EQ(bridge.clientCount(), 23);

    // A reply just under 1 MiB is still read: {"id":2,"ok":true,"text":"…"} is 28 bytes around the text.
    const QString nearlyFull(1048576 - 29, QLatin1Char('a'));
    // This is the bridge's second request, hence the id 2 in the count above. The whole message
    // comes to 28 + 1,048,547 = 1,048,575 bytes, one below 1 MiB.
    good->answer = [&](const QJsonObject &) { return QJsonObject{{s("ok"), true}, {s("text"), nearlyFull}}; };
    EXPECT_EQ(runTask(bridge.precedingSource(s("com.google.Chrome")))->text.size(), nearlyFull.size());
    EXPECT_TRUE(good->isConnected());

    // A binary frame is read like a text one.
    rubbish->sendBinary(QByteArray(R"({"type":"hello","bundles":["com.vivaldi"]})"));
    // That this hello takes effect also shows that the connection survived all its rubbish.
    ASSERT_TRUE(waitUntil([&] { return bridge.namedPrefixes().contains(s("com.vivaldi")); }));
}

// On virtual time: none is late with its hello however slow the machine.
TEST_F(BridgeOnVirtualTime, ClientsBeyondTheCapAreRefusedWithOneLine)
{
    std::vector<std::unique_ptr<BridgeTestClient>> clients;
    for (int i = 0; i < BrowserBridge::maxClients; ++i)
        clients.push_back(client({}, false));
    for (int i = 0; i < 3; ++i) {
        BridgeTestClient extra(bridge.port());
        // The result is not checked, because the refusal may come after the handshake has
        // succeeded. What counts is that the connection ends.
        extra.connectNow();
        EXPECT_TRUE(extra.waitForDisconnect());
    }
    EXPECT_EQ(bridge.clientCount(), BrowserBridge::maxClients);
    // Three refusals give one line, since lines of the same kind are held back for a while.
    EXPECT_EQ(log.count(QStringLiteral("bridge: refused a client: %1 connected").arg(BrowserBridge::maxClients)), 1);
}

// Silent connections cannot hold the places for good: each is dropped when its hello is late, and the real
// extension connects after them. Each kind of refusal keeps its own line a minute.
TEST_F(BridgeOnVirtualTime, ClientsThatSayNoHelloAreDroppedAndEachRefusalKindIsLoggedOnItsOwn)
{
    // The member function needs "this->" here: the new variable already hides it within its own
    // initialiser.
    VirtualClock &clock = this->clock();
    std::vector<std::unique_ptr<BridgeTestClient>> silent;
    for (int i = 0; i < BrowserBridge::maxClients; ++i)
        silent.push_back(client({}, false));
    auto greeted = silent.back().get();
    // One of the clients filling the places does say hello, so that the deadline can be seen to
    // spare it.
    greeted->hello({s("com.vivaldi")});
    ASSERT_TRUE(waitUntil([&] { return hellos == 1; }));
    BridgeTestClient extra(bridge.port());
    extra.connectNow();
    EXPECT_TRUE(extra.waitForDisconnect());
    BridgeTestClient page(bridge.port(), s("https://example.com"));
    // A web page's origin fails the handshake itself, which is a different refusal from the full
    // house above and has its own line.
    EXPECT_FALSE(page.connectNow());

    // One millisecond before the deadline everybody is still connected; the next one drops all but
    // the client that said hello.
    clock.advance(BrowserBridge::helloDeadlineMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(bridge.clientCount(), BrowserBridge::maxClients);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return bridge.clientCount() == 1; }));
    EXPECT_TRUE(greeted->isConnected());
    EXPECT_TRUE(silent.front()->waitForDisconnect());

    auto real = client({s("org.chromium")});
    EXPECT_TRUE(bridge.mightServe(s("Chromium")));
    // Twice the deadline passes, and both clients that greeted are still there. The deadline
    // applies to the hello alone and not to silence after it.
    clock.advance(BrowserBridge::helloDeadlineMs * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(bridge.clientCount(), 2);

    // One line of each kind, though all came within the same minute.
    EXPECT_EQ(log.count(QStringLiteral("bridge: refused a client: %1 connected").arg(BrowserBridge::maxClients)), 1);
    EXPECT_EQ(log.count(s("bridge: refused a connection from https://example.com")), 1);
    EXPECT_EQ(log.count(s("bridge: refused a client that said no hello in 5s")), 1);

    // A minute later a silent one is named again.
    clock.advance(BrowserBridge::refusalLogIntervalMs);
    auto late = client({}, false);
    clock.advance(BrowserBridge::helloDeadlineMs);
    ASSERT_TRUE(late->waitForDisconnect());
    // One line for the whole first group and one for this client.
    EXPECT_EQ(log.count(s("bridge: refused a client that said no hello in 5s")), 2);
}

TEST_F(BridgeTest, PendingRequestsAreBounded)
{
    auto c = client({s("com.google.Chrome")});
    std::vector<Started<std::optional<QString>>> waiting;
    // Nobody answers, so each request keeps its place until it times out, and together they fill
    // the limit.
    for (int i = 0; i < BrowserBridge::maxPending; ++i)
        waiting.push_back(launch(bridge.precedingText(1, s("com.google.Chrome"))));
    // This one ends without being sent. The test runs on real time, so it has to come before the
    // waiting ones time out.
    EXPECT_EQ(runTask(bridge.precedingText(1, s("com.google.Chrome"))), std::nullopt);
    EXPECT_TRUE(log.contains(s("bridge: 64 requests pending — not sending another")));
    // Stays until the newest request has timed out, instead of leaving while requests are still
    // waiting.
    ASSERT_TRUE(waitUntil([&] { return waiting.back().done(); }, 2000));
}

TEST_F(BridgeTest, OnlyBrowserExtensionOriginsMayConnect)
{
    // Being local is no pass: pages from localhost are refused like any other. An extension origin
    // must have an identifier and nothing after it, so an empty one, one with a path and one with
    // a space are refused too.
    for (const char *origin : {"http://127.0.0.1:8000", "http://localhost", "http://localhost:3000",
                               "https://localhost", "https://example.com", "null", "file://", "chrome-extension://",
                               "chrome-extension://abc/page.html", "chrome-extension://a b"}) {
        BridgeTestClient page(bridge.port(), s(origin));
        EXPECT_FALSE(page.connectNow()) << origin;
    }
    BridgeTestClient noOrigin(bridge.port(), QString());
    EXPECT_FALSE(noOrigin.connectNow());
    EXPECT_EQ(bridge.clientCount(), 0);
    // Only the first origin is looked for, because refusals of one kind share a single line within
    // a minute.
    EXPECT_EQ(log.count(s("bridge: refused a connection from http://127.0.0.1:8000")), 1);

    BridgeTestClient firefox(bridge.port(), s("moz-extension://0f0e2f4c-2d6a-4b8e-9a41-3c2f6c9e7d11"));
    EXPECT_TRUE(firefox.connectNow());
}

TEST_F(BridgeTest, WhatIsServedCanBeAskedFromAnyThreadWhileClientsComeAndGo)
{
    // Both are touched by two threads, hence atomic. The bridge itself is changed on the main
    // thread while the reader asks it.
    std::atomic<bool> stop = false;
    std::atomic<int> served = 0;
    std::thread reader([&] {
        while (!stop) {
            if (bridge.mightServe(s("com.vivaldi.Vivaldi")))
                ++served;
            const QStringList named = bridge.namedPrefixes();
            // The reader may see the list before or after a change but nothing in between: either
            // no name or the complete one.
            EXPECT_TRUE(named.isEmpty() || named == QStringList{s("com.vivaldi")});
        }
    });
    for (int i = 0; i < 10; ++i) {
        auto c = client({s("com.vivaldi")});
        // Connected until the reader has seen it once: a loaded machine may not run the reader in a short window.
        const int before = served;
        waitUntil([&] { return served > before; });
        c.reset();
        // Waits for the bridge to notice the departure, so each round starts without clients.
        waitUntil([&] { return bridge.clientCount() == 0; });
    }
    // Must come before join(), as the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_GT(served.load(), 0);
    EXPECT_FALSE(bridge.mightServe(s("com.vivaldi.Vivaldi")));
}

TEST(BridgeStart, APortAlreadyHeldGivesOneLineAndNoBridge)
{
    LogWatch log;
    QTcpServer holder;
    // The system picks the port, and the socket keeps it occupied for the rest of the test.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    BrowserBridge bridge(holder.serverPort());
    bridge.start();
    // A second start() after the failure must not log the failure again.
    bridge.start();
    EXPECT_FALSE(bridge.isListening());
    EXPECT_EQ(log.count(QStringLiteral("bridge: listener failed (port %1 in use?)").arg(holder.serverPort())), 1);
    // A bridge that could not listen still takes requests and ends them with no value.
    EXPECT_EQ(runTask(bridge.precedingSource(s("com.google.Chrome"))), std::nullopt);

    // A second agent on a bridge that already listens.
    BrowserBridge first(0);
    first.start();
    BrowserBridge second(first.port());
    second.start();
    EXPECT_TRUE(first.isListening());
    EXPECT_FALSE(second.isListening());
}

// Adds one connected Chrome client that answers whatever is in the reply member when a request
// arrives. A test therefore sets the reply first and then calls spans().
class BridgeUnderlineTest : public BridgeTest
{
protected:
    void SetUp() override
    {
        // The base has to start the bridge first; the client connects to its port.
        BridgeTest::SetUp();
        page = client({s("com.google.Chrome")});
        page->answer = [this](const QJsonObject &) { return reply; };
    }
    // The run is the text expected on the page, and trailing is how many units stand between it
    // and the caret.
    QList<UnderlineSpan> spans(const QString &run, qsizetype trailing = 0)
    {
        return runTask(bridge.underlineSpans(run, trailing, s("com.google.Chrome")));
    }

    std::unique_ptr<BridgeTestClient> page;
    QJsonObject reply;
};

TEST_F(BridgeUnderlineTest, ScreenRectanglesBecomeOneSpanPerLineTopFirst)
{
    reply = json(R"({"ok":true,"text":"hello\u00a0world","coordSpace":"screen","rects":[
        {"x":300,"y":240,"w":40,"h":18},{"x":300,"y":220,"w":30,"h":18},{"x":330,"y":222,"w":20,"h":16}]})");
    // A span holds left edge, right edge and bottom. The two rectangles at y 220 and 222 overlap
    // enough to be one line from 300 to 350 with its bottom at 220 + 18 = 238, and it comes first
    // although the reply lists the lower line first. The non-breaking space in the reply matches
    // the ordinary one in the run.
    EXPECT_EQ(spans(s("hello world"), 1), (QList<UnderlineSpan>{{300, 350, 238}, {300, 340, 258}}));
    // The request covers the run and what follows it: 11 + 1 = 12 units.
    EXPECT_EQ(page->requests.last(), json(R"({"type":"targetRects","chars":12,"trailing":1,"id":1})"));

    QJsonArray eight;
    // Counts down, so the lines arrive bottom first and the limit of six has to be applied after
    // sorting. Kept are the tops 100 to 200, which gives bottoms from 118 to 218.
    for (int i = 7; i >= 0; --i)
        eight.append(QJsonObject{{s("x"), 10}, {s("y"), 100 + 20 * i}, {s("w"), 50}, {s("h"), 18}});
    reply = json(R"({"ok":true,"text":"run","coordSpace":"screen"})");
    reply.insert(s("rects"), eight);
    const QList<UnderlineSpan> six = spans(s("run"));
    ASSERT_EQ(six.size(), 6);
    EXPECT_EQ(six.first(), (UnderlineSpan{10, 60, 118}));
    EXPECT_EQ(six.last(), (UnderlineSpan{10, 60, 218}));
    EXPECT_TRUE(log.contains(s("bridge: run spans 8 lines — showing the first 6")));
}

TEST_F(BridgeUnderlineTest, UnusableRepliesGiveNoUnderline)
{
    struct Case
    {
        const char *reply;
        const char *line; // expected log line, or empty
    };
    // The text has to match the run before any rectangle is looked at. One malformed rectangle
    // voids the whole reply, and a reply without "coordSpace" is taken as page coordinates, which
    // cannot be used without an element to map them through.
    const Case cases[] = {
        {R"({"ok":false,"text":"abc","coordSpace":"screen","rects":[{"x":1,"y":1,"w":1,"h":1}]})", ""},
        {R"({"ok":true,"composing":true,"text":"abc"})", "bridge: client reports composing — no underline"},
        {R"({"ok":true,"text":"abd"})", "bridge: text mismatch got=3 want=3 firstDiff=2"},
        {R"({"ok":true,"text":"ab"})", "bridge: text mismatch got=2 want=3 firstDiff=2"},
        {R"({"ok":true})", "bridge: client answered unavailable"},
        {R"({"ok":true,"text":"abc","coordSpace":"screen","rects":[]})", ""},
        {R"({"ok":true,"text":"abc","coordSpace":"screen"})", ""},
        {R"({"ok":true,"text":"abc","coordSpace":"screen","rects":[{"x":1,"y":1,"w":1,"h":1},{"x":1}]})", ""},
        {R"({"ok":true,"text":"abc","rects":[{"x":1,"y":1,"w":1,"h":1}]})", ""}, // page space, no element
        {R"({"ok":true,"text":"abc","rects":[{"x":1,"y":1,"w":1,"h":1}],"elementRect":{"x":0,"y":0,"w":4,"h":9}})", ""},
    };
    for (const Case &c : cases) {
        // A new watch for each case, so a line logged by an earlier reply cannot satisfy or spoil
        // this one.
        LogWatch caseLog;
        reply = json(c.reply);
        EXPECT_TRUE(spans(s("abc")).isEmpty()) << c.reply;
        if (*c.line)
            EXPECT_TRUE(caseLog.contains(s(c.line))) << c.reply;
        else
            EXPECT_FALSE(caseLog.contains(s("bridge:"))) << c.reply << caseLog.text().toStdString();
    }
}

TEST_F(BridgeUnderlineTest, TheTextsOfAMismatchAreQuotedCleanOnlyInTesterMode)
{
    reply = json(R"({"ok":true,"text":"ab\ncd"})");
    EXPECT_TRUE(spans(s("abcd")).isEmpty());
    // By default the mismatch is logged without the user's words; the quoted form appears only
    // after the switch below.
    EXPECT_FALSE(log.contains(s("bridge: got=")));

    DebugLog::setQuotesUserText(true);
    LogWatch quoted;
    EXPECT_TRUE(spans(s("abcd")).isEmpty());
    // The switch is global, so it is turned off before the next check and does not leak into other
    // tests.
    DebugLog::setQuotesUserText(false);
    EXPECT_TRUE(quoted.contains(s("bridge: got=\"ab\uFFFDcd\" want=\"abcd\"")));
}

TEST_F(BridgeUnderlineTest, PageRectanglesAreMappedThroughTheFocusedElementsFrame)
{
    FakeDesktop desktop;
    // The bridge needs the focused element's frame on the screen to place page coordinates, and
    // this field supplies it.
    auto field = desktop.focusField(s("run"), s("com.google.Chrome"));
    const auto pageReply = [](double elementWidth) {
        QJsonObject r = json(R"({"ok":true,"text":"run","coordSpace":"page","rects":[{"x":10,"y":5,"w":50,"h":20}]})");
        r.insert(s("elementRect"), QJsonObject{{s("x"), 0}, {s("y"), 0}, {s("w"), elementWidth}, {s("h"), 40}});
        return r;
    };

    field->frame = QRectF(500, 300, 400, 80);
    reply = pageReply(200);
    // The scale is the frame width over the element width, 400 / 200 = 2. The left edge is 500 +
    // 10 * 2 = 520, the right edge 500 + 60 * 2 = 620, and the bottom 300 + (5 + 20) * 2 = 350.
    EXPECT_EQ(spans(s("run")), (QList<UnderlineSpan>{{520, 620, 350}}));

    // The plausible scales end at 0.4 and 3 inclusive.
    reply = pageReply(1000);
    EXPECT_EQ(spans(s("run")).size(), 1);
    reply = pageReply(400.0 / 3);
    EXPECT_EQ(spans(s("run")).size(), 1);
    reply = pageReply(80);
    EXPECT_TRUE(spans(s("run")).isEmpty());
    EXPECT_TRUE(log.contains(s("bridge: implausible scale 5.0")));

    // No frame wider than 4, or no trust: nothing, and nothing logged.
    reply = pageReply(200);
    field->frame = QRectF(500, 300, 4, 80);
    // Started after the scale message above, so it holds only what the two quiet failures would
    // log.
    LogWatch quiet;
    EXPECT_TRUE(spans(s("run")).isEmpty());
    field->frame = QRectF(500, 300, 400, 80);
    desktop.setTrusted(false);
    EXPECT_TRUE(spans(s("run")).isEmpty());
    EXPECT_FALSE(quiet.contains(s("bridge:")));
}

} // namespace
