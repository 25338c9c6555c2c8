#pragma once

#include <QList>
#include <QString>
#include <compare>
#include <optional>

// A release version such as "1.4.2" or "2.0.0-beta.1": dot-separated whole numbers, then an optional
// pre-release label after "-". A label ranks below the same numbers without one ("2.0.0-beta" < "2.0.0"),
// and missing trailing numbers count as zero ("1.2" == "1.2.0").
class SoftwareVersion
{
public:
    static std::optional<SoftwareVersion> parse(const QString &text);

    std::strong_ordering operator<=>(const SoftwareVersion &other) const;
    bool operator==(const SoftwareVersion &other) const { return (*this <=> other) == 0; }

private:
    QList<quint64> m_numbers;
    QString m_label;
};
