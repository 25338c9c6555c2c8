#pragma once

#include "Platform/Pasteboard.h"

#include <QClipboard>

// The desktop clipboard, or the primary selection, through Qt (one item; types are MIME formats). Content
// marked transient or concealed also gets the hint clipboard managers honour on this desktop, so they keep no
// copy of it.
class LinuxPasteboard final : public Pasteboard
{
    Q_OBJECT
public:
    explicit LinuxPasteboard(QClipboard::Mode mode = QClipboard::Clipboard, QObject *parent = nullptr);

    qint64 changeCount() const override { return m_changes; }
    QList<Item> items() const override;
    bool writeItems(const QList<Item> &items) override;
    void clear() override;

private:
    QClipboard::Mode m_mode;
    qint64 m_changes = 0;
};
