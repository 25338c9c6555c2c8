#include "CloudSyncMachine.h"
#include "TaskRunner.h"
#include "UiFixture.h"
#include "UI/Controls/PillButton.h"
#include "UI/Controls/PillField.h"
#include "UI/Settings/DictionaryTab.h"
#include "UI/Controls/Switch.h"

#include <QGraphicsOpacityEffect>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The tab is declared after the fixture that owns its vocabulary and texts, so it is destroyed
// before them.
class DictionaryTabTest : public ::testing::Test
{
protected:
    void SetUp() override { build(); }

    void build()
    {
        tab = std::make_unique<DictionaryTab>(*f.vocabulary, *f.l10n);
        tab->resize(480, 800);
        tab->show();
        // The tests ask isVisible() and set the focus, which both depend on the window really
        // being shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    }

    // Sends real key events, so the handlers for user edits run, which setText() alone does not
    // guarantee. keyClicks() adds to what is there, hence the clear() first.
    void typeTerm(const QString &text)
    {
        tab->termInput()->clear();
        QTest::keyClicks(tab->termInput(), text);
    }

    qreal opacity(int rule) const
    {
        // Relies on the row carrying an opacity effect; the cast does not check for it.
        return static_cast<QGraphicsOpacityEffect *>(tab->ruleRows().at(rule).row->graphicsEffect())->opacity();
    }

    // Reads the fields rather than the vocabulary, so comparing the two shows whether the rows
    // have kept up.
    QStringList termsShown() const
    {
        QStringList shown;
        for (const auto &row : tab->termRows())
            shown << row.field->text();
        return shown;
    }

    UiFixture f;
    std::unique_ptr<DictionaryTab> tab;
};

} // namespace

TEST_F(DictionaryTabTest, AddingTermsTrimsRefusesDuplicatesAndAppends)
{
    EXPECT_TRUE(tab->termsEmptyNote()->isVisible());

    typeTerm(QStringLiteral("  Velloq  "));
    QTest::keyClick(tab->termInput(), Qt::Key_Return);
    EXPECT_EQ(f.vocabulary->terms(), QStringList{QStringLiteral("Velloq")});
    EXPECT_EQ(tab->termInput()->text(), QString());
    EXPECT_FALSE(tab->termsEmptyNote()->isVisible());

    // Blank input adds nothing and keeps what was typed.
    tab->termInput()->setText(QStringLiteral(" \n\t "));
    tab->addTerm();
    EXPECT_EQ(f.vocabulary->terms().size(), 1);
    EXPECT_EQ(tab->termInput()->text(), QStringLiteral(" \n\t "));

    // The same word again: the note names it (as plain text), the field and the list stay.
    typeTerm(QStringLiteral("Velloq"));
    // The button is the second way to add a term, after Return above; both have to lead to the
    // same checks.
    QTest::mouseClick(tab->addTermButton(), Qt::LeftButton);
    EXPECT_EQ(tab->duplicateNote(), L10n::format(f.l10n->string(QStringLiteral("dic.termDuplicate")), QStringLiteral("Velloq")));
    EXPECT_EQ(tab->termInput()->text(), QStringLiteral("Velloq"));
    EXPECT_EQ(f.vocabulary->terms().size(), 1);
    // One more character removes the note; lower case is another term.
    QTest::keyClick(tab->termInput(), Qt::Key_Backspace);
    // Backspace leaves "Vello", which is not in the list, so the note no longer applies.
    EXPECT_EQ(tab->duplicateNote(), std::nullopt);
    typeTerm(QStringLiteral("velloq"));
    tab->addTerm();
    EXPECT_EQ(f.vocabulary->terms(), (QStringList{QStringLiteral("Velloq"), QStringLiteral("velloq")}));

    // A decomposed spelling of a term in the list is the same term; markup is shown as typed.
    f.vocabulary->setTerms({QStringLiteral("caf\u00e9")});
    // An e followed by a combining accent differs from the single character é in its code units,
    // so a plain string comparison would let it in as a second term.
    tab->termInput()->setText(QStringLiteral("cafe\u0301"));
    tab->addTerm();
    EXPECT_EQ(f.vocabulary->terms().size(), 1);
    EXPECT_TRUE(tab->duplicateNote().has_value());
    typeTerm(QStringLiteral("<b>bold</b>"));
    tab->addTerm();
    typeTerm(QStringLiteral("<b>bold</b>"));
    tab->addTerm();
    // The first entry is accepted and the second refused, which is what puts the markup into the
    // note.
    EXPECT_TRUE(tab->duplicateNote()->contains(QStringLiteral("<b>bold</b>")));
}

