#include "SourceReader.h"

#include "Core/Bridge/BrowserBridge.h"
#include "Core/Conversion/LogText.h"
#include "Core/Conversion/RequestBuilder.h"
#include "Core/Text/Typing/InputSource.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Support/DebugLog.h"
#include "Support/Graphemes.h"

SourceReader::SourceReader(BrowserBridge &bridge, TypingTracker &tracker) : m_bridge(bridge), m_tracker(tracker) {}

// The field's text when accessibility reads it with a caret it can trust; else the page's, when a page holds
// the keyboard or may serve the application; else the keys typed since the last break.
QCoro::Task<SourceReader::Reading> SourceReader::read(const FocusedText::Snapshot &snapshot,
                                                     const std::optional<QString> &front)
{
    Reading reading;
    reading.snapshot = snapshot;
    reading.target = front;
    const std::optional<QString> owner = co_await m_bridge.keyboardOwner();
    if (owner && (!front || !(BrowserBridge::prefixServes(*owner, *front) || owner->startsWith(*front)))) {
        DebugLog::log(QStringLiteral("convert: keyboard belongs to %1 (front=%2) — ignoring the AX snapshot")
                          .arg(BridgeReply::forLog(*owner), BridgeReply::forLog(LogText::orQuestionMark(front))));
        reading.snapshot = {};
        reading.target = owner;
        reading.viaBridgeOwner = true;
    }

    const FocusedText::Snapshot &field = reading.snapshot;
    bool pageComposing = false;
    if (!reading.viaBridgeOwner && field.caretAssumed && field.preceding)
        DebugLog::log(QStringLiteral("convert: caret is an end-of-text assumption — not trusting the AX text as the source"));
    if (!reading.viaBridgeOwner && !field.caretAssumed && field.preceding) {
        reading.source = TextSource::ax;
        reading.text = *field.preceding;
    } else {
        bool fromPage = false;
        if (reading.target && m_bridge.mightServe(*reading.target)) {
            const std::optional<BrowserBridge::PrecedingSource> page = co_await m_bridge.precedingSource(*reading.target);
            if (page && !page->composing) {
                fromPage = true;
                reading.source = TextSource::bridge;
                reading.text = page->text;
                reading.firstRevision = page->revision;
            } else if (page) {
                pageComposing = true;
            }
        }
        if (!fromPage) {
            reading.source = TextSource::buffer;
            reading.text = m_tracker.bufferText();
        }
    }
    reading.composing = field.isComposing || pageComposing;

    if (reading.source == TextSource::ax && !field.editable) {
        const QString trimmed = TextRun::trimPromptFromLastLine(reading.text);
        if (trimmed.size() != reading.text.size())
            DebugLog::log(QStringLiteral("convert: prompt trimmed (%1 unit(s) dropped)").arg(reading.text.size() - trimmed.size()));
        reading.text = trimmed;
    }

    reading.ascii = InputSource::isASCIIMode();
    QString line = QStringLiteral("convert: source=%1 len=%2 caret=%3")
                       .arg(textSourceName(reading.source))
                       .arg(Graphemes::count(reading.text))
                       .arg(field.caretSource);
    if (field.caretRect)
        line += QStringLiteral(" rect=%1x%2").arg(int(field.caretRect->width())).arg(int(field.caretRect->height()));
    line += QStringLiteral(" ime=") + RequestBuilder::imeName(reading.ascii);
    if (!reading.ascii)
        line += QStringLiteral("(%1)").arg(InputSource::id());
    if (reading.composing)
        line += QStringLiteral(" composing=true");
    DebugLog::log(line);
    co_return reading;
}
