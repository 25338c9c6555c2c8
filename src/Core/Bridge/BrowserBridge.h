#pragma once

#include "Core/Text/FocusedText.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include <QCoroTask>

// The loopback WebSocket server that companion browser extensions connect to. An extension announces the
// browsers it serves (bundle-identifier prefixes) and answers questions about the focused field of the page
// in front: whether it has the keyboard, the text before the caret and where a run of it is drawn.
// Owned by the application delegate; lives on the thread that created it (the main thread), where start(),
// the queries and every socket callback run. mightServe() alone may be called from any thread.
class BrowserBridge : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 43219;

    // The text before the caret of the page's focused field. While an input method composes, text is empty.
    struct PrecedingSource
    {
        QString text;
        bool composing = false;
        std::optional<quint64> revision; // changes whenever the field's content changes
        friend bool operator==(const PrecedingSource &, const PrecedingSource &) = default;
    };

    // port: tests listen elsewhere so that several can run at once.
    explicit BrowserBridge(quint16 port = defaultPort, QObject *parent = nullptr);
    ~BrowserBridge() override;

    // Starts listening on 127.0.0.1; a port held by another program gives one log line and no bridge.
    void start();
    bool isListening() const;
    quint16 port() const { return m_port; }

    // True when some connected extension serves a browser whose bundle identifier starts this one.
    bool mightServe(const QString &bundleID) const;

    // The prefix of the first named extension whose page has an editable element with the keyboard focus.
    QCoro::Task<std::optional<QString>> keyboardOwner();
    QCoro::Task<std::optional<PrecedingSource>> precedingSource(const QString &bundleID);
    // The last utf16Count units before the caret, no-break spaces and NULs as plain spaces.
    QCoro::Task<std::optional<QString>> precedingText(qsizetype utf16Count, const QString &bundleID);
    // Screen spans of the run that ends trailingUTF16 units before the caret; empty on any failure.
    QCoro::Task<QList<FocusedText::UnderlineSpan>> underlineSpans(const QString &run, qsizetype trailingUTF16,
                                                                  const QString &bundleID);

private:
    quint16 m_port;
};
