/*
 * Gives each settings tab its raw name, symbol and icon colours from one constant table indexed by
 * the tab's value. Titles and subtitles are not in the table: they are looked up in L10n under a
 * prefix joined to the raw name. fromRawValue goes the other way by scanning the names.
 */
#include "SettingsTab.h"

#include "Support/L10n.h"

namespace {
struct Row
{
    const char *raw;
    const char *symbol;
    QRgb top;
    QRgb bottom;
};

// The order must match the tabs' numeric values, because the methods index by value; a misplaced
// row would give a tab another one's name and colours.
constexpr std::array<Row, SettingsTab::count> rows{{
    {"general", "gearshape.fill", qRgb(142, 142, 147), qRgb(110, 110, 115)},
    {"dictionary", "character.book.closed.fill", qRgb(255, 179, 64), qRgb(255, 149, 0)},
    {"privacy", "hand.raised.fill", qRgb(255, 105, 97), qRgb(255, 59, 48)},
    {"usage", "chart.bar.fill", qRgb(90, 200, 250), qRgb(0, 122, 255)},
    {"permissions", "lock.shield.fill", qRgb(255, 179, 64), qRgb(255, 149, 0)},
    {"account", "person.crop.circle.fill", qRgb(102, 212, 207), qRgb(0, 163, 163)},
    {"about", "info.circle.fill", qRgb(142, 142, 240), qRgb(94, 92, 230)},
}};
} // namespace

const std::array<SettingsTab, SettingsTab::count> &SettingsTab::allCases()
{
    // The sidebar builds its rows in this order.
    static constexpr std::array<SettingsTab, count> all{general, dictionary, privacy, usage, permissions, account, about};
    return all;
}

std::optional<SettingsTab> SettingsTab::fromRawValue(QStringView raw)
{
    for (SettingsTab tab : allCases()) {
        // The match is exact and case-sensitive: "usage" finds its tab, "Usage" gives nullopt.
        if (raw == QLatin1String(rows[tab].raw))
            return tab;
    }
    return std::nullopt;
}

QString SettingsTab::rawValue() const
{
    return QString::fromLatin1(rows[m_value].raw);
}

QString SettingsTab::title(const L10n &l10n) const
{
    // The usage tab looks up "tab.usage" here and "sub.usage" for its subtitle, so renaming a raw
    // name means renaming both translation keys.
    return l10n.string(QStringLiteral("tab.") + rawValue());
}

QString SettingsTab::subtitle(const L10n &l10n) const
{
    return l10n.string(QStringLiteral("sub.") + rawValue());
}

std::array<QColor, 2> SettingsTab::iconColors() const
{
    return {QColor::fromRgb(rows[m_value].top), QColor::fromRgb(rows[m_value].bottom)};
}

QString SettingsTab::symbolName() const
{
    return QString::fromLatin1(rows[m_value].symbol);
}
