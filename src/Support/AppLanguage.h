#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The fourteen interface languages. The code ("en", "zh-Hans", "pt-BR", ...) is the stored and wire form.
class AppLanguage
{
public:
    enum Value : quint8 { en, ja, ko, zhHans, zhHant, de, fr, es, ptBR, ru, it, nl, pl, tr };
    static constexpr int count = 14;

    constexpr AppLanguage(Value value = en) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    // All languages in their fixed order.
    static const std::array<AppLanguage, count> &allCases();

    // Exact, case-sensitive match against the codes; anything else is no language.
    static std::optional<AppLanguage> fromCode(QStringView code);

    QString code() const;
    QString id() const { return code(); }
    // The language's own name for itself, never translated.
    QString displayName() const;

    // The first of the system's preferred languages that is one of ours, else English.
    static AppLanguage systemDefault();
    static AppLanguage fromPreferredLanguages(const QStringList &preferred);
    // The system's preferred interface languages, most preferred first (BCP 47 tags such as "de-DE").
    static QStringList systemPreferredLanguages();

private:
    Value m_value;
};

inline size_t qHash(AppLanguage language, size_t seed = 0) noexcept
{
    return qHash(language.code(), seed);
}

Q_DECLARE_METATYPE(AppLanguage)
