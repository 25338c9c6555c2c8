#include "FrameworkLanguage.h"

#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMutex>
#include <QThread>
#include <QTranslator>
#include <map>
#include <memory>

namespace FrameworkLanguage {

namespace {

const QString baseSuffix = QStringLiteral("Base");

// Qt names its catalogs by locale, not by script.
QString qtName(const QString &code)
{
    if (code == u"zh-Hans")
        return QStringLiteral("zh_CN");
    if (code == u"zh-Hant")
        return QStringLiteral("zh_TW");
    QString name = code;
    name.replace(u'-', u'_');
    return name;
}

// One catalog's answer: a loaded translator, or Qt's built-in (English) texts when translator is null.
struct Choice
{
    std::shared_ptr<QTranslator> translator;
    QString suffix;
};

struct State
{
    QMutex lock; // guards code, cache and path
    std::optional<QString> code;
    std::map<QString, Choice> cache; // "<folder>/<catalog>|<code>" -> found file; only hits, never emptied
    QString path;

    // Application thread only.
    bool installed = false;
    std::map<QString, Choice> active; // per catalog, what is installed now
};

State &state()
{
    static State s;
    return s;
}

QString currentPath()
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    if (s.path.isEmpty())
        s.path = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return s.path;
}

std::shared_ptr<QTranslator> loadFile(const QString &folder, const QString &catalog, const QString &suffix)
{
    const QString file = folder + u'/' + catalog + u'_' + suffix + QStringLiteral(".qm");
    if (!QFileInfo::exists(file))
        return nullptr;
    auto translator = std::make_shared<QTranslator>();
    if (!translator->load(file))
        return nullptr;
    return translator;
}

// The catalog file for an override code, searched over the candidates; hits are kept, misses searched again.
std::optional<Choice> lproj(const QString &folder, const QString &catalog, const QString &code)
{
    State &s = state();
    const QString key = folder + u'/' + catalog + u'|' + code;
    {
        QMutexLocker locker(&s.lock);
        if (auto it = s.cache.find(key); it != s.cache.end())
            return it->second;
    }
    for (const QString &suffix : candidates(code)) {
        Choice choice{nullptr, suffix};
        if (suffix != baseSuffix) {
            choice.translator = loadFile(folder, catalog, suffix);
            if (!choice.translator)
                continue;
        }
        QMutexLocker locker(&s.lock);
        s.cache[key] = choice;
        return choice;
    }
    return std::nullopt;
}

// What the catalog answers without an override: the per-application language list when one is stored,
// else the system's preferred languages; English, or nothing found, gives Qt's built-in texts.
Choice systemChoice(const QString &folder, const QString &catalog)
{
    QStringList languages;
    if (const auto stored = UserDefaults::standard().stringListValue(QStringLiteral("AppleLanguages")))
        for (const QString &entry : *stored)
            if (!entry.isEmpty())
                languages << entry;
    if (languages.isEmpty())
        languages = QLocale::system().uiLanguages();
    for (const QString &tag : languages) {
        if (tag.toLower().startsWith(u"en"))
            return {nullptr, baseSuffix};
        const QLocale locale(tag);
        if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
            continue;
        auto translator = std::make_shared<QTranslator>();
        if (translator->load(locale, catalog, QStringLiteral("_"), folder)) {
            const QString name = QFileInfo(translator->filePath()).completeBaseName();
            return {translator, name.mid(catalog.size() + 1)};
        }
    }
    return {nullptr, baseSuffix};
}

// Brings the installed translators in line with the code. Application thread only.
void refresh()
{
    State &s = state();
    if (!s.installed || !QCoreApplication::instance())
        return;
    const std::optional<QString> overrideCode = code();
    const QString folder = currentPath();
    for (const QString &catalog : catalogs()) {
        std::optional<Choice> wanted;
        if (overrideCode)
            wanted = lproj(folder, catalog, *overrideCode);
        if (!wanted)
            wanted = systemChoice(folder, catalog);

        Choice &current = s.active[catalog];
        // Every swap makes each widget retranslate: leave an unchanged catalog in place.
        const bool sameFile = current.translator && wanted->translator &&
                              current.translator->filePath() == wanted->translator->filePath();
        if (current.translator == wanted->translator || sameFile) {
            current.suffix = wanted->suffix;
            continue;
        }
        if (current.translator)
            QCoreApplication::removeTranslator(current.translator.get());
        if (wanted->translator)
            QCoreApplication::installTranslator(wanted->translator.get());
        current = *wanted;
    }
}

void refreshOnAppThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        refresh();
    else
        QMetaObject::invokeMethod(app, &refresh, Qt::QueuedConnection);
}

void startWithApplication()
{
    State &s = state();
    s.installed = true;
    s.active.clear(); // a new application object holds no translators yet
    refresh();
}

} // namespace

void installOnce()
{
    static const bool done = [] {
        // Runs now when the application exists, and whenever one is created.
        qAddPreRoutine(&startWithApplication);
        return true;
    }();
    Q_UNUSED(done);
}

bool isInstalled()
{
    return state().installed;
}

std::optional<QString> code()
{
    State &s = state();
    QMutexLocker locker(&s.lock);
    return s.code;
}

void setCode(const std::optional<QString> &newCode)
{
    State &s = state();
    {
        QMutexLocker locker(&s.lock);
        s.code = newCode;
    }
    refreshOnAppThread();
}

QStringList candidates(const QString &code)
{
    QStringList list{qtName(code)};
    const QString two = code.left(2);
    if (two != list.first())
        list << two;
    if (code.startsWith(u"en"))
        list << baseSuffix;
    return list;
}

QStringList catalogs()
{
    return {QStringLiteral("qtbase")};
}

QString translationsPath()
{
    return currentPath();
}

void setTranslationsPath(const QString &path)
{
    {
        State &s = state();
        QMutexLocker locker(&s.lock);
        s.path = path;
    }
    refreshOnAppThread();
}

QString installedSuffix(const QString &catalog)
{
    State &s = state();
    auto it = s.active.find(catalog);
    if (it == s.active.end())
        return {};
    return it->second.suffix;
}

} // namespace FrameworkLanguage
