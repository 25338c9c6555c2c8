/*
 * Sends real HTTP requests to a conversion server running inside the test process and checks its
 * corrections, refusals and scripted failures. Each test starts its own server and obtains a
 * token; convert() builds a full request body and hands it to post(), which waits in a local event
 * loop and returns status, body and elapsed time together. Faults are queued on the server, either
 * by a direct call or over HTTP, and are used up by the conversions that follow, so the order of
 * requests within a test matters.
 */
#include "CloudStandin.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

// GoogleTest finds PrintTo through the namespace of the argument's type, so it has to sit in Qt's
// namespace, which some Qt builds define. Without it a failed comparison would print a QString as
// a sequence of characters instead of readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

struct Answer
{
    // Stays 0 when no HTTP status arrived, which no expected status matches.
    int status = 0;
    QJsonObject body;
    qint64 elapsedMs = 0;
    // A missing or non-array "candidates" gives an empty list, so an error body can be read the
    // same way as an answer.
    QStringList candidates() const
    {
        QStringList out;
        for (const QJsonValue &v : body.value(QStringLiteral("candidates")).toArray())
            out.append(v.toString());
        return out;
    }
};

// One conversion request against the in-process stand-in, as the agent sends it.
class ConvertStandinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A result of 0 means the server did not start; the assertion stops the test before any
        // request is made.
        ASSERT_NE(standin.start(), 0);
        token = standin.issueToken(QStringLiteral("writer@example.com"), QStringLiteral("pro"));
    }

    Answer post(const QJsonObject &body, const QString &bearer)
    {
        QNetworkRequest request(QUrl(standin.baseUrl().toString() + QStringLiteral("/api/convert")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // An empty bearer leaves the header out altogether, which is how a test sends a request
        // without credentials.
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        QElapsedTimer elapsed;
        elapsed.start();
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        QEventLoop loop;
        // The reply finishes through the event loop, so connecting after post() but before exec()
        // misses nothing.
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait after 20 seconds if no reply comes. The status then reads as 0 and the
        // test fails at its own check instead of hanging.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = QJsonDocument::fromJson(reply->readAll()).object();
        answer.elapsedMs = elapsed.elapsed();
        return answer;
    }
    // Uses the fixture's current token, so a test that revokes or replaces it changes what later
    // calls send. The exclude list is left out of the body when it is empty.
    Answer convert(const QString &text, const QString &target = QStringLiteral("auto"),
                   const QStringList &exclude = {}, const QString &uiLang = QStringLiteral("en"))
    {
        QJsonObject body{{QStringLiteral("text"), text},       {QStringLiteral("mode"), QStringLiteral("latin")},
                         {QStringLiteral("target"), target},   {QStringLiteral("uiLang"), uiLang},
                         {QStringLiteral("quality"), QStringLiteral("fast")},
                         {QStringLiteral("speed"), QStringLiteral("default")}, {QStringLiteral("share"), false}};
        if (!exclude.isEmpty())
            body.insert(QStringLiteral("exclude"), QJsonArray::fromStringList(exclude));
        return post(body, token);
    }

    CloudStandin standin;
    // Declared after the server, so it is destroyed first and its connections close while the
    // server still exists.
    QNetworkAccessManager network;
    QString token;
};

TEST_F(ConvertStandinTest, FixesTyposMissingAccentsAndTheWrongLayoutInBothDirections)
{
    // The target decides which accents are restored: "tres" becomes "très" for fr even with an
    // English interface. Text typed in the wrong layout is mapped key by key with its capitals
    // kept, so "Ghbdtn," gives "Привет,", and the final "ю" of "ыщю" becomes the full stop of
    // "so.". An address inside a sentence keeps its spelling while the words around it are
    // corrected.
    const struct
    {
        const char *text;
        const char *target;
        const char *ui;
        const char *expected;
    } cases[] = {
        {"I realy like thsi place", "auto", "en", "I really like this place"},
        {"Teh", "auto", "en", "The"},
        {"see https://exmaple.org, it is realy good", "auto", "en", "see https://exmaple.org, it is really good"},
        {"très bien, tres bien", "fr", "en", "très bien, très bien"},
        {"Gruße aus Munchen, uber die Brucke", "de", "de", "Grüße aus München, über die Brücke"},
        {"El nino esta aqui", "es", "es", "El niño esta aquí"},
        {"ghbdtn vbh", "auto", "en", "привет мир"},
        {"Ghbdtn, rfr ltkf?", "auto", "en", "Привет, как дела?"},
        {"руддщ цщкдв", "auto", "en", "hello world"},
        {"Нуы, ш ерштл ыщю", "auto", "en", "Yes, I think so."},
    };
    for (const auto &c : cases) {
        const Answer answer = convert(QString::fromUtf8(c.text), c.target, {}, c.ui);
        ASSERT_EQ(answer.status, 200) << c.text;
        // Stops here on an empty list, because first() below needs at least one element.
        ASSERT_FALSE(answer.candidates().isEmpty()) << c.text;
        EXPECT_EQ(answer.candidates().first(), QString::fromUtf8(c.expected)) << c.text;
        EXPECT_LE(answer.candidates().size(), 3) << c.text;
    }
}

TEST_F(ConvertStandinTest, TextWithNothingToFixComesBackAsItIsAndAddressesAndNumbersAreLeftAlone)
{
    for (const char *text : {"This is fine.", "Я здесь", "  spaced out  ", "Meet me on 2nd street at 10am",
                             "write to bob@exmaple.org", "see https://exmaple.org/thsi", "call get_vlaue()"}) {
        const Answer answer = convert(QString::fromUtf8(text));
        // The whole list is compared, so exactly one candidate must come back. It is the input
        // with its outer spaces removed: "  spaced out  " returns as "spaced out".
        EXPECT_EQ(answer.candidates(), QStringList{QString::fromUtf8(text).trimmed()}) << text;
    }
}

TEST_F(ConvertStandinTest, AtMostThreeCandidatesAndNoneThatWasExcluded)
{
    const QStringList first = convert(QStringLiteral("wrod")).candidates();
    ASSERT_EQ(first.size(), 3);
    // A set drops duplicates, so a size of 3 proves the three candidates differ.
    EXPECT_EQ(QSet<QString>(first.cbegin(), first.cend()).size(), 3);

    // The first answer is passed back as the exclusion list, which must bring up new candidates
    // instead of repeats. The last check below shows that exclusions are compared without outer
    // spaces, since " fine " rules out "fine".
    const QStringList next = convert(QStringLiteral("wrod"), QStringLiteral("auto"), first).candidates();
    ASSERT_FALSE(next.isEmpty());
    EXPECT_LE(next.size(), 3);
    for (const QString &candidate : next)
        EXPECT_FALSE(first.contains(candidate)) << candidate.toStdString();

    // Excluding the only answer leaves nothing to offer.
    EXPECT_TRUE(convert(QStringLiteral("fine"), QStringLiteral("auto"), {QStringLiteral(" fine ")}).candidates().isEmpty());
}

TEST_F(ConvertStandinTest, AnswersWithATimingBlockForTheAccountsTier)
{
    const Answer answer = convert(QStringLiteral("thsi"));
    const QJsonObject timing = answer.body.value(QStringLiteral("timing")).toObject();
    // Only the type of the server time is checked, as its value varies from run to run. The tier
    // is the one SetUp() gave the token.
    EXPECT_TRUE(timing.value(QStringLiteral("server")).isDouble());
    EXPECT_EQ(timing.value(QStringLiteral("tier")).toString(), "pro");
    EXPECT_EQ(timing.value(QStringLiteral("effort")).toString(), "low");
}

TEST_F(ConvertStandinTest, RefusesUnknownTokensAndBodiesWithoutText)
{
    EXPECT_EQ(post({{QStringLiteral("text"), QStringLiteral("thsi")}}, QString()).status, 401);
    EXPECT_EQ(post({{QStringLiteral("text"), QStringLiteral("thsi")}}, QStringLiteral("forged")).status, 401);
    standin.revokeToken(token);
    EXPECT_EQ(convert(QStringLiteral("thsi")).status, 401);
    // The revoked token would give 401 again, so a new one is needed to get past authorisation and
    // reach the check of the text. Text made only of white space and text that is a number both
    // give 400.
    token = standin.issueToken(QStringLiteral("writer@example.com"));
    EXPECT_EQ(post({{QStringLiteral("text"), QStringLiteral(" \n ")}}, token).status, 400);
    EXPECT_EQ(post({{QStringLiteral("text"), 3}}, token).status, 400);
}

TEST_F(ConvertStandinTest, ScriptedFailuresAnswerInPlaceOfTheCorrector)
{
    // One injected fault covers one request, so each convert() below meets the fault queued just
    // before it. A fault may carry its own body, and the 429 here is read back with its error
    // code.
    standin.injectFault(QStringLiteral("/api/convert"),
                        CloudStandin::Fault::statusCode(429, R"({"error":"quota_exceeded"})"));
    Answer answer = convert(QStringLiteral("thsi"));
    EXPECT_EQ(answer.status, 429);
    EXPECT_EQ(answer.body.value(QStringLiteral("error")).toString(), "quota_exceeded");

    standin.injectFault(QStringLiteral("/api/convert"), CloudStandin::Fault::statusCode(401));
    EXPECT_EQ(convert(QStringLiteral("thsi")).status, 401);

    // A slow answer is the normal answer, late.
    standin.injectFault(QStringLiteral("/api/convert"), CloudStandin::Fault::slow(400));
    answer = convert(QStringLiteral("thsi"));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.candidates().first(), "this");
    // The clock in post() starts before the request is sent, so the injected 400 ms must show up
    // in full.
    EXPECT_GE(answer.elapsedMs, 400);

    // Faults apply once each; then the corrector answers again.
    EXPECT_EQ(convert(QStringLiteral("thsi")).status, 200);
}

