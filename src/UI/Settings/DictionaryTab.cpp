/*
 * Edits the shared vocabulary in two cards, one for terms and one for replacement rules. Inputs,
 * row fields, switches and delete buttons each copy the vocabulary's list, change the copy and
 * hand it back whole; its change signals then run showTerms() or showRules(), which bring the rows
 * into line. Term rows are bound to a position in the list, rule rows to the rule's id. Because
 * those two methods may run while the user types in a row, they reuse rows and leave unchanged
 * text alone.
 */
#include "DictionaryTab.h"

#include "FooterNote.h"
#include "RowDivider.h"
#include "SettingsCard.h"
#include "TrashButton.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Controls/PillButton.h"
#include "UI/Controls/PillField.h"
#include "UI/Style/Styles.h"
#include "UI/Controls/Switch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QString key(const char *k)
{
    return QString::fromLatin1(k);
}

QLabel *arrow(QWidget *parent)
{
    QLabel *a = Styles::label(parent, 10, QFont::DemiBold, false);
    a->setText(QStringLiteral("→"));
    Styles::setTertiary(a);
    return a;
}

// A field without frame or background, so that the text sits directly on the card and still can be
// edited in place.
QLineEdit *rowField(QWidget *parent)
{
    auto *field = child<QLineEdit>(parent);
    field->setFrame(false);
    field->setFont(Styles::font(12));
    QPalette p = field->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(p);
    return field;
}

