#include "Platform/Linux/CanberraSound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// The bell rings only where no sound service answers: once per play, also for plays handed to the worker.
TEST(CanberraSoundTest, TheFallbackSoundsOnlyWhereNoSoundServiceAnswers)
{
    std::atomic<int> bells = 0;
    {
        CanberraSound sound([&bells] { ++bells; }, "no-such-backend");
        EXPECT_FALSE(sound.playNow(QStringLiteral("complete")));
        sound.play(QStringLiteral("complete"));
        sound.play(QStringLiteral("complete"));
    } // waits for the worker
    EXPECT_EQ(bells, 3);

    // ALSA's null device answers: the theme's sound plays and nothing else sounds.
    QTemporaryDir home;
    QFile config(home.filePath(QStringLiteral(".asoundrc")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    config.close();
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    {
        CanberraSound sound([&bells] { ++bells; }, "alsa");
        EXPECT_TRUE(sound.playNow(QStringLiteral("complete")));
        // A name the theme lacks still finds no sound, and the bell stands in.
        EXPECT_FALSE(sound.playNow(QStringLiteral("no-such-sound-name")));
    }
    qputenv("HOME", oldHome);
    EXPECT_EQ(bells, 4);
}

} // namespace