TEST_F(ConvertStandinTest, FaultsCanBeScriptedFromAnotherProcess)
{
    QNetworkRequest request(QUrl(standin.baseUrl().toString() + QStringLiteral("/_standin/fault")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Posts one fault description to the control address, without a token, and returns the HTTP
    // status: 200 for an accepted command, 400 for a refused one.
    auto send = [&](const QJsonObject &fault) {
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(fault).toJson()));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    EXPECT_EQ(send({{QStringLiteral("path"), QStringLiteral("/api/convert")},
                    {QStringLiteral("status"), 429},
                    {QStringLiteral("body"), QStringLiteral(R"({"error":"quota_exceeded"})")},
                    {QStringLiteral("times"), 2}}),
              200);
    // The fault was sent with "times" 2, so two conversions fail and the third is answered
    // normally.
    EXPECT_EQ(convert(QStringLiteral("thsi")).status, 429);
    EXPECT_EQ(convert(QStringLiteral("thsi")).status, 429);
    EXPECT_EQ(convert(QStringLiteral("thsi")).status, 200);

    // With a delay and no status, the fault postpones the normal answer instead of replacing it.
    EXPECT_EQ(send({{QStringLiteral("path"), QStringLiteral("/api/convert")}, {QStringLiteral("delayMs"), 300}}), 200);
    const Answer slow = convert(QStringLiteral("thsi"));
    EXPECT_EQ(slow.status, 200);
    EXPECT_GE(slow.elapsedMs, 300);

    // A fault aimed at the control address itself is refused. The hang that follows is accepted
    // but removed by the clear before any conversion meets it, so the last request is answered.
    EXPECT_EQ(send({{QStringLiteral("path"), QStringLiteral("/_standin/fault")}, {QStringLiteral("status"), 500}}), 400);
    EXPECT_EQ(send({{QStringLiteral("path"), QStringLiteral("/api/convert")}, {QStringLiteral("hang"), true}}), 200);
    EXPECT_EQ(send({{QStringLiteral("clear"), true}}), 200);
    EXPECT_EQ(convert(QStringLiteral("thsi")).status, 200);
}

} // namespace
