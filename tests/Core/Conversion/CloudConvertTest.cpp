#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "Core/Conversion/CloudConvert.h"
#include "LogWatch.h"
#include "Support/UserDefaults.h"
#include "TaskRunner.h"
#include "VirtualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString kConvert = QStringLiteral("/api/convert");

// Starts every test signed in, with a token in the keychain and no terms. The client holds
// pointers to the defaults and the keychain and callbacks into this object, so it is declared last
// and destroyed first.
class CloudConvertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(standin.start(), 0);
        keychain.items.insert(QStringLiteral("cloudToken"), QStringLiteral("tok-123"));
        // The terms are handed over as a callback rather than a list, so terms a test appends
        // after SetUp still reach the next request.
        client = std::make_unique<CloudConvert>(
            CloudEnvironment{&defaults, &keychain, standin.baseUrl()}, [this] { return terms; },
            [this] { ++refreshes; });
    }

    void answer(int status, const QByteArray &body)
    {
        standin.injectFault(kConvert, CloudStandin::Fault::statusCode(status, body));
    }

    // Runs the coroutine until it has a result. It suits answers that arrive by themselves; a test
    // that has to move the clock while the request is pending must hold the task itself.
    CloudConvert::Result convert(CloudConvert::Request request = basic())
    {
        return runTask(client->convert(std::move(request)));
    }

    static CloudConvert::Request basic()
    {
        CloudConvert::Request request;
        request.run = QStringLiteral("helo wrld");
        return request;
    }

    // The body of the only request sent.
    QJsonObject sentBody() const
    {
        const auto requests = standin.requestsTo(kConvert);
        // An ASSERT cannot be used in a function that returns a value, so a wrong count is only
        // recorded here and the empty case is handled on the next line.
        EXPECT_EQ(requests.size(), 1);
        return requests.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(requests.last().body).object();
    }

    static CloudConvert::Result candidates(QStringList list)
    {
        return {CloudConvert::Result::Kind::candidates, std::move(list)};
    }
    static CloudConvert::Result of(CloudConvert::Result::Kind kind) { return CloudConvert::Result::of(kind); }

    VirtualClock clock;
    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    CloudStandin standin;
    QStringList terms;
    // Raised by the client's third constructor argument, the callback that asks the account to
    // refresh.
    int refreshes = 0;
    std::unique_ptr<CloudConvert> client;
};

TEST_F(CloudConvertTest, TheRequestCarriesTheRunSettingsAndTokenAsJson)
{
    answer(200, R"({"candidates":["hello world"]})");
    CloudConvert::Request request = basic();
    // The surrounding white space is trimmed before sending: the body's text is expected to be
    // "helo wrld".
    request.run = QStringLiteral("  helo wrld\n");
    request.mode = TextRun::Mode::Proofread;
    request.targetLanguage = QStringLiteral("de");
    request.uiLanguage = QStringLiteral("zh-Hans");
    request.quality = QStringLiteral("accurate");
    request.speed = QStringLiteral("fast");
    request.share = true;
    request.targetApp = QStringLiteral("org.example.editor");
    request.scope = QStringLiteral("line");
    request.underline = QStringLiteral("ax-range");
    request.ime = QStringLiteral("ascii");
    request.sourceKind = QStringLiteral("ax");
    request.composing = true;
    EXPECT_EQ(convert(request), candidates({QStringLiteral("hello world")}));

    const auto sent = standin.requestsTo(kConvert);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].authorization, "Bearer tok-123");
    EXPECT_EQ(sent[0].contentType, "application/json");
    const QJsonObject body = QJsonDocument::fromJson(sent[0].body).object();
    EXPECT_EQ(body.value("text").toString(), "helo wrld");
    EXPECT_EQ(body.value("mode").toString(), "proofread");
    EXPECT_EQ(body.value("target").toString(), "de");
    EXPECT_EQ(body.value("uiLang").toString(), "zh-Hans");
    EXPECT_EQ(body.value("quality").toString(), "accurate");
    EXPECT_EQ(body.value("speed").toString(), "fast");
    EXPECT_EQ(body.value("share").toBool(), true);
    const QJsonObject client = body.value("client").toObject();
    EXPECT_EQ(client.value("appVersion").toString(), "1.0.0 (1)");
    // The value depends on the machine running the test, so only its presence is checked.
    EXPECT_FALSE(client.value("os").toString().isEmpty());
    EXPECT_EQ(client.value("app").toString(), "org.example.editor");
    EXPECT_EQ(client.value("scope").toString(), "line");
    EXPECT_EQ(client.value("underline").toString(), "ax-range");
    EXPECT_EQ(client.value("ime").toString(), "ascii");
    EXPECT_EQ(client.value("source").toString(), "ax");
    EXPECT_EQ(client.value("composing").toBool(), true);
    // Neither context was set, and the terms and exclusions are empty; such parts are left out of
    // the body instead of being sent as empty values.
    for (const char *absent : {"context", "contextAfter", "terms", "exclude"})
        EXPECT_FALSE(body.contains(QLatin1String(absent))) << absent;
}

