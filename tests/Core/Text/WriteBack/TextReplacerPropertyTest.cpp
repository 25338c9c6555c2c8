// Random runs, candidates, field behaviours and user keys: whatever the field does, it ends with the candidate
// in place of the run or with the run untouched, and no character the user typed is lost or doubled.
#include "Core/Text/WriteBack/TextReplacer.h"
#include "Support/DebugLog.h"
#include "Support/Graphemes.h"
#include "Support/UserDefaults.h"

#include "ClockDriver.h"
#include "FakeDesktop.h"
#include "FakeEventTap.h"
#include "FakeKeyboard.h"
#include "FakePasteboard.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace {

using Range = Accessibility::Range;
using TextReplacer::Method;

// What the user types meanwhile; no alphabet below holds it.
constexpr char16_t userKey = u'§';

QStringList letters(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *item : list)
        out.append(QString::fromUtf8(item));
    return out;
}

const QList<QStringList> alphabets{
    letters({"a", "b", "e", "h", "t", "s", " ", "x", "o"}),
    letters({"é", "è", "ü", "e\u0301", "n\u0303", "a", " ", "ç"}),
    letters({"п", "р", "и", "в", "е", "т", " ", "ж"}),
    letters({"日", "本", "語", "漢", "字", "か", "な", "。"}),
    letters({"😀", "👍🏽", "👨‍👩‍👧", "🇫🇷", "a", " ", "❤️"}),
};

enum class Behaviour { normal, refuses, refusedButLands, late, movesSelection, ignoresWrites, unreadableCaret, reverts };
const QList<std::pair<Behaviour, const char *>> behaviours{
    {Behaviour::normal, "normal"},
    {Behaviour::refuses, "refuses the write"},
    {Behaviour::refusedButLands, "answers failure but the write lands"},
    {Behaviour::late, "shows the write late"},
    {Behaviour::movesSelection, "moves the selection"},
    {Behaviour::ignoresWrites, "ignores writes and keys"},
    {Behaviour::unreadableCaret, "has no readable caret"},
    {Behaviour::reverts, "puts the old text back afterwards"},
};

class Case
{
public:
    explicit Case(std::mt19937 &rng) : m_rng(rng) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(int percent) { return pick(100) < percent; }

    QString text(const QStringList &alphabet, int minimum, int maximum)
    {
        QString out;
        const int n = minimum + pick(maximum - minimum + 1);
        for (int i = 0; i < n; ++i)
            out += alphabet[pick(int(alphabet.size()))];
        return out;
    }

    // A candidate near the run (a few characters changed) or unrelated to it.
    QString candidate(const QStringList &alphabet, const QString &run)
    {
        if (chance(30))
            return text(alphabet, 1, 10);
        QStringList clusters;
        const QList<qsizetype> bounds = Graphemes::boundaries(run);
        for (qsizetype i = 1; i < bounds.size(); ++i)
            clusters.append(run.mid(bounds[i - 1], bounds[i] - bounds[i - 1]));
        const int edits = 1 + pick(3);
        for (int e = 0; e < edits; ++e) {
            const int at = pick(int(clusters.size()) + 1);
            switch (pick(3)) {
            case 0:
                clusters.insert(at, alphabet[pick(int(alphabet.size()))]);
                break;
            case 1:
                if (at < clusters.size() && clusters.size() > 1)
                    clusters.removeAt(at);
                break;
            default:
                if (at < clusters.size())
                    clusters[at] = alphabet[pick(int(alphabet.size()))];
            }
        }
        const QString joined = clusters.join(QString());
        return joined.isEmpty() ? alphabet.first() : joined;
    }

private:
    std::mt19937 &m_rng;
};