TEST_F(DictionaryTabTest, TermRowsEditInPlaceAndRemove)
{
    f.vocabulary->setTerms({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    ASSERT_EQ(tab->termRows().size(), 3);
    EXPECT_FALSE(tab->termRows()[0].divider->isVisible());
    EXPECT_TRUE(tab->termRows()[1].divider->isVisible());

    // Each keystroke is stored as typed: no trimming, no duplicate test, an emptied term stays.
    QLineEdit *second = tab->termRows()[1].field;
    second->setFocus();
    // With everything selected, the first key replaces "two" and the rest are appended, giving "
    // one" with its leading space.
    second->selectAll();
    QTest::keyClicks(second, QStringLiteral(" one"));
    EXPECT_EQ(f.vocabulary->terms().at(1), QStringLiteral(" one"));
    EXPECT_EQ(second->cursorPosition(), 4); // the field being typed in is left alone
    QTest::keyClick(second, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(second, Qt::Key_Backspace);
    // The same field pointer is used throughout, so this also needs the row to survive each
    // keystroke without being rebuilt.
    EXPECT_EQ(f.vocabulary->terms(), (QStringList{QStringLiteral("one"), QString(), QStringLiteral("three")}));
    EXPECT_EQ(f.defaults->stringListValue(QStringLiteral("sharedDictionaryTerms")), f.vocabulary->terms());

    QTest::mouseClick(tab->termRows()[0].trash, Qt::LeftButton);
    // The emptied term has moved up to the first row, so that row has to lose its divider as well.
    EXPECT_EQ(f.vocabulary->terms(), (QStringList{QString(), QStringLiteral("three")}));
    EXPECT_EQ(termsShown(), f.vocabulary->terms());
    EXPECT_FALSE(tab->termRows()[0].divider->isVisible());

    // A pull that replaces the list shows at once.
    f.vocabulary->setTerms({QStringLiteral("pulled")});
    EXPECT_EQ(termsShown(), QStringList{QStringLiteral("pulled")});
}

TEST_F(DictionaryTabTest, RulesAddSwitchEditAndRemove)
{
    EXPECT_TRUE(tab->rulesEmptyNote()->isVisible());
    tab->phraseInput()->setText(QStringLiteral(" omw "));
    tab->expansionInput()->setText(QStringLiteral("  "));
    QTest::keyClick(tab->expansionInput(), Qt::Key_Return);
    // A phrase without an expansion is refused, and both inputs keep their spaces so that the user
    // can go on typing.
    EXPECT_TRUE(f.vocabulary->replacements().isEmpty());
    EXPECT_EQ(tab->phraseInput()->text(), QStringLiteral(" omw "));
    EXPECT_EQ(tab->expansionInput()->text(), QStringLiteral("  "));
    // Return in the phrase field does nothing.
    tab->expansionInput()->setText(QStringLiteral("on my way"));
    // Both inputs are now filled, so the only reason for nothing to be added is the field in which
    // Return was pressed.
    QTest::keyClick(tab->phraseInput(), Qt::Key_Return);
    EXPECT_TRUE(f.vocabulary->replacements().isEmpty());

    QTest::keyClick(tab->expansionInput(), Qt::Key_Return);
    ASSERT_EQ(f.vocabulary->replacements().size(), 1);
    const Replacement first = f.vocabulary->replacements().first();
    // The phrase was typed as " omw ", so the outer spaces are trimmed on adding, as they are for
    // terms.
    EXPECT_EQ(first.phrase, QStringLiteral("omw"));
    EXPECT_EQ(first.expansion, QStringLiteral("on my way"));
    EXPECT_TRUE(first.isEnabled);
    EXPECT_EQ(tab->phraseInput()->text(), QString());
    EXPECT_EQ(tab->expansionInput()->text(), QString());

    // The same phrase twice is allowed; the second row is the first with a divider.
    tab->phraseInput()->setText(QStringLiteral("omw"));
    tab->expansionInput()->setText(QStringLiteral("on my way!"));
    // Adding by button this time. With equal phrases, a row can't be matched to its rule by phrase
    // alone.
    QTest::mouseClick(tab->addRuleButton(), Qt::LeftButton);
    ASSERT_EQ(tab->ruleRows().size(), 2);
    EXPECT_FALSE(tab->ruleRows()[0].divider->isVisible());
    EXPECT_TRUE(tab->ruleRows()[1].divider->isVisible());

    // Switching a rule off keeps it, at half opacity.
    QTest::mouseClick(tab->ruleRows()[0].enabled, Qt::LeftButton);
    EXPECT_FALSE(f.vocabulary->replacements()[0].isEnabled);
    EXPECT_DOUBLE_EQ(opacity(0), 0.5);
    EXPECT_DOUBLE_EQ(opacity(1), 1.0);

    QLineEdit *expansion = tab->ruleRows()[1].expansion;
    QTest::keyClicks(expansion, QStringLiteral("!"));
    EXPECT_EQ(f.vocabulary->replacements()[1].expansion, QStringLiteral("on my way!!"));
    // The field must be the same object after the edit; a rebuilt row would take the cursor and
    // focus away in the middle of typing.
    EXPECT_EQ(tab->ruleRows()[1].expansion, expansion);

    QTest::mouseClick(tab->ruleRows()[0].trash, Qt::LeftButton);
    ASSERT_EQ(f.vocabulary->replacements().size(), 1);
    // The rule with two exclamation marks was second, so this proves that the first was removed
    // and not merely one with the same phrase.
    EXPECT_EQ(f.vocabulary->replacements()[0].expansion, QStringLiteral("on my way!!"));
    EXPECT_FALSE(tab->ruleRows()[0].divider->isVisible());
    EXPECT_EQ(tab->ruleRows()[0].expansion, expansion); // the rule kept its row
}

TEST_F(DictionaryTabTest, TypingSurvivesALanguageChangeAndAnotherListChanging)
{
    tab->phraseInput()->setFocus();
    QTest::keyClicks(tab->phraseInput(), QStringLiteral("half-typ"));
    f.l10n->apply(QStringLiteral("ja"));
    f.vocabulary->setTerms({QStringLiteral("elsewhere")});
    EXPECT_TRUE(tab->phraseInput()->hasFocus());
    EXPECT_EQ(tab->phraseInput()->text(), QStringLiteral("half-typ"));
    // The expected text is looked up for Japanese directly, so the check does not depend on which
    // language the fixture is in.
    EXPECT_EQ(tab->phraseInput()->placeholderText(), L10n::string(AppLanguage::ja, QStringLiteral("dic.phrasePlaceholder")));
    EXPECT_EQ(tab->addRuleButton()->text(), L10n::string(AppLanguage::ja, QStringLiteral("common.add")));
}

TEST_F(DictionaryTabTest, EveryDeleteButtonNamesTheRowItTakesAwayInTheInterfaceLanguage)
{
    f.vocabulary->setTerms({QStringLiteral("Velloq"), QStringLiteral("Zürich")});
    tab->phraseInput()->setText(QStringLiteral("omw"));
    tab->expansionInput()->setText(QStringLiteral("on my way"));
    QTest::mouseClick(tab->addRuleButton(), Qt::LeftButton);
    // Lists the names in screen order, terms before rules; a rule is named by its phrase, not its
    // expansion.
    const auto names = [this] {
        QStringList shown;
        for (const auto &row : tab->termRows())
            shown << row.trash->accessibleName();
        for (const auto &row : tab->ruleRows())
            shown << row.trash->accessibleName();
        return shown;
    };
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Remove “Velloq”"), QStringLiteral("Remove “Zürich”"),
                                    QStringLiteral("Remove “omw”")}));

    // An edit, a removal and a new language each name the buttons anew.
    QTest::keyClicks(tab->termRows()[1].field, QStringLiteral("!"));
    // The edit has made the second term "Zürich!", and removing the first moves it to the top, so
    // one comparison covers all three changes.
    QTest::mouseClick(tab->termRows()[0].trash, Qt::LeftButton);
    f.l10n->apply(QStringLiteral("de"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("„Zürich!“ entfernen"), QStringLiteral("„omw“ entfernen")}));
}