TEST_F(CloudConvertTest, OptionalPartsAreBoundedAndLeftOutWhenEmpty)
{
    // A refetch: no share, none of the optional client details, empty context.
    CloudConvert::Request request = basic();
    // Without share the whole client object is missing from the body, not just its optional
    // details; the second request below shows what remains of it with share on.
    request.share = false;
    request.context = QString();
    // Each context keeps the 400 characters nearest the run. Here the text after it keeps its
    // start, so the trailing z's go; the text before it keeps its end, so the leading z's go.
    request.contextAfter = QString(500, QLatin1Char('a')) + QString(5, QLatin1Char('z'));
    request.context = QString(5, QLatin1Char('z')) + QString(500, QLatin1Char('b'));
    // Only the last eight exclusions are sent: of c0 to c9, c0 and c1 are dropped.
    for (int i = 0; i < 10; ++i)
        request.exclude.append(QStringLiteral("c%1").arg(i));
    // The limit of 100 counts the terms left after blank ones are dropped. Entry 0 is blank, so
    // Term1 to Term100 are sent; cutting to 100 first would have ended at Term99.
    for (int i = 0; i < 150; ++i)
        terms.append(i == 0 ? QStringLiteral(" \t ") : QStringLiteral("\tTerm%1 ").arg(i));
    answer(200, R"({"text":"x"})");
    convert(request);

    const QJsonObject body = sentBody();
    EXPECT_FALSE(body.contains("client"));
    // The default of true makes a missing key fail too: share must be sent as an explicit false.
    EXPECT_EQ(body.value("share").toBool(true), false);
    EXPECT_EQ(body.value("context").toString(), QString(400, QLatin1Char('b')));
    EXPECT_EQ(body.value("contextAfter").toString(), QString(400, QLatin1Char('a')));
    const QJsonArray sentTerms = body.value("terms").toArray();
    ASSERT_EQ(sentTerms.size(), 100);
    EXPECT_EQ(sentTerms.first().toString(), "Term1"); // the blank one dropped, each trimmed
    EXPECT_EQ(sentTerms.last().toString(), "Term100");
    EXPECT_EQ(body.value("exclude").toArray(), QJsonArray::fromStringList({"c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}));

    // Context counts characters, not units: a flag is one character.
    standin.clearRequests();
    request = basic();
    // The flag is two code points and four UTF-16 units, so the context has 403 units but exactly
    // 400 characters. Cutting at 400 units would remove three of the flag's four units and leave
    // half a surrogate pair.
    const QString flag = QStringLiteral("\U0001F1EF\U0001F1F5");
    request.context = flag + QString(399, QLatin1Char('x'));
    request.share = true;
    answer(200, R"({"text":"x"})");
    convert(request);
    // sentBody() expects exactly one recorded request, which is why the first one was cleared
    // above.
    const QJsonObject second = sentBody();
    EXPECT_EQ(second.value("context").toString(), flag + QString(399, QLatin1Char('x')));
    // keys() returns the names sorted, so this is the full set: version, system and the composing
    // flag are sent even when nothing else was filled in.
    EXPECT_EQ(second.value("client").toObject().keys(), QStringList({"appVersion", "composing", "os"}));
}

TEST_F(CloudConvertTest, NothingIsSentForABlankRunOrWithoutAToken)
{
    LogWatch log;
    CloudConvert::Request blank = basic();
    blank.run = QStringLiteral(" \n\t ");
    EXPECT_EQ(convert(blank), of(CloudConvert::Result::Kind::failed));
    // Has to be checked before the second half, because the same log watch then receives the "no
    // token" line. The token is still present here, so it is the blank run alone that stops the
    // request.
    EXPECT_FALSE(log.contains("cloud:"));

    keychain.items.clear();
    EXPECT_EQ(convert(), of(CloudConvert::Result::Kind::notSignedIn));
    EXPECT_TRUE(log.contains("cloud: no token (signed out)"));
    EXPECT_TRUE(standin.requestsTo(kConvert).isEmpty());
}

TEST_F(CloudConvertTest, AnswersMapToCandidatesOrAFailureKind)
{
    using Kind = CloudConvert::Result::Kind;
    struct Case
    {
        int status;
        const char *body;
        CloudConvert::Result expected;
        const char *logLine; // expected in the log, or nullptr
    };
    // Candidates are trimmed, blank ones dropped and the first three of the rest kept: "  one ",
    // "", "three", "four", "five" gives one, three, four. An empty candidates array is a failure
    // even with a text beside it, while an array holding a non-string is passed over in favour of
    // the text. A 429 means quota only with the error "quota_exceeded". An error that is missing
    // or not a string is logged as "?", and a redirect is a failure.
    const Case cases[] = {
        {200, R"({"candidates":["  one ","","three","four","five"]})", candidates({"one", "three", "four"}), nullptr},
        {200, R"({"text":"\n only text \n"})", candidates({"only text"}), nullptr},
        {201, R"({"candidates":[],"text":"ignored"})", of(Kind::failed), nullptr},
        {200, R"({"candidates":["a",1],"text":"fallback"})", candidates({"fallback"}), nullptr},
        {200, R"({"other":1})", of(Kind::failed), nullptr},
        {200, R"(["not","an","object"])", of(Kind::failed), nullptr},
        {429, R"({"error":"quota_exceeded"})", of(Kind::quota), nullptr},
        {429, R"({"error":"slow_down"})", of(Kind::failed), "cloud: error=slow_down"},
        {500, "<html>oops</html>", of(Kind::failed), "cloud: error=?"},
        {403, R"({"error":42})", of(Kind::failed), "cloud: error=?"},
        {302, "", of(Kind::failed), "cloud: POST /api/convert → 302 in "},
    };
    for (const Case &c : cases) {
        LogWatch log;
        answer(c.status, c.body);
        EXPECT_EQ(convert(), c.expected) << c.body;
        EXPECT_TRUE(log.contains(QStringLiteral("cloud: POST /api/convert → %1 in ").arg(c.status))) << c.body;
        if (c.logLine) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << c.body;
        }
        // Running out of quota is a result of its own and leaves no error line, unlike the other
        // 429.
        if (c.expected.kind == Kind::quota) {
            EXPECT_FALSE(log.contains("cloud: error="));
        }
    }
    // None of these statuses, 403 included, asks the account to refresh; that is kept for 401.
    EXPECT_EQ(refreshes, 0);
}

// Candidates that would do more than edit the run are dropped, each with a line that does not quote it; a
// clean one among them is still used, and an answer of hostile ones only is a failure.
TEST_F(CloudConvertTest, CandidatesThatCouldDoMoreThanEditTheRunAreDropped)
{
    using Kind = CloudConvert::Result::Kind;
    struct Case
    {
        QString candidate;
        const char *reason; // nullptr: it passes
        // The run matters to two rules, the tab and the length, so a case may replace it; the
        // others are judged against this nine-character one.
        QString run = QStringLiteral("helo wrld");
    };
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // A tab is refused unless the run itself has one, hence the same candidate twice with
    // different runs. The length limit is four times the run plus 64 units: for nine characters
    // that is 100, so 100 units pass and 101 are too long. Surrogates are refused only when
    // unpaired. Among the direction characters, embeddings, overrides and isolates are refused,
    // while the mark U+200F passes.
    const Case cases[] = {
        {QStringLiteral("hello; touch /tmp/x\nx"), "a line break"},
        {QStringLiteral("hello\rworld"), "a line break"},
        {QStringLiteral("hello") + QChar(0x2028) + QStringLiteral("world"), "a line break"},
        {QStringLiteral("hello") + QChar(0x2029) + QStringLiteral("world"), "a line break"},
        {QStringLiteral("hello") + QChar(0x85) + QStringLiteral("world"), "a line break"},
        {QStringLiteral("hello") + QChar(0x0B) + QStringLiteral("world"), "a line break"},
        {QStringLiteral("hello") + QChar(0) + QStringLiteral("world"), "a NUL"},
        {QStringLiteral("hello\x1b[2Jworld"), "a control character"},
        {QStringLiteral("hello") + QChar(0x9B) + QStringLiteral("world"), "a control character"},
        {QStringLiteral("hello\tworld"), "a control character"},
        {QStringLiteral("hello\tworld"), nullptr, QStringLiteral("helo\twrld")},
        {QStringLiteral("hello ") + QChar(0xD83D) + QStringLiteral("world"), "a lone surrogate"},
        {QStringLiteral("hello world") + QChar(0xDE00), "a lone surrogate"},
        {QStringLiteral("hello ") + pair + QStringLiteral(" world"), nullptr},
        {QStringLiteral("hello ") + QChar(0x202E) + QStringLiteral("dlrow"), "a bidirectional control"},
        {QStringLiteral("hello ") + QChar(0x202A) + QStringLiteral("world"), "a bidirectional control"},
        {QStringLiteral("hello ") + QChar(0x2067) + QStringLiteral("world"), "a bidirectional control"},
        {QStringLiteral("hello ") + QChar(0x200F) + QStringLiteral("world"), nullptr}, // a mark, not a control
        {QStringLiteral("héllo wörld, naïve café"), nullptr},
        {QString(4 * 9 + 64, QLatin1Char('x')), nullptr},
        {QString(4 * 9 + 65, QLatin1Char('x')), "too long"},
        {QString(100000, QLatin1Char('x')), "too long"},
    };
    for (const Case &c : cases) {
        // Cut to 40 units so that the 100000-unit case does not flood the output.
        SCOPED_TRACE(c.candidate.left(40).toStdString());
        // The rule is checked directly first, then through whole conversions, which also cover how
        // the remaining candidates are used and what is logged.
        EXPECT_EQ(CloudConvert::refusal(c.candidate, c.run),
                  c.reason ? std::optional<QString>(QString::fromUtf8(c.reason)) : std::nullopt);

        // Alone, a hostile candidate fails the press; beside a clean one, the clean one is all that is left.
        LogWatch log;
        CloudConvert::Request request = basic();
        request.run = c.run;
        answer(200, QJsonDocument(QJsonObject{{"candidates", QJsonArray{c.candidate}}}).toJson());
        const CloudConvert::Result alone = convert(request);
        answer(200, QJsonDocument(QJsonObject{{"candidates", QJsonArray{c.candidate, "hello world"}}}).toJson());
        const CloudConvert::Result beside = convert(request);
        if (c.reason) {
            EXPECT_EQ(alone, of(Kind::failed));
            EXPECT_EQ(beside, candidates({"hello world"}));
            // The line gives the reason and the size in UTF-16 units only: "hello\rworld" is
            // logged as "(a line break, 11 units)".
            EXPECT_TRUE(log.contains(QStringLiteral("cloud: candidate dropped (%1, %2 units)")
                                         .arg(QString::fromUtf8(c.reason))
                                         .arg(c.candidate.size())));
        } else {
            // A passing candidate comes back unchanged, inner tab included.
            EXPECT_EQ(alone, candidates({c.candidate}));
            EXPECT_FALSE(log.contains("cloud: candidate dropped"));
        }
        EXPECT_FALSE(log.contains("touch /tmp/x"));
    }
}

// The token is still in the keychain, so signed out is concluded from the 401 alone. The refresh
// is requested exactly once.
TEST_F(CloudConvertTest, UnauthorizedAsksTheAccountToRefreshAndAnswersSignedOutAtOnce)
{
    answer(401, R"({"error":"unauthorized"})");
    EXPECT_EQ(convert(), of(CloudConvert::Result::Kind::notSignedIn));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(CloudConvertTest, ServerErrorTextCannotForgeLogLines)
{
    LogWatch log;
    // Both line breaks must turn into spaces, and the e's push the text well past the logged
    // length.
    const QString error = QStringLiteral("bad\ncloud: forged line\r") + QString(500, QLatin1Char('e'));
    answer(400, QJsonDocument(QJsonObject{{"error", error}}).toJson());
    convert();
    EXPECT_FALSE(log.contains("\ncloud: forged line"));
    const QStringList lines = log.lines();
    // Looks at single log lines: had the newline survived, the line found would end at "bad" and
    // the check below would fail.
    const auto line = std::find_if(lines.cbegin(), lines.cend(), [](const QString &l) { return l.contains("cloud: error="); });
    ASSERT_NE(line, lines.cend());
    // The logged error is cut to 200 characters. "bad cloud: forged line " takes 23 of them, which
    // leaves 177 e's.
    EXPECT_TRUE(line->endsWith(QStringLiteral("cloud: error=bad cloud: forged line ") + QString(200 - 23, QLatin1Char('e'))))
        << line->toStdString();
}

TEST_F(CloudConvertTest, TimingFiguresAreLoggedWithTheNetworkShare)
{
    struct Case
    {
        const char *timing;
        const char *tail;
    };
    // The network share is the measured time less the server's own: 420 - 300 = 120, and 420 - 10
    // = 410. A figure that is missing or not a number is logged as -1, and a label that is missing
    // or not a string as "?". Without a server figure there is nothing to subtract, so the whole
    // bracket is left out.
    const Case cases[] = {
        {R"({"server":300,"guard":5,"upstream":250,"think":40,"effort":"low","tier":"pro"})",
         " in 420ms (network=120 guard=5 upstream=250 think=40 effort=low tier=pro)"},
        {R"({"server":10,"guard":"x","effort":3})", " in 420ms (network=410 guard=-1 upstream=-1 think=-1 effort=? tier=?)"},
        {R"({"guard":1})", " in 420ms"},
    };
    // The route below captures this by reference, so each round only swaps the figures and keeps
    // the same handler.
    QByteArray timing;
    // The service takes 420 ms on the virtual clock.
    standin.route("POST", kConvert, [&](const QHttpServerRequest &) {
        // Moving the clock inside the handler places the 420 ms between sending and answering,
        // where the client measures.
        clock.advance(420);
        CloudStandin::Reply reply;
        reply.body = QByteArray(R"({"text":"x","timing":)") + timing + "}";
        return reply;
    });
    for (const Case &c : cases) {
        LogWatch log;
        timing = c.timing;
        convert();
        const QStringList lines = log.lines();
        const QString expected = QStringLiteral("cloud: POST /api/convert → 200") + QString::fromUtf8(c.tail);
        // Compares the end of the line, not just any part of it: the third case would otherwise
        // also match a line that still carried a bracket.
        EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.endsWith(expected); }))
            << log.text().toStdString();
    }
}

