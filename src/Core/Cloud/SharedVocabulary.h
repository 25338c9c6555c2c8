#pragma once

#include "Replacement.h"
#include "VersionedDocument.h"

#include <QStringList>

// The user's terms and replacement rules, kept in the user defaults and synced as the document
// "sync/shared" whenever a token is stored (the settings switch does not govern it). Main thread.
class SharedVocabulary : public VersionedDocument
{
    Q_OBJECT
public:
    static SharedVocabulary &shared();
    static void setShared(SharedVocabulary *vocabulary);

    // Reads both lists; no network work.
    SharedVocabulary(CloudEnvironment environment, CloudAccount &account, QObject *parent = nullptr);

    // Follows the account state and pulls once more when a token is stored.
    void start();

    const QStringList &terms() const { return m_terms; }
    const QList<Replacement> &replacements() const { return m_replacements; }
    // An equal list changes nothing; another one is stored and pushed 2 s later.
    void setTerms(const QStringList &terms);
    void setReplacements(const QList<Replacement> &replacements);

    // The document's blob for two lists (compact, sorted keys).
    static QString blobOf(const QStringList &terms, const QList<Replacement> &replacements);

signals:
    void termsChanged();
    void replacementsChanged();

protected:
    QString snapshotBlob() const override { return blobOf(m_terms, m_replacements); }
    bool applyBlob(const QString &blob, qint64 version) override;
    bool versionCounts(qint64 version) const override { return version > 0; }
    bool pushWhenNoDocument() const override { return !m_terms.isEmpty() || !m_replacements.isEmpty(); }
    void debounceFired() override;
    void didPush(qint64 version) override;
    void pushFailed() override;
    void pullFailed() override;

private:
    void schedulePush();
    QString counts(qint64 version) const;

    QStringList m_terms;
    QList<Replacement> m_replacements;
    bool m_started = false;
};
