#include "OnboardingKitEnv.h"

#include <QByteArray>
#include <QtGlobal>
#include <limits>

namespace OnboardingKitEnv {

namespace {

QStringList names(const char *first, const QStringList &legacy)
{
    QStringList all{QString::fromLatin1(first)};
    all.append(legacy);
    return all;
}

// An optional sign, then one or more ASCII digits and nothing else, within 64 bits.
std::optional<qint64> decimal(const QByteArray &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, which also holds the most negative value.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace

bool forced(const QStringList &legacy)
{
    for (const QString &name : names("ORVANE_ONBOARDING", legacy)) {
        const QByteArray key = name.toLocal8Bit();
        if (qEnvironmentVariableIsSet(key.constData()) && qgetenv(key.constData()) == "1")
            return true;
    }
    return false;
}

std::optional<qint64> pinnedPage(const QStringList &legacy)
{
    for (const QString &name : names("ORVANE_ONBOARDING_PAGE", legacy)) {
        const QByteArray value = qgetenv(name.toLocal8Bit().constData());
        if (value.isEmpty())
            continue;
        if (const std::optional<qint64> page = decimal(value))
            return page;
    }
    return std::nullopt;
}

} // namespace OnboardingKitEnv
