/*
 * Keeps the term list and the replacement rules in memory, mirrors them to the user defaults and
 * exchanges them with the service as one blob. A local edit goes through a setter, which stores,
 * signals and starts the debounce; when that fires, the blob is pushed unless it matches the last
 * one exchanged. A pulled blob goes through the same setters, with the base class's
 * m_isApplyingRemote set so that it does not start a push. Lists that could not be read at
 * construction hold pushes back until a pulled copy is applied or the service turns out to have no
 * document.
 */
#include "SharedVocabulary.h"

#include "CanonicalJson.h"
#include "Support/DebugLog.h"
#include "Support/SharedInstance.h"
#include "Support/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <qapplicationstatic.h>

namespace {
const QString kTerms = QStringLiteral("sharedDictionaryTerms");
const QString kRules = QStringLiteral("sharedReplacements");

// Order counts: the same terms in another sequence are a different list. The size check also keeps
// b[i] within range.
bool sameTerms(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!VersionedDocument::sameText(a[i], b[i]))
            return false;
    return true;
}
} // namespace

// Lives as long as the application object: it owns network or timer objects, which must not outlive it.
Q_APPLICATION_STATIC(SharedVocabulary, s_sharedVocabulary, CloudEnvironment::standard(), CloudAccount::shared())

SharedVocabulary &SharedVocabulary::shared()
{
    return SharedInstance<SharedVocabulary>::orElse([]() -> SharedVocabulary & { return *s_sharedVocabulary; });
}

void SharedVocabulary::setShared(SharedVocabulary *vocabulary)
{
    SharedInstance<SharedVocabulary>::install(vocabulary);
}

SharedVocabulary::SharedVocabulary(CloudEnvironment environment, CloudAccount &account, QObject *parent)
    : VersionedDocument(environment, account, QStringLiteral("sync/shared"),
                        Keys{QStringLiteral("sharedVocabBaseVersion"), QStringLiteral("sharedVocabLastBlob"),
                             QStringLiteral("sharedVocabAccount")},
                        parent)
{
    UserDefaults &defaults = *environment.defaults;
    bool damaged = false;
    // An absent key just leaves the list empty, as on a first run. Asking contains separates that
    // case from a value that exists but cannot be read as a string list.
    if (const auto terms = defaults.stringListValue(kTerms))
        m_terms = *terms;
    else
        damaged = defaults.contains(kTerms);
    if (const auto data = defaults.dataValue(kRules)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
        const auto rules = error.error == QJsonParseError::NoError ? Replacement::listFromJson(document.array())
                                                                   : std::nullopt;
        // The isArray test is needed because array() gives an empty array for a document holding
        // an object: stored text {} would otherwise decode as a valid empty rule list and pass as
        // undamaged.
        if (rules && document.isArray())
            m_replacements = *rules;
        else
            damaged = true;
    } else {
        // Keeps damage already found in the terms; assigning the rules' result alone would lose
        // it.
        damaged = damaged || defaults.contains(kRules);
    }
    // An empty list made from unreadable data must never reach the service as the shared vocabulary.
    if (damaged) {
        holdPushes(true);
        DebugLog::log(QStringLiteral("vocab: stored lists unreadable — not pushed until the service's copy is pulled"));
    }
}

void SharedVocabulary::start()
{
    // A second call would connect the account signal twice, and each state change would then pull
    // twice.
    if (m_started)
        return;
    m_started = true;
    followAccount();
    // followAccount pulls by itself when the state is signed in; this pull also covers a stored
    // token whose account state does not say so yet.
    if (token())
        pull(false);
}

// Equal lists have to give equal text, because debounceFired and the base class's pull detect
// local changes by comparing this blob with the last one stored. The canonical writer provides
// that; plain QJsonDocument output is not used here.
QString SharedVocabulary::blobOf(const QStringList &terms, const QList<Replacement> &replacements)
{
    QJsonArray rules;
    for (const Replacement &rule : replacements)
        rules.append(rule.toJson());
    const QJsonObject payload{{QStringLiteral("replacements"), rules},
                              {QStringLiteral("terms"), QJsonArray::fromStringList(terms)}};
    return QString::fromUtf8(CanonicalJson::write(payload));
}

void SharedVocabulary::setTerms(const QStringList &terms)
{
    if (sameTerms(terms, m_terms))
        return;
    // The member and the store are updated before the signal, so a slot that calls terms() already
    // sees the new list.
    m_terms = terms;
    m_environment.defaults->setStringList(kTerms, m_terms);
    emit termsChanged();
    schedulePush();
}

void SharedVocabulary::setReplacements(const QList<Replacement> &replacements)
{
    if (replacements == m_replacements)
        return;
    m_replacements = replacements;
    QJsonArray rules;
    for (const Replacement &rule : m_replacements)
        rules.append(rule.toJson());
    m_environment.defaults->setData(kRules, QJsonDocument(rules).toJson(QJsonDocument::Compact));
    emit replacementsChanged();
    schedulePush();
}

void SharedVocabulary::schedulePush()
{
    // Lists arriving from a pull must not be sent straight back. Without a token the edit stays
    // local, and a later pull compares it with the last blob and pushes the difference.
    if (m_isApplyingRemote || !token())
        return;
    restartDebounce();
}

void SharedVocabulary::debounceFired()
{
    const QString blob = snapshotBlob();
    // An edit undone before the timer fires ends here: adding a term and removing it again yields
    // the last blob, so no request is made.
    const std::optional<QString> last = lastBlob();
    if (last && sameText(*last, blob))
        return;
    startPush(blob);
}

bool SharedVocabulary::applyBlob(const QString &blob, qint64 version)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(blob.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject payload = document.object();
    const QJsonValue termsValue = payload.value(QStringLiteral("terms"));
    if (!termsValue.isArray())
        return false;
    // Everything is decoded into locals first, so a bad term or rule returns false with both
    // current lists untouched.
    QStringList terms;
    for (const QJsonValue &term : termsValue.toArray()) {
        if (!term.isString())
            return false;
        terms.append(term.toString());
    }
    const auto rules = Replacement::listFromJson(payload.value(QStringLiteral("replacements")));
    if (!rules)
        return false;
    // The setters signal separately: during termsChanged the replacements are still the old ones.
    // A list equal to the current one is neither stored nor signalled.
    setTerms(terms);
    setReplacements(*rules);
    DebugLog::log(QStringLiteral("vocab: pulled (%1)").arg(counts(version)));
    return true;
}

QString SharedVocabulary::counts(qint64 version) const
{
    return QStringLiteral("v%1, %2 terms / %3 rules").arg(version).arg(m_terms.size()).arg(m_replacements.size());
}

void SharedVocabulary::didPush(qint64 version)
{
    DebugLog::log(QStringLiteral("vocab: pushed (%1)").arg(counts(version)));
}

void SharedVocabulary::pushFailed()
{
    DebugLog::log(QStringLiteral("vocab: push failed"));
}

void SharedVocabulary::pullFailed()
{
    DebugLog::log(QStringLiteral("vocab: pull failed"));
}
