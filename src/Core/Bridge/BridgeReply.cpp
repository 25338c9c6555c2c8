#include "Core/Bridge/BridgeReply.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace BridgeReply {

QString normalised(QString text)
{
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QChar(0x0000), QLatin1Char(' '));
    return text;
}

std::optional<QRectF> rectangle(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    double numbers[4];
    const char *keys[4] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue v = object.value(QLatin1String(keys[i]));
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return std::nullopt;
        numbers[i] = v.toDouble();
    }
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]).normalized();
}

QList<QRectF> groupLines(const QList<QRectF> &rects)
{
    QList<QRectF> lines;
    for (const QRectF &rect : rects) {
        bool joined = false;
        for (QRectF &line : lines) {
            const double overlap = std::min(line.bottom(), rect.bottom()) - std::max(line.top(), rect.top());
            if (overlap > std::min(line.height(), rect.height()) / 2) {
                line = line.united(rect);
                joined = true;
                break;
            }
        }
        if (!joined)
            lines.append(rect);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const QRectF &a, const QRectF &b) { return a.top() < b.top(); });
    return lines;
}

std::optional<quint64> revision(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Integers that fit are kept exactly by the parser; larger ones arrive as doubles.
    const qint64 asInteger = value.toInteger(-1);
    if (asInteger >= 0 && double(asInteger) == value.toDouble())
        return quint64(asInteger);
    const double d = value.toDouble();
    constexpr double twoTo64 = 18446744073709551616.0;
    if (!std::isfinite(d) || d < 0 || d >= twoTo64 || std::trunc(d) != d)
        return std::nullopt;
    return quint64(d);
}

std::optional<qint64> requestId(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 id = value.toInteger(0);
    if (id < 1)
        return std::nullopt;
    return id;
}

qsizetype firstDifference(const QString &a, const QString &b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < shorter; ++i) {
        if (a.at(i) != b.at(i))
            return i;
    }
    return shorter;
}

QString formatScale(double scale)
{
    QString text = QString::number(scale, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(scale) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString forLog(const QString &text, qsizetype maxChars)
{
    QString cleaned;
    cleaned.reserve(std::min(text.size(), maxChars + 1));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (cleaned.size() >= maxChars) {
            cleaned += QChar(0x2026);
            break;
        }
        const char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cleaned += text.at(i);
            cleaned += text.at(++i);
            continue;
        }
        const QChar::Category category = QChar::category(c);
        const bool unsafe = category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Other_Surrogate || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
        cleaned += unsafe ? QChar(QChar::ReplacementCharacter) : text.at(i);
    }
    return cleaned;
}

std::optional<QStringList> helloPrefixes(const QJsonValue &bundles)
{
    if (!bundles.isArray())
        return QStringList();
    const QJsonArray array = bundles.toArray();
    QStringList prefixes;
    bool voided = false;
    for (const QJsonValue &entry : array) {
        if (!entry.isString()) {
            voided = true;
            continue;
        }
        const QString prefix = entry.toString();
        if (forLog(prefix, prefix.size()) != prefix)
            return std::nullopt;
        const qsizetype dot = prefix.indexOf(QLatin1Char('.'));
        // "c" or ".x" would match far more browsers than any extension serves.
        if (dot <= 0 || dot + 1 >= prefix.size() || prefix.at(dot + 1) == QLatin1Char('.'))
            continue;
        prefixes.append(prefix);
    }
    return voided ? QStringList() : prefixes;
}

} // namespace BridgeReply
