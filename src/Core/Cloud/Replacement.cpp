/*
 * Converts replacement rules to JSON objects and back, and decides when two rules count as equal.
 * Decoding is all or nothing: one missing or mistyped key rejects a rule, and one rejected rule
 * makes listFromJson reject the whole list. SharedVocabulary uses these conversions for both its
 * local store and its synced blob, so changing a key or type here changes both formats.
 */
#include "Replacement.h"

#include <QJsonArray>

namespace {
// Canonical decomposition makes U+00E9 equal to U+0065 followed by U+0301; comparing directly
// first spares identical texts the normalization.
bool sameText(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}
} // namespace

QJsonObject Replacement::toJson() const
{
    return {{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("phrase"), phrase},
            {QStringLiteral("expansion"), expansion},
            {QStringLiteral("isEnabled"), isEnabled}};
}

std::optional<Replacement> Replacement::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue phrase = object.value(QStringLiteral("phrase"));
    const QJsonValue expansion = object.value(QStringLiteral("expansion"));
    const QJsonValue enabled = object.value(QStringLiteral("isEnabled"));
    if (!id.isString() || !phrase.isString() || !expansion.isString() || !enabled.isBool())
        return std::nullopt;
    // The length check needs the raw text: fromString also reads the braced form, which has 38
    // characters and is refused here. Lower-case digits pass, and toJson writes them back in upper
    // case.
    const QString idText = id.toString();
    const QUuid uuid = QUuid::fromString(idText);
    // fromString answers the nil UUID for text it cannot read, yet the nil UUID's own text is valid.
    if (idText.size() != 36 || (uuid.isNull() && idText != QLatin1String("00000000-0000-0000-0000-000000000000")))
        return std::nullopt;
    return Replacement{uuid, phrase.toString(), expansion.toString(), enabled.toBool()};
}

std::optional<QList<Replacement>> Replacement::listFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<Replacement> rules;
    for (const QJsonValue &item : value.toArray()) {
        std::optional<Replacement> rule = fromJson(item);
        if (!rule)
            return std::nullopt;
        rules.append(*rule);
    }
    return rules;
}

bool Replacement::operator==(const Replacement &other) const
{
    return id == other.id && isEnabled == other.isEnabled && sameText(phrase, other.phrase) &&
           sameText(expansion, other.expansion);
}
