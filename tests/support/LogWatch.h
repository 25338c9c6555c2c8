#pragma once

#include "Support/DebugLog.h"

#include <QStringList>

// The application log lines written since the watch was made (tests).
class LogWatch
{
public:
    LogWatch() : m_start(DebugLog::tail().size()) {}

    QString text() const { return DebugLog::tail().mid(m_start); }
    bool contains(const QString &needle) const { return text().contains(needle); }
    int count(const QString &needle) const { return int(text().count(needle)); }
    // Lines without their time stamps' prefix, in order.
    QStringList lines() const { return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

private:
    qsizetype m_start;
};
