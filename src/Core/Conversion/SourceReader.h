#pragma once

#include "Core/Conversion/TextSource.h"
#include "Core/Text/FocusedText/FocusedText.h"

#include <QString>
#include <optional>

#include <QCoroTask>

class BrowserBridge;
class TypingTracker;

// Chooses where a press takes the text before the caret from: the field when accessibility reads it with a
// caret it can trust; else the page, when a page holds the keyboard or may serve the application; else the
// keys typed since the last break. Main thread only.
class SourceReader
{
public:
    // What a press reads before it asks the service: the field or page it works on and the text before the caret.
    struct Reading
    {
        FocusedText::Snapshot snapshot; // empty when a page, not the frontmost application's field, has the keyboard
        std::optional<QString> target;  // the application written into
        bool viaBridgeOwner = false;    // a page has the keyboard
        TextSource source = TextSource::buffer;
        QString text;
        std::optional<quint64> firstRevision; // the page's, when the page gave the text
        bool composing = false;
        bool ascii = true; // the input source types Latin letters
    };

    SourceReader(BrowserBridge &bridge, TypingTracker &tracker);

    // snapshot: the focused field as the press read it; front: the frontmost application. Both must outlive
    // the await.
    QCoro::Task<Reading> read(const FocusedText::Snapshot &snapshot, const std::optional<QString> &front);

private:
    BrowserBridge &m_bridge;
    TypingTracker &m_tracker;
};
