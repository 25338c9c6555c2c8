#include "ConversionFixture.h"

#include <QThreadPool>

namespace {

using ApplyingTest = ConversionFixture;

Replacement rule(const char *phrase, const char *expansion)
{
    Replacement r;
    r.phrase = QString::fromUtf8(phrase);
    r.expansion = QString::fromUtf8(expansion);
    return r;
}

TEST_F(ApplyingTest, TheVocabularyRewritesCandidatesAndDropsWhatItEmptiesOrRepeats)
{
    make();
    struct Case
    {
        const char *name;
        QList<Replacement> rules;
        QStringList terms;
        QStringList candidates;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing to apply keeps even repeats", {}, {}, {"a b", "a b", ""}, {"a b", "a b", ""}},
        {"a rule and a term", {rule("btw", "by the way")}, {"GitHub"}, {"btw github", "see github"},
         {"by the way GitHub", "see GitHub"}},
        {"results equal after the rules collapse", {rule("teh", "the")}, {}, {"teh cat", "the cat", "a cat"},
         {"the cat", "a cat"}},
        {"a rule that empties a candidate drops it", {rule("x", "")}, {}, {"x", "y"}, {"y"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vocabulary->setReplacements(c.rules);
        vocabulary->setTerms(c.terms);
        EXPECT_EQ(controller->applyVocabulary(c.candidates), c.expected);
    }
}

TEST_F(ApplyingTest, RulesDecideWhatIsWrittenAndARuleThatUndoesTheFixChangesNothing)
{
    const auto node = field(QStringLiteral("helo "));
    vocabulary->setReplacements({rule("hello", "helo")});
    answer({"hello"});
    press();
    EXPECT_EQ(valueOf(node), QStringLiteral("helo "));
    EXPECT_EQ(hud.shown.last().text, text("toast.nothingToFix"));
    const auto result = events("convert.result").value(0).properties;
    EXPECT_EQ(result.value("reason").toString(), "nothingToFix");
    EXPECT_EQ(result.value("candidates").toInt(), 1);
}

// While an input method composes, only the accessibility write may touch the field: keys would land inside the
// composition.
TEST(Applying, ComposingTextIsNeverEditedWithKeys)
{
    struct Case
    {
        const char *name;
        bool keyboardOnly;   // the application was learnt as needing keys
        bool refusesWrites;  // the accessibility write is refused
        const char *expectedText;
        const char *toast;   // nullptr: no message
        const char *log;
    };
    const Case cases[] = {
        {"keyboard-only application", true, false, "helo ", "toast.imeComposing",
         "apply: IME composing + keystroke path — declined (blind=false keyboard=true app=org.example.editor)"},
        {"write refused", false, true, "helo ", "toast.imeComposing",
         "apply: IME composing + keystroke path — declined (blind=false keyboard=false app=org.example.editor)"},
        {"write accepted", false, false, "hello ", nullptr, "converted 5 → 6 chars via accessibility"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConversionRig t;
        if (c.keyboardOnly)
            t.defaults.setStringList(QStringLiteral("keyboardOnlyBundleIDs"), {ConversionRig::editor});
        t.make();
        const auto node = t.field(QStringLiteral("helo "));
        {
            QMutexLocker lock(&t.desktop.mutex());
            node->markedRange = FakeDesktop::Range{0, 4};
            node->rejectsWrites = c.refusesWrites;
            node->selectedTextSettable = !c.refusesWrites;
        }
        t.answer({"hello"});
        LogWatch log;
        t.press();
        EXPECT_EQ(t.valueOf(node), QString::fromUtf8(c.expectedText));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.log))) << log.text().toStdString();
        EXPECT_TRUE(t.tap.posted().isEmpty()) << "no key was sent";
        EXPECT_EQ(t.lastRequest().value("client").toObject().value("composing").toBool(), true);
        if (c.toast) {
            EXPECT_EQ(t.hud.shown.last().text, ConversionRig::text(c.toast));
            EXPECT_FALSE(t.controller->last());
        } else {
            EXPECT_TRUE(t.controller->last());
            // The watch the write started runs to its end before the rig and its clock go.
            for (int i = 0; i < 20 && !log.contains("composing-watch"); ++i) {
                t.clock.advance(1000);
                t.waitUntilSettled([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
            }
            EXPECT_TRUE(log.contains("composing-watch: the AX edit held (seen=true, app=org.example.editor)"))
                << log.text().toStdString();
        }
    }
}

// Neither a missing application identifier nor the model-safe selection sends a writable field to the keys.
TEST(Applying, AWritableFieldIsWrittenThroughAccessibility)
{
    struct Case
    {
        const char *name;
        const char *app;
        bool selectionUnsafe; // the application was learnt as reverting selection edits
    };
    const Case cases[] = {
        {"application without an identifier", "", false},
        {"model-safe selection, keys not preferred", "org.example.editor", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConversionRig t;
        if (c.selectionUnsafe)
            t.defaults.setStringList(QStringLiteral("axSelectionUnsafeBundleIDs"), {QString::fromUtf8(c.app)});
        t.make();
        const auto node = t.field(QStringLiteral("helo "), QString::fromUtf8(c.app));
        t.answer({"hello"});
        LogWatch log;
        t.press();
        EXPECT_EQ(t.valueOf(node), QStringLiteral("hello "));
        EXPECT_TRUE(log.contains(QStringLiteral("converted 5 → 6 chars via accessibility"))) << log.text().toStdString();
        EXPECT_TRUE(t.tap.posted().isEmpty()) << "no key was sent";
    }
}

TEST_F(ApplyingTest, ATargetThatChangedBeforeTheWriteIsLeftAloneAndEndsTheCycle)
{
    const auto node = field(QStringLiteral("helo "));
    answer({"hello"});
    // The application changed the text on its own (no key the tracker saw) while the service worked.
    duringRequest = [&] {
        QMutexLocker lock(&desktop.mutex());
        node->value = QStringLiteral("help ");
    };
    LogWatch log;
    press();
    EXPECT_EQ(valueOf(node), QStringLiteral("help "));
    EXPECT_TRUE(log.contains("replace: aborted — target no longer matches, text left untouched"));
    EXPECT_EQ(hud.shown.last().text, text("toast.failed"));
    // Shown over the caret the press read, as the capsule before it.
    EXPECT_EQ(hud.shown.last().source, QStringLiteral("range"));
    EXPECT_FALSE(controller->last());
    // The service's answer was fine, so the result event says so; the replacement's failure is its own line.
    EXPECT_EQ(events("convert.result").value(0).properties.value("reason").toString(), "ok");
}

TEST_F(ApplyingTest, ALongReplacementLeavesItsLastCharactersInTheTypingBuffer)
{
    // A run long enough that a 700-character fix of it is still a correction.
    field(QString(170, QLatin1Char('a')) + QLatin1Char(' '));
    const QString longText = QString(650, QLatin1Char('a')) + QStringLiteral("bcdefghijklmnopqrstuvwxy") +
                             QString(26, QLatin1Char('z'));
    answer({longText});
    press();
    EXPECT_EQ(tracker->bufferText(), (longText + QLatin1Char(' ')).right(600));
}

} // namespace
