#include "ExtractedRun.h"

#include "Core/AppSettings.h"
#include "Core/Conversion/LogText.h"
#include "Support/DebugLog.h"
#include "Support/Graphemes.h"

namespace {

constexpr int sourceTailCharacters = 120;

} // namespace

std::optional<ExtractedRun> ExtractedRun::from(const SourceReader::Reading &reading, TextRun::Scope scope,
                                               const AppSettings &settings)
{
    const FocusedText::Snapshot &field = reading.snapshot;
    const QString &text = reading.text;
    std::optional<TextRun::Extraction> extraction;
    if (scope == TextRun::Scope::Line) {
        const QString following = field.caretAssumed ? QString() : field.following.value_or(QString());
        extraction = TextRun::extractLine(text, following);
    } else {
        extraction = TextRun::extract(text);
    }
    if (!extraction)
        return std::nullopt;
    ExtractedRun extracted;
    extracted.extraction = *extraction;
    extracted.mode = extraction->proofread ? TextRun::Mode::Proofread : TextRun::Mode::Latin;
    const QString &run = extraction->run;

    DebugLog::log(QStringLiteral("convert: mode=%1 runLen=%2 target=%3 q=%4")
                      .arg(TextRun::modeName(extracted.mode))
                      .arg(Graphemes::count(run))
                      .arg(settings.targetLanguage(), settings.conversionQuality()));
    // A page's text is a peer's: it is quoted cleaned, the user's own field as it is.
    const auto quotedSource = [fromPage = reading.source == TextSource::bridge](const QString &part) {
        return fromPage ? LogText::quotedPeerText(part) : LogText::quoted(part);
    };
    if (DebugLog::mayQuoteUserText()) {
        QString runLine = QStringLiteral("convert: run=") + quotedSource(run);
        if (!extraction->trailing.isEmpty())
            runLine += QStringLiteral(" trailing=%1").arg(Graphemes::count(extraction->trailing));
        DebugLog::logUserText(runLine);
        DebugLog::logUserText(QStringLiteral("convert: source(tail)=") + quotedSource(Graphemes::suffix(text, sourceTailCharacters)));
    }

    const QString before = Graphemes::prefix(text, std::max<qsizetype>(0, Graphemes::count(text) - extraction->replaceCount));
    extracted.contextBefore = TextRun::contextBefore(before);
    extracted.contextAfter =
        field.following && !field.caretAssumed ? TextRun::contextAfter(*field.following) : std::nullopt;
    const std::optional<QString> &contextBefore = extracted.contextBefore;
    const std::optional<QString> &contextAfter = extracted.contextAfter;
    DebugLog::log(QStringLiteral("convert: ctxBefore=%1 ctxAfter=%2")
                      .arg(contextBefore ? Graphemes::count(*contextBefore) : 0)
                      .arg(contextAfter ? Graphemes::count(*contextAfter) : 0));
    if (DebugLog::mayQuoteUserText())
        DebugLog::logUserText(QStringLiteral("convert: ctxBefore=%1 ctxAfter=%2")
                                  .arg(quotedSource(contextBefore.value_or(QString())), LogText::quoted(contextAfter.value_or(QString()))));
    return extracted;
}

// The cycle a written result starts, before the service has answered: what was typed and where.
LastConversion ExtractedRun::cycleRecord(const SourceReader::Reading &reading) const
{
    LastConversion record;
    record.original = extraction.run;
    record.trailing = extraction.trailing;
    record.mode = mode;
    record.context = contextBefore;
    record.contextAfter = contextAfter;
    record.targetBundleID = reading.target;
    record.viaBridgeOwner = reading.viaBridgeOwner;
    // Keys by count alone where no caret can be trusted: typed keys behind an assumed caret, or a field whose
    // reported caret was found stale.
    record.blindKeys = (reading.snapshot.caretAssumed && reading.source == TextSource::buffer) ||
                       reading.snapshot.caretUnreliable;
    return record;
}
