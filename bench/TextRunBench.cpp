// Cutting the run, the line and the context out of 600 characters of mixed text, and the edit segments between
// a run and its candidate.
#include "Core/Text/Rules/TextRun.h"
#include "Support/Graphemes.h"

#include <benchmark/benchmark.h>

namespace {

// Measures TextRun's cutting and diffing on mixed scripts and joined emoji, with plain Latin for
// comparison. Inputs are built before each timed loop, so setup costs stay out, and DoNotOptimize
// keeps unused results from being dropped. mixedText() repeats its pieces to at least 600
// graphemes, cuts that to 590 and adds the 8 of "end wrld": 598 in all, with the same Latin ending
// wherever the cut falls.
QString mixedText()
{
    const QString pieces[] = {
        QString::fromUtf8("Teh quick brwon fox jumps. "),
        QString::fromUtf8("昨日は雨でした。今日は晴れです。"),
        QString::fromUtf8("Déjà vu, café crème… "),
        QString::fromUtf8("👍🏽 👨‍👩‍👧 🇫🇷 "),
        QString::fromUtf8("مرحبا، كيف حالك؟ "),
        QString::fromUtf8("(quoted \"text. here\") "),
    };
    QString text;
    for (int i = 0; Graphemes::count(text) < 600; ++i)
        text += pieces[i % 6];
    return Graphemes::prefix(text, 590) + QStringLiteral("end wrld");
}

void BM_ExtractRun(benchmark::State &state)
{
    const QString text = mixedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRun::extract(text));
}

void BM_ExtractRunLatinOnly(benchmark::State &state)
{
    QString text;
    // size() counts UTF-16 units, which equal graphemes in this ASCII text. The sentence is 45
    // long, so 14 copies make 630, and the cut to 600 ends the text on "brwon".
    while (text.size() < 600)
        text += QStringLiteral("teh quick brwon fox jumps over the lazy dog. ");
    text.truncate(600);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRun::extract(text));
}

void BM_ExtractRunFromALongDocument(benchmark::State &state)
{
    // 100,000 characters before the caret, as a whole-document value read gives them.
    QString text;
    const QString mixed = mixedText();
    // Counted in UTF-16 units, so one emoji adds several. Only whole copies are appended, so the
    // text still ends in "end wrld".
    while (text.size() < 100000)
        text += mixed;
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRun::extract(text));
}

void BM_ExtractRunSentencePath(benchmark::State &state)
{
    // The text now ends in "wrldで す", so Japanese with a space inside it stands before the caret
    // instead of a Latin word.
    const QString text = mixedText() + QString::fromUtf8("で す");
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRun::extract(text));
}

void BM_ExtractLine(benchmark::State &state)
{
    const QString text = mixedText();
    const QString following = QString::fromUtf8(" again and more text after the caret\nnext line");
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRun::extractLine(text, following));
}

void BM_ContextBeforeAndAfter(benchmark::State &state)
{
    const QString text = mixedText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextRun::contextBefore(text));
        benchmark::DoNotOptimize(TextRun::contextAfter(text));
    }
}

void BM_RunLineAndContext(benchmark::State &state)
{
    const QString text = mixedText();
    const QString following = QString::fromUtf8(" more after");
    for (auto _ : state) {
        const auto run = TextRun::extract(text);
        benchmark::DoNotOptimize(run);
        benchmark::DoNotOptimize(TextRun::extractLine(text, following));
        if (run) {
            // Both numbers are in graphemes, so the difference is where the run starts: with 598
            // and a replaceCount of 8, the context comes from the first 590.
            const qsizetype cut = Graphemes::count(text) - run->replaceCount;
            benchmark::DoNotOptimize(TextRun::contextBefore(Graphemes::prefix(text, cut)));
        }
        benchmark::DoNotOptimize(TextRun::contextAfter(following));
    }
}

// A 300-character run against a candidate of range(0) characters: a few fixed typos, or (the worst case of
// the difference) a candidate that shares nothing with the run.
void BM_EditSegments(benchmark::State &state, bool disjoint)
{
    QString run;
    while (Graphemes::count(run) < 300)
        run += QStringLiteral("teh quick brwon fox jumps over the lazy dog. ");
    run = Graphemes::prefix(run, 300);
    QString candidate;
    // The corrected sentence is 45 characters like the run's, so the two stay aligned and differ
    // only at "teh" and "brwon" until the run ends at 300. The Japanese piece shares no character
    // with the run, not even a space or full stop.
    const QString piece = disjoint ? QString::fromUtf8("昨日は雨でした。今日は晴れです。")
                                   : QStringLiteral("the quick brown fox jumps over the lazy dog. ");
    while (Graphemes::count(candidate) < state.range(0))
        candidate += piece;
    candidate = Graphemes::prefix(candidate, qsizetype(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRun::editSegments(run, candidate));
}

BENCHMARK_CAPTURE(BM_EditSegments, typos, false)->Arg(300)->Arg(1000)->Arg(6000);
BENCHMARK_CAPTURE(BM_EditSegments, disjoint, true)->Arg(300)->Arg(1000)->Arg(6000);
BENCHMARK(BM_ExtractRun);
BENCHMARK(BM_ExtractRunLatinOnly);
BENCHMARK(BM_ExtractRunFromALongDocument);
BENCHMARK(BM_ExtractRunSentencePath);
BENCHMARK(BM_ExtractLine);
BENCHMARK(BM_ContextBeforeAndAfter);
BENCHMARK(BM_RunLineAndContext);

} // namespace

BENCHMARK_MAIN();
