#pragma once

#include "Support/AppLanguage.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>
#include <type_traits>

class UserDefaults;

// The interface language: which of the fourteen languages is shown, chosen at launch from the stored
// choice or the system's preferred languages, and the lookup of interface texts by key. Main thread.
class L10n : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppLanguage language READ language NOTIFY languageChanged)
public:
    static L10n &shared();

    // A separate instance over the given defaults (tests); the shared one uses UserDefaults::standard().
    explicit L10n(UserDefaults &defaults, QObject *parent = nullptr);

    AppLanguage language() const { return m_language; }

    // First step of the start-up sequence: applies the stored "languageCode" (absent or empty: none).
    void bootstrap();

    // Brings "AppleLanguages" and Qt's own texts in line with the code, then makes the named language
    // current, or the system's preferred one when the code is none or names no language. Always notifies.
    void apply(const std::optional<QString> &code);

    // The key's text in the current language, else in English, else the key itself.
    QString string(const QString &key) const;
    static QString string(AppLanguage language, const QString &key);

    // Fills a printf-style text: "%d" takes an integer, "%@" a text, "%%" is a percent sign.
    template<typename... Args>
    static QString format(const QString &pattern, Args &&...arguments)
    {
        return formatList(pattern, QVariantList{argument(std::forward<Args>(arguments))...});
    }
    static QString formatList(const QString &pattern, const QVariantList &arguments);

signals:
    void languageChanged(AppLanguage language);

private:
    template<typename T>
    static QVariant argument(T &&value)
    {
        if constexpr (std::is_convertible_v<T, const char *>)
            return QString::fromUtf8(value);
        else
            return QVariant::fromValue(std::forward<T>(value));
    }
    void syncSystemOverride(const std::optional<QString> &code);

    UserDefaults &m_defaults;
    AppLanguage m_language = AppLanguage::en;
};
