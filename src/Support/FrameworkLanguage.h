#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Makes Qt's own texts (standard buttons, text-field context menus, dialogs) follow the interface language
// at once, without a restart. Qt's translation catalogs ("qtbase_de.qm", ...) are installed as translators;
// while an override code is set, each catalog answers from its file for that language when there is one,
// otherwise from the file the system's language choice gives. Changing the code swaps the translators at
// once, and Qt tells every widget to retranslate.
namespace FrameworkLanguage {

// Installs the translator management for this process; a no-op after the first call. Callable before the
// application object exists: the translators are then installed when it is created.
void installOnce();
bool isInstalled();

// The override code, one of the interface language codes, or none. Safe from any thread; the
// translators themselves are swapped on the application's thread.
std::optional<QString> code();
void setCode(const std::optional<QString> &code);

// File-name suffixes searched for a code, in order: "pt-BR" gives "pt_BR" then "pt"; "zh-Hans" "zh_CN"
// then "zh"; "en" "en" then "Base" (Qt's built-in English texts); "de" only "de".
QStringList candidates(const QString &code);

// The catalogs that follow the language.
QStringList catalogs();

// The folder holding the catalogs: Qt's translations folder unless replaced (tests).
QString translationsPath();
void setTranslationsPath(const QString &path);

// The suffix of the catalog file for a catalog currently installed ("de", "zh_TW", "Base" for the
// built-in texts), or empty when none is installed for it. Application thread only.
QString installedSuffix(const QString &catalog);

} // namespace FrameworkLanguage