TEST(DictionaryTabSync, EditsReachTheServiceAfterThePushDelay)
{
    VirtualClock clock;
    FakeLoginItem loginItem;
    CloudStandin standin;
    ASSERT_NE(standin.start(), 0);
    CloudSyncMachine machine(standin, loginItem);
    const QString email = QStringLiteral("sam@example.com");
    machine.storeToken(standin.issueToken(email), email);
    machine.rebuild();
    machine.start();
    // Lets the first exchange with the service finish, so that the edits below start from a
    // settled state.
    settleCloud(standin, {machine.vocabulary.get()});

    UserDefaults languageDefaults{QString()};
    L10n l10n(languageDefaults);
    DictionaryTab tab(*machine.vocabulary, l10n);
    tab.show();
    tab.termInput()->setText(QStringLiteral("Velloq"));
    tab.addTerm();
    tab.phraseInput()->setText(QStringLiteral("btw"));
    tab.expansionInput()->setText(QStringLiteral("by the way"));
    tab.addReplacement();
    // Moves the virtual clock past the push delay; the request itself then still has to travel,
    // which the next line waits for.
    clock.advance(2100);
    settleCloud(standin, {machine.vocabulary.get()});

    QList<CloudStandin::Recorded> puts;
    for (const auto &r : standin.requestsTo(QStringLiteral("/api/sync/shared")))
        if (r.method == "PUT")
            puts << r;
    // There may be more than one push, so the last is the one that has to hold both edits.
    ASSERT_FALSE(puts.isEmpty());
    // The blob is JSON text inside a JSON string, so it is unpacked once and then searched. The
    // searches expect the compact form, without spaces after the colons.
    const QString blob = QJsonDocument::fromJson(puts.last().body).object().value(QStringLiteral("blob")).toString();
    EXPECT_TRUE(blob.contains(QStringLiteral(R"("terms":["Velloq"])"))) << blob.toStdString();
    EXPECT_TRUE(blob.contains(QStringLiteral(R"("phrase":"btw")"))) << blob.toStdString();
}
