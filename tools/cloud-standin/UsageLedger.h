#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

// The stand-in's answer to "api/usage/convert": figures a test has set for an account, else figures made
// from the account's tier and the conversions it has asked for.
class UsageLedger
{
public:
    // Answers exactly this object for the account from now on.
    void set(const QString &email, const QJsonObject &answer) { m_set.insert(email, answer); }
    void clear() { m_set.clear(); }

    QJsonObject answerFor(const QString &email, const QString &tier, qint64 conversions,
                          const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

private:
    QHash<QString, QJsonObject> m_set;
};
