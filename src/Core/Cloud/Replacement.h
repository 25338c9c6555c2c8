#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One replacement rule: the phrase it replaces, the text put in its place, and whether it is applied.
struct Replacement
{
    QUuid id = QUuid::createUuid();
    QString phrase;
    QString expansion;
    bool isEnabled = true;

    // All four keys; "id" as upper-case UUID text.
    QJsonObject toJson() const;
    // All four keys required with their types, "id" UUID text; nothing otherwise.
    static std::optional<Replacement> fromJson(const QJsonValue &value);
    // A list decodes only when every rule does.
    static std::optional<QList<Replacement>> listFromJson(const QJsonValue &value);

    // Texts compare under canonical equivalence.
    bool operator==(const Replacement &other) const;
};
