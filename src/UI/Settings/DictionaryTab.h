#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>
#include <optional>

class FooterNote;
class L10n;
class PillButton;
class PillField;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SharedVocabulary;
class Switch;

// The dictionary tab: the user's terms and replacement rules. It keeps no copy of either list: every add,
// edit, switch and removal is written at once into the shared vocabulary, which stores and syncs it; a pull
// that replaces the lists shows in place. Term rows follow positions in the list, rule rows their rule.
class DictionaryTab : public QWidget
{
    Q_OBJECT
public:
    DictionaryTab(SharedVocabulary &vocabulary, L10n &l10n, QWidget *parent = nullptr);
    ~DictionaryTab() override;

    void addTerm();
    void addReplacement();

    PillField *termInput() const { return m_termInput; }
    PillField *phraseInput() const { return m_phraseInput; }
    PillField *expansionInput() const { return m_expansionInput; }
    PillButton *addTermButton() const { return m_addTerm; }
    PillButton *addRuleButton() const { return m_addRule; }
    // The duplicate note, or none while it is hidden.
    std::optional<QString> duplicateNote() const;
    QLabel *termsEmptyNote() const { return m_termsEmpty; }
    QLabel *rulesEmptyNote() const { return m_rulesEmpty; }

    // The list rows as shown (tests): a term row's field and trash button, a rule row's switch, fields,
    // trash button, divider and opacity.
    struct TermRow
    {
        QWidget *row;
        QWidget *divider;
        QLineEdit *field;
        QWidget *trash;
    };
    struct RuleRow
    {
        QUuid id;
        QWidget *row;
        QWidget *divider;
        Switch *enabled;
        QLineEdit *phrase;
        QLineEdit *expansion;
        QWidget *trash;
    };
    const QList<TermRow> &termRows() const { return m_termRows; }
    const QList<RuleRow> &ruleRows() const { return m_ruleRows; }

private:
    void showTerms();
    void showRules();
    void retranslate();
    void setDuplicate(const std::optional<QString> &term);
    TermRow makeTermRow();
    RuleRow makeRuleRow(const QUuid &id);

    SharedVocabulary &m_vocabulary;
    L10n &m_l10n;

    PillField *m_termInput;
    PillButton *m_addTerm;
    PillField *m_phraseInput;
    PillField *m_expansionInput;
    PillButton *m_addRule;
    QWidget *m_duplicateRow;
    QLabel *m_duplicateText;
    std::optional<QString> m_duplicateTerm;
    QLabel *m_termsEmpty;
    QLabel *m_rulesEmpty;
    QWidget *m_termList;
    QVBoxLayout *m_termListLayout;
    QWidget *m_ruleList;
    QVBoxLayout *m_ruleListLayout;
    QList<TermRow> m_termRows;
    QList<RuleRow> m_ruleRows;
    QLabel *m_termsTitle;
    QLabel *m_termsSub;
    QLabel *m_rulesTitle;
    QLabel *m_rulesSub;
    FooterNote *m_footer;
};