TEST_F(CloudConvertTest, ASlowAnswerFailsAtTheLimitOfItsQuality)
{
    // The limit follows the request's quality: 12 seconds for "fast" and 15 for "accurate".
    for (const auto &[quality, limitMs] : {std::pair{"fast", 12'000}, std::pair{"accurate", 15'000}}) {
        LogWatch log;
        standin.injectFault(kConvert, CloudStandin::Fault::hangUp());
        CloudConvert::Request request = basic();
        request.quality = QString::fromLatin1(quality);
        // The task is held rather than run to its end, because it cannot finish until the clock is
        // moved below.
        QCoro::Task<CloudConvert::Result> task = client->convert(request);
        // Recorded requests add up over the two rounds, so arrival is seen as a rise above this
        // count, not as a fixed number.
        const int before = int(standin.requestsTo(kConvert).size());
        // A real timer, since the virtual clock stands still by itself and could never end this
        // wait. The request must have reached the service before the clock moves.
        QElapsedTimer waited;
        waited.start();
        while (standin.requestsTo(kConvert).size() == before && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Stops one millisecond short, at 11999 or 14999, where the request must still be pending;
        // the single step after it brings the failure, which pins the limit exactly.
        clock.advance(limitMs - 1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(task.isReady()) << quality;
        clock.advance(1);
        // A task can only be moved, not copied, so it is handed over here and must not be used
        // afterwards.
        EXPECT_EQ(runTask(std::move(task)), of(CloudConvert::Result::Kind::failed));
        EXPECT_TRUE(log.contains(QStringLiteral("cloud: request failed after %1ms (limit %2s)").arg(limitMs).arg(limitMs / 1000)))
            << log.text().toStdString();
    }
}

} // namespace
