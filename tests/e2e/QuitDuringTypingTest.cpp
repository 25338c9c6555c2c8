// Quitting while a long text is typed by keys, as the program quits: the platform goes while the typing runs
// on the thread pool. A program of its own, since the accessibility bus can be joined once per process.
#include "DesktopFixture.h"

#include "Core/Text/WriteBack/TextReplacer.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/LinuxPlatform.h"

#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gtest/gtest.h>

namespace {

TEST(QuitDuringTyping, TheTeardownStopsTheKeysAndWaitsForThemBeforeThePlatformGoes)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP")) << "run this program through tests/e2e/with-desktop.sh";
    std::unique_ptr<LinuxPlatform> platform = LinuxPlatform::install();
    ASSERT_TRUE(platform->accessibility() && platform->eventTap()) << "the desktop backend did not install";
    ZenityField field(*platform->accessibility());
    ASSERT_TRUE(field.start()) << field.reason().toStdString();

    // Long enough that a burst cannot end before the quit even when the field takes its keys slowly.
    const QString text = QString(400000, QLatin1Char('x'));
    std::atomic<bool> typingEnded = false;
    QFuture<bool> typing = QtConcurrent::run([&] {
        const bool typed = TextReplacer::typeUnicode(text);
        typingEnded = true;
        return typed;
    });
    ASSERT_TRUE(waitUntil([&] { return field.value().value_or(QString()).size() > 40; })) << "no key arrived";

    EXPECT_FALSE(typingEnded) << "the whole text was typed before the quit: nothing to stop";
    platform.reset();
    EXPECT_TRUE(typingEnded) << "the keys went on after the platform was gone";
    typing.waitForFinished();
    EXPECT_FALSE(typing.result()) << "the typing was not stopped";
}

} // namespace
