#pragma once

#include "Platform/Pasteboard.h"

// The desktop clipboard through Qt (one item; types are MIME formats). Content marked transient or
// concealed also gets the hint clipboard managers honour on this desktop, so they keep no copy of it.
class LinuxPasteboard final : public Pasteboard
{
    Q_OBJECT
public:
    explicit LinuxPasteboard(QObject *parent = nullptr);

    qint64 changeCount() const override { return m_changes; }
    QList<Item> items() const override;
    bool writeItems(const QList<Item> &items) override;
    void clear() override;

private:
    qint64 m_changes = 0;
};
