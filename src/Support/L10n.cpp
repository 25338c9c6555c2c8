/*
 * Chooses the interface language and looks up and fills its texts. bootstrap() feeds the stored
 * code to apply(), which updates the system override, sets m_language and emits languageChanged.
 * string() goes to the table of the current language on each call, so a lookup after a switch
 * needs no reload. formatList() does not depend on the language and only substitutes arguments.
 */
#include "L10n.h"

#include "Support/UserDefaults.h"
#include "Support/FrameworkLanguage.h"
#include "Support/Strings/LocalizationTables.h"

namespace {
const QString languageCodeKey = QStringLiteral("languageCode");
const QString appleLanguagesKey = QStringLiteral("AppleLanguages");
} // namespace

L10n &L10n::shared()
{
    static L10n instance(UserDefaults::standard());
    return instance;
}

L10n::L10n(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}

void L10n::bootstrap()
{
    const std::optional<QString> stored = m_defaults.stringValue(languageCodeKey);
    if (stored && !stored->isEmpty())
        apply(stored);
    else
        apply(std::nullopt);
}

void L10n::apply(const std::optional<QString> &code)
{
    // Done before the signal, so slots run with the defaults and FrameworkLanguage already
    // updated. A code that names no language, like none at all, clears the override and falls to
    // systemDefault().
    syncSystemOverride(code);
    const std::optional<AppLanguage> named = code ? AppLanguage::fromCode(*code) : std::nullopt;
    m_language = named ? *named : AppLanguage::systemDefault();
    emit languageChanged(m_language);
}

void L10n::syncSystemOverride(const std::optional<QString> &code)
{
    if (code && AppLanguage::fromCode(*code)) {
        m_defaults.setStringList(appleLanguagesKey, {*code});
        FrameworkLanguage::setCode(*code);
    } else {
        m_defaults.remove(appleLanguagesKey);
        FrameworkLanguage::setCode(std::nullopt);
    }
    FrameworkLanguage::installOnce();
}

QString L10n::string(const QString &key) const
{
    return string(m_language, key);
}

QString L10n::string(AppLanguage language, const QString &key)
{
    const LocalizationTables::Table &own = LocalizationTables::table(language);
    if (auto it = own.constFind(key); it != own.constEnd())
        return it.value();
    const LocalizationTables::Table &english = LocalizationTables::table(AppLanguage::en);
    if (auto it = english.constFind(key); it != english.constEnd())
        return it.value();
    return key;
}

// One pass from left to right: "%d%% of %@" with 50 and "disk" gives "50% of disk". Inserted text
// is not scanned again, so a percent sign in an argument stays as it is. Surplus arguments are
// ignored.
QString L10n::formatList(const QString &pattern, const QVariantList &arguments)
{
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != u'%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        const QChar spec = pattern.at(i + 1);
        if (spec == u'%') {
            out += u'%';
            ++i;
        } else if ((spec == u'd' || spec == u'@') && next < arguments.size()) {
            const QVariant &arg = arguments.at(next++);
            out += spec == u'd' ? QString::number(arg.toLongLong()) : arg.toString();
            ++i;
        } else {
            out += c; // not ours, or no argument left: kept as written
        }
    }
    return out;
}
