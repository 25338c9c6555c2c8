#pragma once

#include "Core/Bridge/BridgeReply.h"

#include <QString>
#include <QStringList>
#include <optional>

// How the conversion's log lines spell values.
struct LogText
{
    static QString orQuestionMark(const std::optional<QString> &text) { return text ? *text : QStringLiteral("?"); }

    static QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

    static QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

    // Text that came from the service or a page: a line break in it must not start a line of its own.
    static QString quotedPeerText(const QString &text) { return quoted(BridgeReply::forLog(text, 4000)); }

    static QString quotedList(const QStringList &items)
    {
        QStringList parts;
        for (const QString &item : items)
            parts.append(quotedPeerText(item));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
};
