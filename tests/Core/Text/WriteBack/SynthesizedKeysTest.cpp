/*
 * Drives TextReplacer's key-posting functions against a scripted event tap and a fake focused
 * field, with no real input. A posted key is recorded by the tap and applied to the field by the
 * fake keyboard, so a test can check both the events sent and the text or selection they leave.
 * The tap's record keeps growing through a test, which is why checks for an empty record come
 * before the first successful post. Each test gets a fresh fixture, but within a test the caret
 * and text carry over from one step to the next.
 */
#include "Core/Text/WriteBack/TextReplacer.h"

#include "FakeDesktop.h"
#include "FakeEventTap.h"
#include "FakeKeyboard.h"
#include "LogWatch.h"

#include <gtest/gtest.h>

namespace {

using Range = Accessibility::Range;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class SynthesizedKeys : public ::testing::Test
{
protected:
    // Declaration order matters: members are built top to bottom, and the keyboard takes
    // references to the tap and the desktop, while the field comes from the desktop.
    FakeDesktop desktop;
    FakeEventTap tap;
    FakeKeyboard keyboard{tap, desktop};
    FakeDesktop::NodePtr field = desktop.focusField(u("teh cat"));
    LogWatch log;
};

TEST_F(SynthesizedKeys, CountedPressesAreTaggedAndGoOutWithoutAPause)
{
    ASSERT_TRUE(TextReplacer::postArrows(TextReplacer::leftArrowKey, 4));
    // The caret starts at the end of the 7-unit text, so four presses to the left bring it to 3,
    // just after "teh".
    EXPECT_EQ(field->selection, (Range{3, 0}));
    const auto posted = tap.posted();
    // A press is a key-down followed by a key-up: 4 presses make 8 events, with the downs at even
    // indexes.
    ASSERT_EQ(posted.size(), 8);
    for (int i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(posted[i].keyCode, 123);
        EXPECT_EQ(posted[i].down, i % 2 == 0);
        EXPECT_EQ(posted[i].flags, 0u);
        EXPECT_EQ(posted[i].sourceUserData, TextReplacer::syntheticEventTag);
    }
    EXPECT_EQ(tap.pausedMs(), 0) << "keys go out at the pace of a burst";

    // From here each step relies on the caret left by the one before: three backspaces from 3
    // empty the run, typing "the" returns the caret to 3, and the forward delete takes the space
    // after it.
    ASSERT_TRUE(TextReplacer::postBackspaces(3));
    EXPECT_EQ(field->value, u(" cat"));
    ASSERT_TRUE(TextReplacer::typeUnicode(u("the")));
    EXPECT_EQ(field->value, u("the cat"));
    ASSERT_TRUE(TextReplacer::postForwardDeletes(1));
    EXPECT_EQ(field->value, u("thecat"));
    EXPECT_EQ(tap.posted().last().keyCode, 117);

    ASSERT_TRUE(TextReplacer::postShiftLefts(2));
    // Two steps left from 3 select units 1 and 2, so the range starts at 1 with length 2.
    EXPECT_EQ(field->selection, (Range{1, 2}));
    EXPECT_EQ(tap.posted().last().flags, quint64(EventTap::shiftFlag));
}

TEST_F(SynthesizedKeys, ZeroAndFailedPresses)
{
    // Zero presses count as success, not as a failure to post.
    EXPECT_TRUE(TextReplacer::postBackspaces(0));
    EXPECT_TRUE(tap.posted().isEmpty());
    tap.canPostEvents = false;
    EXPECT_FALSE(TextReplacer::postBackspaces(2));
    EXPECT_FALSE(TextReplacer::typeUnicode(u("abc")));
    EXPECT_TRUE(log.contains(QStringLiteral("insert: could not create a key event for a 3-unit chunk")));
    EXPECT_TRUE(tap.posted().isEmpty());
    EXPECT_EQ(field->value, u("teh cat"));
}

// A backend that can post in general but refuses what it cannot make: a character its layout cannot reach,
// a key it has no key code for. Everything else goes on to the scripted tap.
class RefusingTap final : public EventTap
{
public:
    // Takes over as the shared tap while it lives. The inner tap must outlive it, because the
    // destructor makes that one shared again.
    RefusingTap(FakeEventTap &inner, QChar refusedCharacter, qint64 refusedKey)
        : m_inner(inner), m_character(refusedCharacter), m_key(refusedKey)
    {
        EventTap::setShared(this);
    }
    ~RefusingTap() override { EventTap::setShared(&m_inner); }
    bool canPost() const override { return true; }
    bool post(const PostedKey &key) override
    {
        // The key code is compared only for events without text, so typed text is never refused
        // because of the code it carries.
        if (key.text.contains(m_character) || (key.text.isEmpty() && key.keyCode == m_key))
            return false;
        return m_inner.post(key);
    }
    void pace(int milliseconds) override { m_inner.pace(milliseconds); }

private:
    FakeEventTap &m_inner;
    QChar m_character;
    qint64 m_key;
};

TEST_F(SynthesizedKeys, RefusedPostsReportFailure)
{
    RefusingTap refusing(tap, QChar(0x2603), TextReplacer::forwardDeleteKey);
    EXPECT_FALSE(TextReplacer::postForwardDeletes(2));
    EXPECT_TRUE(tap.posted().isEmpty());
    EXPECT_EQ(field->value, u("teh cat"));

    // Forty clusters: the first chunk is typed, the second holds a character that cannot be typed.
    QString text = QString(20, u'a') + QString(19, u'b') + QChar(0x2603);
    field->selection = Range{7, 0};
    EXPECT_FALSE(TextReplacer::typeUnicode(text));
    // The refused chunk is 19 b's plus the snowman, 20 units. It fails as a whole, so none of the
    // b's reach the field.
    EXPECT_TRUE(log.contains(QStringLiteral("insert: could not create a key event for a 20-unit chunk")));
    EXPECT_EQ(field->value, u("teh cat") + QString(20, u'a'));

    // Only the forward delete key is refused, so a backspace still passes and takes the last of
    // the 20 a's.
    EXPECT_TRUE(TextReplacer::postBackspaces(1));
    EXPECT_EQ(field->value, u("teh cat") + QString(19, u'a'));
}

TEST_F(SynthesizedKeys, UnicodeTravelsInChunksOfWholeClusters)
{
    EXPECT_TRUE(TextReplacer::typeUnicode(QString()));
    EXPECT_TRUE(log.contains(QStringLiteral("insert: sending 0 unicode key event(s)")));
    EXPECT_TRUE(tap.posted().isEmpty());

    QString text;
    for (int i = 0; i < 45; ++i)
        text += QChar(u'a' + i % 26);
    const QStringList chunks = TextReplacer::graphemeChunks(text, 20);
    // 45 units split as 20, 20 and 5.
    EXPECT_EQ(chunks, (QStringList{text.left(20), text.mid(20, 20), text.mid(40)}));

    // Twenty family emoji: one chunk, far more than twenty units, never cut.
    QString family;
    for (int i = 0; i < 20; ++i)
        family += u("👨‍👩‍👧");
    // The limit counts clusters, not units. Each family is three surrogate pairs and two joiners,
    // 8 units, so the first chunk holds 160 units; the accented letter is the 21st cluster and
    // starts the second chunk.
    const QStringList familyChunks = TextReplacer::graphemeChunks(family + u("é"), 20);
    ASSERT_EQ(familyChunks.size(), 2);
    EXPECT_EQ(familyChunks[0], family);
    EXPECT_GT(familyChunks[0].size(), 20);

    field->selection = Range{7, 0};
    ASSERT_TRUE(TextReplacer::typeUnicode(text));
    // Three chunks, each sent as a key-down and a key-up.
    EXPECT_EQ(tap.posted().size(), 6);
    EXPECT_EQ(tap.pausedMs(), 0) << "keys go out at the pace of a burst";
    EXPECT_TRUE(log.contains(QStringLiteral("insert: sending 3 unicode key event(s)")));
    EXPECT_EQ(field->value, u("teh cat") + text);
    EXPECT_EQ(tap.posted().first().keyCode, 0);
}

// The user types while keys go out: the posting stops at the next look, which comes once per burst, and
// reports failure with what went out counted. Without a starting reading nothing is watched.
TEST_F(SynthesizedKeys, PostingStopsOnceTheUserPressesAKey)
{
    field->value = QString(60, u'x');
    field->selection = Range{60, 0};
    int paces = 0;
    tap.onPace = [&](int) {
        // Raises the counter at the first pace only, so the change appears after one burst has
        // gone out.
        if (++paces == 1)
            ++tap.userKeys;
    };
    int posted = -1;
    // The last argument is the counter's value before posting; a different value at a later look
    // means the user pressed a key.
    EXPECT_FALSE(TextReplacer::postBackspaces(50, &posted, tap.userKeys.load()));
    EXPECT_EQ(posted, TextReplacer::burstPresses);
    // 60 minus one burst of 20 leaves 40; the other 30 backspaces are never sent.
    EXPECT_EQ(field->value, QString(40, u'x'));
    EXPECT_TRUE(log.contains(QStringLiteral("insert: stopped — the user pressed a key")));

    // Without this reset the hook would not fire again, and all three chunks would be typed.
    paces = 0;
    const QString text = QString(45, u'a');
    EXPECT_FALSE(TextReplacer::typeUnicode(text, &posted, tap.userKeys.load()));
    // Here the count is in chunks, where for backspaces it was in presses.
    EXPECT_EQ(posted, 1) << "one chunk went out before the look that saw the key";
    EXPECT_EQ(field->value, QString(40, u'x') + QString(20, u'a'));

    // A key pressed before the posting began stops it before anything goes out.
    tap.onPace = nullptr;
    const quint64 before = tap.userKeys.load();
    ++tap.userKeys;
    EXPECT_FALSE(TextReplacer::postArrows(TextReplacer::leftArrowKey, 3, &posted, before));
    // The count is written even when nothing goes out, replacing the 1 left by the typing above.
    EXPECT_EQ(posted, 0);

    EXPECT_TRUE(TextReplacer::postArrows(TextReplacer::leftArrowKey, 3, &posted));
    EXPECT_EQ(posted, 3);
}

TEST_F(SynthesizedKeys, ReplayNeedsTrust)
{
    desktop.setTrusted(false);
    TextReplacer::replayKey(49, EventTap::optionFlag);
    // The replay's result is not checked here, so the empty record is what shows that it was held
    // back.
    EXPECT_TRUE(tap.posted().isEmpty());
    desktop.setTrusted(true);
    TextReplacer::replayKey(49, EventTap::optionFlag);
    ASSERT_EQ(tap.posted().size(), 2);
    EXPECT_EQ(tap.pausedMs(), 6);
}

} // namespace
