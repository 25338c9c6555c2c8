#pragma once

#include <QColor>
#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <array>
#include <optional>

class L10n;

// The tabs of the settings window, in sidebar order. The raw value ("general", "account", ...) names a tab.
class SettingsTab
{
public:
    enum Value : quint8 { general, dictionary, privacy, usage, permissions, account, about };
    static constexpr int count = 7;

    constexpr SettingsTab(Value value = general) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static const std::array<SettingsTab, count> &allCases();
    // Exactly the raw values; anything else (also another case) is no tab.
    static std::optional<SettingsTab> fromRawValue(QStringView raw);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // "tab.<raw>" and "sub.<raw>", looked up on every call.
    QString title(const L10n &l10n) const;
    QString subtitle(const L10n &l10n) const;
    // The sidebar tile's gradient, top then bottom.
    std::array<QColor, 2> iconColors() const;
    // The name of the sidebar tile's symbol.
    QString symbolName() const;

private:
    Value m_value;
};

inline size_t qHash(SettingsTab tab, size_t seed = 0) noexcept
{
    return qHash(int(SettingsTab::Value(tab)), seed);
}

Q_DECLARE_METATYPE(SettingsTab)
