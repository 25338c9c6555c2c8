#pragma once

#include "Platform/Pasteboard.h"

#include <QClipboard>
#include <memory>

class X11SelectionReader;

// The desktop clipboard, or the primary selection, through Qt (one item; types are MIME formats). Content
// marked transient or concealed also gets the hint clipboard managers honour on this desktop, so they keep no
// copy of it. Another program's content is read under a deadline by a reader of its own on X11.
class LinuxPasteboard final : public Pasteboard
{
    Q_OBJECT
public:
    explicit LinuxPasteboard(QClipboard::Mode mode = QClipboard::Clipboard, QObject *parent = nullptr);
    ~LinuxPasteboard() override;

    qint64 changeCount() const override { return m_changes; }
    QList<Item> items() const override;
    QCoro::Task<std::optional<QList<Item>>> readItems(int deadlineMs) override;
    bool writeItems(const QList<Item> &items) override;
    void clear() override;

private:
    QClipboard::Mode m_mode;
    qint64 m_changes = 0;
    std::unique_ptr<X11SelectionReader> m_reader;
};