QPixmap exclamationCircle(qreal dpr)
{
    // The pixmap is sized in device pixels but painted in layout units: at a ratio of 2 it has 24
    // x 24 pixels, while the coordinates below still run from 0 to 12.
    QPixmap pixmap(QSize(12, 12) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor orange(255, 149, 0);
    p.setPen(QPen(orange, 1.1));
    p.drawEllipse(QRectF(1, 1, 10, 10));
    p.setPen(QPen(orange, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 3.6), QPointF(6, 6.6));
    // The round cap of the pen turns this single point into a round dot 1.3 units wide.
    p.drawPoint(QPointF(6, 8.6));
    return pixmap;
}

// Canonically equivalent texts count as the same term.
bool sameTerm(const QString &a, const QString &b)
{
    // The plain comparison comes first, so equal texts need no normalising. An "é" stored as one
    // character matches an "e" followed by a combining accent; case still counts, so "Qt" and "QT"
    // are two terms.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

DictionaryTab::DictionaryTab(SharedVocabulary &vocabulary, L10n &l10n, QWidget *parent)
    : QWidget(parent)
    , m_vocabulary(vocabulary)
    , m_l10n(l10n)
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    // Creates a card with its two header labels, stores the labels in the members passed by
    // reference, and returns the column into which the caller puts the inputs and the list.
    const auto makeCard = [&](QLabel *&title, QLabel *&sub) {
        auto *card = child<SettingsCard>(this);
        auto *inner = child<QWidget>(card);
        auto *column = child<QVBoxLayout>(inner);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        auto *header = nestedLayout<QVBoxLayout>(column);
        header->setSpacing(2);
        title = Styles::label(inner, 13, QFont::Medium);
        sub = Styles::label(inner, 11);
        Styles::setTertiary(sub);
        header->addWidget(title);
        header->addWidget(sub);
        card->add(inner);
        stack->addWidget(card);
        return column;
    };

    // Under each card's inputs: the note shown while the list is empty, then the list itself.
    const auto addEmptyNoteAndList = [](QVBoxLayout *column, QLabel *&empty, QWidget *&list, QVBoxLayout *&listLayout) {
        // The layout's parent widget is the card's inner widget, so the note and the list get the
        // same parent as the inputs above them.
        QWidget *card = column->parentWidget();
        empty = Styles::label(card, 11);
        empty->setAlignment(Qt::AlignCenter);
        empty->setMargin(10);
        Styles::setTertiary(empty);
        column->addWidget(empty);
        list = child<QWidget>(card);
        listLayout = child<QVBoxLayout>(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(0);
        column->addWidget(list);
    };

    // Terms.
    QVBoxLayout *terms = makeCard(m_termsTitle, m_termsSub);
    QWidget *termsCard = terms->parentWidget();
    auto *termInputRow = nestedLayout<QHBoxLayout>(terms);
    termInputRow->setSpacing(8);
    m_termInput = child<PillField>(termsCard, 30);
    m_addTerm = child<PillButton>(termsCard, QString(), true);
    m_addTerm->setFixedHeight(30);
    termInputRow->addWidget(m_termInput, 1);
    termInputRow->addWidget(m_addTerm);

    m_duplicateRow = child<QWidget>(termsCard);
    auto *duplicateLayout = child<QHBoxLayout>(m_duplicateRow);
    duplicateLayout->setContentsMargins(0, 0, 0, 0);
    duplicateLayout->setSpacing(4);
    QLabel *icon = Styles::label(m_duplicateRow, 11, QFont::Normal, false);
    icon->setPixmap(exclamationCircle(devicePixelRatioF()));
    m_duplicateText = Styles::label(m_duplicateRow, 11);
    Styles::setColor(m_duplicateText, QColor(255, 149, 0));
    duplicateLayout->addWidget(icon, 0, Qt::AlignTop);
    duplicateLayout->addWidget(m_duplicateText, 1);
    // Stays hidden until setDuplicate() is given a term.
    m_duplicateRow->hide();
    terms->addWidget(m_duplicateRow);

    addEmptyNoteAndList(terms, m_termsEmpty, m_termList, m_termListLayout);

    // Replacement rules.
    QVBoxLayout *rules = makeCard(m_rulesTitle, m_rulesSub);
    QWidget *rulesCard = rules->parentWidget();
    auto *ruleInputRow = nestedLayout<QHBoxLayout>(rules);
    ruleInputRow->setSpacing(8);
    m_phraseInput = child<PillField>(rulesCard, 30);
    m_expansionInput = child<PillField>(rulesCard, 30);
    m_addRule = child<PillButton>(rulesCard, QString(), true);
    m_addRule->setFixedHeight(30);
    ruleInputRow->addWidget(m_phraseInput, 1);
    ruleInputRow->addWidget(arrow(rulesCard));
    ruleInputRow->addWidget(m_expansionInput, 1);
    ruleInputRow->addWidget(m_addRule);
    addEmptyNoteAndList(rules, m_rulesEmpty, m_ruleList, m_ruleListLayout);

    m_footer = child<FooterNote>(this);
    stack->addWidget(m_footer);
    stack->addStretch(1);

    connect(m_termInput, &QLineEdit::returnPressed, this, &DictionaryTab::addTerm);
    connect(m_addTerm, &QAbstractButton::clicked, this, &DictionaryTab::addTerm);
    // The note speaks of the text that was refused, so any change to the input withdraws it.
    connect(m_termInput, &QLineEdit::textChanged, this, [this] { setDuplicate(std::nullopt); });
    // Return submits a rule from the second field only; in the phrase field it has no connection
    // here.
    connect(m_expansionInput, &QLineEdit::returnPressed, this, &DictionaryTab::addReplacement);
    connect(m_addRule, &QAbstractButton::clicked, this, &DictionaryTab::addReplacement);

    // Rows are created and removed in response to these signals. The add methods don't touch the
    // rows themselves.
    connect(&vocabulary, &SharedVocabulary::termsChanged, this, &DictionaryTab::showTerms);
    connect(&vocabulary, &SharedVocabulary::replacementsChanged, this, &DictionaryTab::showRules);
    followLanguage(l10n, this, [this] { retranslate(); });
    // The signals report later changes, so the lists the vocabulary already holds are shown once
    // by hand.
    showTerms();
    showRules();
}

DictionaryTab::~DictionaryTab() = default;

void DictionaryTab::retranslate()
{
    const auto text = [this](const char *k) { return m_l10n.string(key(k)); };
    m_termsTitle->setText(text("dic.termsTitle"));
    m_termsSub->setText(text("dic.termsSub"));
    m_rulesTitle->setText(text("dic.replTitle"));
    m_rulesSub->setText(text("dic.replSub"));
    m_termInput->setPlaceholderText(text("dic.termPlaceholder"));
    m_termInput->setAccessibleName(text("dic.termPlaceholder"));
    m_phraseInput->setPlaceholderText(text("dic.phrasePlaceholder"));
    m_phraseInput->setAccessibleName(text("dic.phrasePlaceholder"));
    m_expansionInput->setPlaceholderText(text("dic.expansionPlaceholder"));
    m_expansionInput->setAccessibleName(text("dic.expansionPlaceholder"));
    m_addTerm->setButtonTitle(text("common.add"));
    m_addRule->setButtonTitle(text("common.add"));
    m_termsEmpty->setText(text("dic.termsEmpty"));
    m_rulesEmpty->setText(text("dic.replEmpty"));
    m_footer->setText(text("dic.footer"));
    // The refused term is kept apart from the finished sentence, so a note on screen can be
    // rebuilt in the new language.
    if (m_duplicateTerm)
        m_duplicateText->setText(L10n::format(text("dic.termDuplicate"), *m_duplicateTerm));
    const QStringList &terms = m_vocabulary.terms();
    // Checks both sizes, so a row without a matching term, or a term without a row yet, is passed
    // over. The rule loop below does the same.
    for (qsizetype i = 0; i < m_termRows.size() && i < terms.size(); ++i)
        m_termRows[i].trash->setAccessibleName(L10n::format(text("dic.remove"), terms[i]));
    const QList<Replacement> &rules = m_vocabulary.replacements();
    for (qsizetype i = 0; i < m_ruleRows.size() && i < rules.size(); ++i)
        m_ruleRows[i].trash->setAccessibleName(L10n::format(text("dic.remove"), rules[i].phrase));
}

std::optional<QString> DictionaryTab::duplicateNote() const
{
    // The stored term decides, not the label: the label keeps its old text after the note has been
    // hidden.
    if (!m_duplicateTerm)
        return std::nullopt;
    return m_duplicateText->text();
}

void DictionaryTab::setDuplicate(const std::optional<QString> &term)
{
    m_duplicateTerm = term;
    if (term)
        m_duplicateText->setText(L10n::format(m_l10n.string(key("dic.termDuplicate")), *term));
    m_duplicateRow->setVisible(term.has_value());
}

void DictionaryTab::addTerm()
{
    // Spaces around the term are dropped, so "  Qt " is compared and stored as "Qt". Input of
    // nothing but spaces is ignored.
    const QString term = m_termInput->text().trimmed();
    if (term.isEmpty())
        return;
    for (const QString &existing : m_vocabulary.terms()) {
        if (sameTerm(existing, term)) {
            // The input keeps its text, so the user can correct it, and nothing is written to the
            // vocabulary.
            setDuplicate(term);
            return;
        }
    }
    QStringList terms = m_vocabulary.terms();
    terms.append(term);
    m_vocabulary.setTerms(terms);
    m_termInput->clear();
    setDuplicate(std::nullopt);
}

void DictionaryTab::addReplacement()
{
    const QString phrase = m_phraseInput->text().trimmed();
    const QString expansion = m_expansionInput->text().trimmed();
    // Both sides are required. If one is missing, neither input is cleared, so what was typed is
    // kept.
    if (phrase.isEmpty() || expansion.isEmpty())
        return;
    QList<Replacement> rules = m_vocabulary.replacements();
    Replacement rule;
    // The id is the rule's identity from here on: rows are matched by it, and edits and deletions
    // look the rule up by it. Two rules may therefore have the same phrase and still be told
    // apart.
    rule.id = QUuid::createUuid();
    rule.phrase = phrase;
    rule.expansion = expansion;
    rule.isEnabled = true;
    rules.append(rule);
    m_vocabulary.setReplacements(rules);
    m_phraseInput->clear();
    m_expansionInput->clear();
}

// Builds a row and adds it to the end of the list's layout. The caller must append the result to
// m_termRows, because the handlers below find their term through the row's index there.
DictionaryTab::TermRow DictionaryTab::makeTermRow()
{
    auto *holder = child<QWidget>(m_termList);
    auto *column = child<QVBoxLayout>(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *divider = child<RowDivider>(holder, 0);
    column->addWidget(divider);
    auto *line = nestedLayout<QHBoxLayout>(column);
    line->setContentsMargins(0, 7, 0, 7);
    line->setSpacing(8);
    QLineEdit *field = rowField(holder);
    auto *trash = child<TrashButton>(holder);
    line->addWidget(field, 1);
    line->addWidget(trash);
    m_termListLayout->addWidget(holder);
    // A widget added to a parent that is already on screen starts out hidden.
    holder->show();

    TermRow row{holder, divider, field, trash};
    // The row's index is its position in the list at the moment of the edit.
    connect(field, &QLineEdit::textEdited, this, [this, holder](const QString &text) {
        // The holder identifies the row, and its index is also the index of the term. The signal
        // is textEdited, which setText() doesn't emit, so showTerms() filling a field never comes
        // back here.
        for (qsizetype i = 0; i < m_termRows.size(); ++i) {
            if (m_termRows[i].row != holder)
                continue;
            QStringList terms = m_vocabulary.terms();
            // Guards against a vocabulary that has become shorter than the rows on screen.
            if (i < terms.size()) {
                terms[i] = text;
                m_vocabulary.setTerms(terms);
            }
            return;
        }
    });
    connect(trash, &QAbstractButton::clicked, this, [this, holder] {
        for (qsizetype i = 0; i < m_termRows.size(); ++i) {
            if (m_termRows[i].row != holder)
                continue;
            QStringList terms = m_vocabulary.terms();
            if (i < terms.size()) {
                // With the terms A, B, C, a click beside B leaves A, C. showTerms() then drops the
                // third row and writes C into the second one, so the widgets of the clicked row
                // stay in use.
                terms.removeAt(i);
                m_vocabulary.setTerms(terms);
            }
            return;
        }
    });
    return row;
}

// Matches the rows to the terms by position: surplus rows go from the end, missing ones are added
// there, and then each row gets the text of its term.
void DictionaryTab::showTerms()
{
    const QStringList &terms = m_vocabulary.terms();
    while (m_termRows.size() > terms.size()) {
        TermRow gone = m_termRows.takeLast();
        // Hidden at once so it leaves the layout's picture immediately, but deleted later: this
        // can run inside the click handler of the row's own delete button, which must outlive the
        // call.
        gone.row->hide();
        gone.row->deleteLater();
    }
    while (m_termRows.size() < terms.size())
        m_termRows.append(makeTermRow());
    for (qsizetype i = 0; i < terms.size(); ++i) {
        TermRow &row = m_termRows[i];
        // The divider is the row's upper edge, so the first row goes without one.
        row.divider->setVisible(i > 0);
        // An unchanged text is left alone, so the caret of the field being typed in stays where it is.
        if (row.field->text() != terms[i])
            row.field->setText(terms[i]);
        row.field->setAccessibleName(terms[i]);
        // A screen reader hears which row a delete button takes away.
        row.trash->setAccessibleName(L10n::format(m_l10n.string(key("dic.remove")), terms[i]));
    }
    // The note and the list take turns: exactly one of them is set visible.
    m_termsEmpty->setVisible(terms.isEmpty());
    m_termList->setVisible(!terms.isEmpty());
}

// The handlers keep the rule's id instead of a position, so they still reach the right rule after
// the list has been reordered or shortened.
DictionaryTab::RuleRow DictionaryTab::makeRuleRow(const QUuid &id)
{
    auto *holder = child<QWidget>(m_ruleList);
    auto *column = child<QVBoxLayout>(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *divider = child<RowDivider>(holder, 0);
    column->addWidget(divider);
    auto *line = nestedLayout<QHBoxLayout>(column);
    line->setContentsMargins(0, 7, 0, 7);
    line->setSpacing(8);
    auto *enabled = child<Switch>(holder, Switch::Size::mini);
    QLineEdit *phrase = rowField(holder);
    QLineEdit *expansion = rowField(holder);
    auto *trash = child<TrashButton>(holder);
    line->addWidget(enabled);
    line->addWidget(phrase, 1);
    line->addWidget(arrow(holder));
    line->addWidget(expansion, 1);
    line->addWidget(trash);
    // showRules() casts the holder's graphics effect back to this type without a check, so each
    // rule row needs this effect. It dims the whole row while the rule is switched off.
    auto *opacity = child<QGraphicsOpacityEffect>(holder);
    opacity->setOpacity(1.0);
    holder->setGraphicsEffect(opacity);

    // Applies one change to a copy of the list and writes the copy back. If the id is no longer in
    // the list, nothing is written. The handlers below capture this helper by value, since it is a
    // local variable.
    const auto edit = [this, id](const std::function<void(Replacement &)> &change) {
        QList<Replacement> rules = m_vocabulary.replacements();
        for (Replacement &rule : rules) {
            if (rule.id == id) {
                change(rule);
                m_vocabulary.setReplacements(rules);
                return;
            }
        }
    };
    // Unlike textEdited, toggled is also emitted when code changes the switch, which is why
    // showRules() blocks it.
    connect(enabled, &QAbstractButton::toggled, this, [edit](bool on) { edit([on](Replacement &r) { r.isEnabled = on; }); });
    connect(phrase, &QLineEdit::textEdited, this, [edit](const QString &t) { edit([&t](Replacement &r) { r.phrase = t; }); });
    connect(expansion, &QLineEdit::textEdited, this,
            [edit](const QString &t) { edit([&t](Replacement &r) { r.expansion = t; }); });
    connect(trash, &QAbstractButton::clicked, this, [this, id] {
        QList<Replacement> rules = m_vocabulary.replacements();
        // Removal by id does nothing if the rule has already gone.
        rules.removeIf([&id](const Replacement &r) { return r.id == id; });
        m_vocabulary.setReplacements(rules);
    });
    holder->show();
    return RuleRow{id, holder, divider, enabled, phrase, expansion, trash};
}

void DictionaryTab::showRules()
{
    const QList<Replacement> &rules = m_vocabulary.replacements();
    // Rows still needed move from m_ruleRows into this list in the order of the rules. With rows
    // A, B, C and rules C, A the result is C, A, and B is left behind for removal.
    QList<RuleRow> rows;
    for (const Replacement &rule : rules) {
        // A rule keeps its row (and the field being typed in) for as long as it is in the list.
        auto found = std::find_if(m_ruleRows.begin(), m_ruleRows.end(), [&](const RuleRow &r) { return r.id == rule.id; });
        if (found != m_ruleRows.end()) {
            rows.append(*found);
            m_ruleRows.erase(found);
        } else {
            rows.append(makeRuleRow(rule.id));
        }
    }
    for (const RuleRow &gone : std::as_const(m_ruleRows)) {
        // Deletion waits for the event loop because the call may come from this row's own delete
        // button.
        gone.row->hide();
        gone.row->deleteLater();
    }
    // From here on row i belongs to rule i, which the loop below relies on.
    m_ruleRows = rows;
    const QUuid firstId = rules.isEmpty() ? QUuid() : rules.first().id;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const RuleRow &row = m_ruleRows[i];
        const Replacement &rule = rules[i];
        // Taking the row out and inserting it at i brings the layout into the order of the rules;
        // after each step the first i + 1 places are right. removeWidget() neither hides nor
        // deletes the widget.
        m_ruleListLayout->removeWidget(row.row);
        m_ruleListLayout->insertWidget(int(i), row.row);
        row.divider->setVisible(rule.id != firstId);
        {
            // Without the blocker a changed state would emit toggled, and its handler would write
            // the list back in the middle of this loop.
            const QSignalBlocker quiet(row.enabled);
            row.enabled->setChecked(rule.isEnabled);
        }
        row.enabled->setAccessibleName(rule.phrase);
        row.trash->setAccessibleName(L10n::format(m_l10n.string(key("dic.remove")), rule.phrase));
        // setText() moves the caret to the end, so a field that already shows the right text is
        // left untouched. The expansion below follows the same rule.
        if (row.phrase->text() != rule.phrase)
            row.phrase->setText(rule.phrase);
        if (row.expansion->text() != rule.expansion)
            row.expansion->setText(rule.expansion);
        // A rule that is switched off stays in the list at half opacity, and its fields can still
        // be edited.
        static_cast<QGraphicsOpacityEffect *>(row.row->graphicsEffect())->setOpacity(rule.isEnabled ? 1.0 : 0.5);
    }
    m_rulesEmpty->setVisible(rules.isEmpty());
    m_ruleList->setVisible(!rules.isEmpty());
}