TEST(TextReplacerProperty, TheFieldEndsWithTheCandidateOrTheRunAndKeepsWhatTheUserTyped)
{
    const unsigned seed = qEnvironmentVariableIsSet("VELLOQ_PROPERTY_SEED")
        ? unsigned(qEnvironmentVariableIntValue("VELLOQ_PROPERTY_SEED"))
        : 20261219u;
    const int cases = 3000;
    std::mt19937 rng(seed);

    ClockDriver driver;
    FakeDesktop desktop;
    FakeEventTap tap;
    FakeKeyboard keyboard{tap, desktop};
    FakePasteboard board;
    FakeDesktop::NodePtr field = desktop.focusField(QString());
    UserDefaults defaults{QString()};

    int checked = 0;
    int halfDone = 0;
    for (int n = 0; n < cases; ++n) {
        Case c(rng);
        const QStringList &alphabet = alphabets[c.pick(int(alphabets.size()))];
        const QString prefix = c.text(alphabet, 0, 6);
        const QString run = c.text(alphabet, 1, 10);
        const QString suffix = c.text(alphabet, 0, 5);
        const QString with = c.candidate(alphabet, run);
        const QList<qsizetype> bounds = Graphemes::boundaries(run);
        const auto [behaviour, behaviourName] = behaviours[c.pick(int(behaviours.size()))];
        // Without a caret to read, keys land at the end of the text: the run ends there.
        const int afterClusters =
            suffix.isEmpty() || behaviour == Behaviour::unreadableCaret ? 0 : c.pick(qMin(3, int(bounds.size()) - 1));
        const qsizetype after = run.size() - bounds[bounds.size() - 1 - afterClusters];
        const bool blind = c.chance(10);
        const bool preferKeyboard = c.chance(30);
        const bool modelSafe = c.chance(30);
        const bool retypeOnly = c.chance(10);
        const bool noUnicode = c.chance(10); // typing impossible: the paste fallback
        const int userKeyAt = c.chance(40) ? c.pick(8) : -1;

        SCOPED_TRACE(testing::Message() << "seed " << seed << " (VELLOQ_PROPERTY_SEED), case " << n << ": \""
                                        << (prefix + run + suffix).toStdString() << "\" run \"" << run.toStdString()
                                        << "\" after " << after << " → \"" << with.toStdString() << "\", field "
                                        << behaviourName << (blind ? ", blind" : "") << (preferKeyboard ? ", keyboard" : "")
                                        << (modelSafe ? ", model-safe" : "") << (retypeOnly ? ", retype" : "")
                                        << (noUnicode ? ", no unicode" : "") << ", user key at read " << userKeyAt);

        int userKeys = 0;
        bool edited = false;
        {
            QMutexLocker lock(&desktop.mutex());
            const auto parent = field->parent;
            *field = FakeDesktop::Node{};
            field->parent = parent;
            field->value = prefix + run + suffix;
            field->selection = Range{prefix.size() + run.size() - after, 0};
            field->rejectsWrites = behaviour == Behaviour::refuses;
            field->refusedWriteLands = behaviour == Behaviour::refusedButLands;
            field->writeDelayReads = behaviour == Behaviour::late ? 1 + c.pick(3) : 0;
            field->selectionShift = behaviour == Behaviour::movesSelection ? (c.chance(50) ? 1 : -1) : 0;
            field->ignoresWrites = behaviour == Behaviour::ignoresWrites;
            if (behaviour == Behaviour::unreadableCaret) {
                field->selection.reset();
                field->value = prefix + run; // keys then land at the end, where the caret is
            }
        }
        const QString before = *field->value;
        const QString untouched = before.normalized(QString::NormalizationForm_C);
        const QString replaced = (behaviour == Behaviour::unreadableCaret ? prefix + with : prefix + with + suffix)
                                     .normalized(QString::NormalizationForm_C);
        int reads = 0;
        QString beforeEdit = before; // what the field held before the program changed it, user keys included
        // The user types at the caret while the field is being read, before anything was changed.
        desktop.onTextRead = [&](FakeDesktop::Node &node) {
            // (Not while a late write is pending: the fake applies it over the text it was made from.)
            if (edited || node.pendingValue || node.value != before || reads++ != userKeyAt || !node.value)
                return;
            const qsizetype at = node.selection ? node.selection->location + node.selection->length : node.value->size();
            node.value->insert(at, userKey);
            node.selection = Range{at + 1, 0};
            beforeEdit = *node.value;
            ++userKeys;
        };
        tap.clearPosted();
        tap.onPost = [&](const EventTap::PostedKey &key) {
            edited = true;
            keyboard.apply(key);
        };
        tap.refuses = [noUnicode](const EventTap::PostedKey &key) { return noUnicode && !key.text.isEmpty(); };

        // What earlier cases taught the replacer is forgotten: each case says how the application behaves.
        const QString app = QStringLiteral("org.example.prop");
        defaults.setStringList(TextReplacer::selectionUnsafeList, modelSafe ? QStringList{app} : QStringList());
        defaults.remove(TextReplacer::keyboardOnlyList);
        const TextReplacer::Request request{.original = run,
                                            .with = with,
                                            .after = after,
                                            .bundleID = app,
                                            .preferKeyboard = preferKeyboard,
                                            .blind = blind,
                                            .retypeOnly = retypeOnly,
                                            .defaults = &defaults};
        const TextReplacer::Outcome outcome = driver.run(TextReplacer::replace(request));
        int jumps = 0; // outlives the block: the hook runs in settle()
        if (behaviour == Behaviour::reverts) {
            driver.beforeJump = [&] {
                if (++jumps == 2) {
                    QMutexLocker lock(&desktop.mutex());
                    field->value = beforeEdit;
                }
            };
        }
        driver.settle();
        driver.beforeJump = nullptr;
        desktop.onTextRead = nullptr;

        // Canonically equal texts count as equal: the edit list does not retype "é" over "e\u0301".
        QString shown = field->value.value_or(QString()).normalized(QString::NormalizationForm_C);
        const int kept = int(shown.count(userKey));
        shown.remove(userKey);
        ASSERT_EQ(kept, userKeys) << "the user's keys were lost or doubled: \"" << field->value->toStdString() << "\"";
        const bool success = outcome.method == Method::accessibility || outcome.method == Method::keyboard;
        if (!(success || outcome.keysPosted)) {
            ASSERT_EQ(shown, untouched) << "a failure that sent nothing changed the text";
        }
        // A segmented edit that the field stops halfway (it takes one selection and not the next) stays half
        // done, and says so: the only way the field may end with neither text.
        if (success || !outcome.keysPosted) {
            ASSERT_TRUE(shown == replaced || shown == untouched)
                << "the field holds \"" << field->value->toStdString() << "\", outcome "
                << TextReplacer::methodName(outcome.method).toStdString();
        } else if (shown != replaced && shown != untouched) {
            ++halfDone;
        }
        if (success && behaviour != Behaviour::ignoresWrites && behaviour != Behaviour::reverts && userKeys == 0) {
            ASSERT_EQ(shown, replaced) << "reported " << TextReplacer::methodName(outcome.method).toStdString()
                                       << " but the run is still there";
        }
        ++checked;
    }
    // Most cases end one way or the other; print the rest for the record.
    std::printf("%d cases, %d left half done by a field that refused a later selection\n", checked, halfDone);
    EXPECT_LT(halfDone, checked / 20);
    // Thousands of cases fill the log past what later tests of this process can watch.
    QFile::remove(QDir(DebugLog::directory()).filePath(QStringLiteral("tester.log")));
    QFile::remove(QDir(DebugLog::directory()).filePath(QStringLiteral("tester.log.1")));
}

} // namespace
