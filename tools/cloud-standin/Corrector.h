#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class Hunspell;

// A modest corrector behind the stand-in's conversion address: misspelt words and missing accents from
// the system's Hunspell dictionaries, and text typed with the wrong one of the US and Russian layouts.
// Dictionaries load on first use. Not thread-safe.
class Corrector
{
public:
    struct Request
    {
        QString text;
        QString target = QStringLiteral("auto"); // a language code, or "auto"
        QString uiLanguage = QStringLiteral("en");
        QStringList exclude; // candidates the user has seen already
    };

    static constexpr int kMaxCandidates = 3;

    explicit Corrector(QString dictionaryFolder = QStringLiteral("/usr/share/hunspell"));
    ~Corrector();

    // Up to three candidates, best first, none of them excluded. The text itself comes back unchanged
    // when nothing in it needs fixing; nothing comes back when every candidate was excluded.
    QStringList candidates(const Request &request);

    // Whether a dictionary for the language is installed and readable.
    bool hasLanguage(const QString &code);

private:
    struct Dictionary;
    struct Word
    {
        qsizetype start = 0;
        QString text;
        bool correct = true;
        QStringList suggestions;
    };

    Dictionary *dictionary(const QString &code);
    QList<Word> check(const QString &text, Dictionary &dictionary);
    QString bestLatinLanguage(const QString &text, const Request &request);
    QStringList corrections(const QString &text, Dictionary &dictionary, int wanted);
    // The text as it would have come out with the other layout, when that reads as real words.
    QString layoutSwitched(const QString &text, const Request &request);

    QString m_folder;
    std::map<QString, std::unique_ptr<Dictionary>> m_dictionaries; // a failed load is kept as null
};
