// The accessibility side of the desktop against real applications, as a user meets it.
#include "DesktopFixture.h"

#include "Platform/Linux/LinuxPlatform.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The program's own platform, installed the way the program installs it.
std::unique_ptr<LinuxPlatform> &platform()
{
    static std::unique_ptr<LinuxPlatform> installed;
    return installed;
}

class PlatformEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { platform() = LinuxPlatform::install(); }
    void TearDown() override { platform().reset(); }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A field that had the focus before the program started is found at once, before the focus moves.
TEST(FocusAtStart, AFieldFocusedBeforeTheStartIsFound)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELLOQ_DESKTOP")) << "run this program through tests/e2e/with-desktop.sh";
    platform().reset();
    QProcess zenity;
    zenity.start(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--title=Focused before")});
    ASSERT_TRUE(zenity.waitForStarted(applicationStartMs));
    ASSERT_TRUE(waitUntil(
        [] {
            return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                   QStringLiteral("Focused before")})
                        .isEmpty();
        },
        applicationStartMs));
    waitUntil([] { return false; }, 1500); // the entry takes the focus while nobody listens
    platform() = LinuxPlatform::install();
    Accessibility &accessibility = Accessibility::shared();
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto element =
                accessibility.attribute(accessibility.systemWideElement(), QStringLiteral("AXFocusedUIElement")).toElement();
            return element && accessibility.attribute(element, QStringLiteral("AXRole")).toString() == QStringLiteral("AXTextField");
        },
        5000))
        << "the focused entry was not found";
    zenity.kill();
    zenity.waitForFinished(2000);
}

} // namespace
