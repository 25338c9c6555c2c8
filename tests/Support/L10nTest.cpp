/*
 * These tests cover how L10n picks a language, looks texts up in it and announces a change.
 * Applying a language updates three things together: L10n's current language, the AppleLanguages
 * list in the defaults and the code held by FrameworkLanguage. Most tests use an L10n over their
 * own defaults object, while the last one goes through the shared instance. FrameworkLanguage is
 * static in either case, so the fixture drops its code before and after each test.
 */
#include "Support/UserDefaults.h"
#include "Support/FrameworkLanguage.h"
#include "Support/L10n.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QString languageCode = QStringLiteral("languageCode");
const QString appleLanguages = QStringLiteral("AppleLanguages");

class L10nTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults.clear();
        FrameworkLanguage::setCode(std::nullopt);
    }
    void TearDown() override { FrameworkLanguage::setCode(std::nullopt); }

    // Declared before l10n, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the defaults outlive their user.
    UserDefaults defaults{QString()};
    L10n l10n{defaults};
};

TEST_F(L10nTest, AnswersInEnglishUntilALanguageIsApplied)
{
    // A stored choice has no effect by itself; it takes bootstrap() or apply() to leave English.
    defaults.setString(languageCode, QStringLiteral("de"));
    EXPECT_EQ(l10n.language(), AppLanguage(AppLanguage::en));
    EXPECT_EQ(l10n.string(QStringLiteral("menu.quit")), QStringLiteral("Quit Velloq"));
}

TEST_F(L10nTest, LooksUpTheCurrentLanguageThenEnglishThenTheKey)
{
    l10n.apply(QStringLiteral("ja"));
    EXPECT_EQ(l10n.string(QStringLiteral("menu.quit")), QStringLiteral("Velloq を終了"));
    // An unknown key comes back unchanged, so a missing text shows up on screen as its key.
    EXPECT_EQ(l10n.string(QStringLiteral("no.suchKey")), QStringLiteral("no.suchKey"));
    EXPECT_EQ(l10n.string(QString()), QString());
    l10n.apply(QStringLiteral("fr"));
    EXPECT_EQ(l10n.string(QStringLiteral("tab.general")), QStringLiteral("Général"));
}

TEST_F(L10nTest, BootstrapAppliesTheStoredChoice)
{
    // Without an expected language, the stored value must be ignored and the system's preference
    // used. Codes are matched exactly, so "zh-hans" counts as unknown.
    struct Case
    {
        const char *name;
        std::optional<QString> stored;
        std::optional<AppLanguage> expected; // none: the system's preferred language
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt},
        {"empty text", QString(), std::nullopt},
        {"de", QStringLiteral("de"), AppLanguage::de},
        {"zh-Hant", QStringLiteral("zh-Hant"), AppLanguage::zhHant},
        {"unknown code", QStringLiteral("xx"), std::nullopt},
        {"lower-case script", QStringLiteral("zh-hans"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the defaults are cleared. The same l10n runs through all cases, so the one after
        // zh-Hant also shows that an unknown code replaces the language selected before it.
        defaults.clear();
        // What the entry point leaves behind: the stored code copied into the per-application list.
        if (c.stored) {
            defaults.setString(languageCode, *c.stored);
            defaults.setStringList(appleLanguages, {*c.stored});
        }
        l10n.bootstrap();
        if (c.expected) {
            EXPECT_EQ(l10n.language(), *c.expected);
            EXPECT_EQ(defaults.stringListValue(appleLanguages), QStringList{c.expected->code()});
            EXPECT_EQ(FrameworkLanguage::code(), c.expected->code());
        } else {
            EXPECT_EQ(l10n.language(), AppLanguage::systemDefault());
            // The entry written above for an unknown code must be removed, or that code would go
            // on deciding the application's language.
            EXPECT_FALSE(defaults.contains(appleLanguages));
            EXPECT_FALSE(FrameworkLanguage::code().has_value());
        }
        // The stored choice itself is the settings store's; selecting a language never rewrites it.
        EXPECT_EQ(defaults.stringValue(languageCode), c.stored);
        EXPECT_TRUE(FrameworkLanguage::isInstalled());
    }
}

TEST_F(L10nTest, ApplyNotifiesEveryTimeAndSwitchesAtOnce)
{
    // Four calls to apply must give four signals, including the second "de", which changes
    // nothing. Listeners therefore can't take a signal as proof of a different language.
    QSignalSpy spy(&l10n, &L10n::languageChanged);
    l10n.apply(QStringLiteral("de"));
    EXPECT_EQ(l10n.string(QStringLiteral("settings.title")), QStringLiteral("Einstellungen"));
    l10n.apply(QStringLiteral("de"));
    l10n.apply(QStringLiteral("pt-BR"));
    EXPECT_EQ(l10n.string(QStringLiteral("settings.title")), QStringLiteral("Ajustes"));
    EXPECT_EQ(defaults.stringListValue(appleLanguages), QStringList{QStringLiteral("pt-BR")});
    l10n.apply(std::nullopt);
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.at(1).at(0).value<AppLanguage>(), AppLanguage(AppLanguage::de));
    // Applying no choice reports the language that results from it, not an empty value.
    EXPECT_EQ(spy.at(3).at(0).value<AppLanguage>(), AppLanguage::systemDefault());
    EXPECT_FALSE(defaults.contains(appleLanguages));
}

TEST(L10nFormat, FillsPrintfStylePlaceholders)
{
    // Arguments fill the placeholders from left to right, and "%%" turns into one percent sign
    // without using up an argument.
    EXPECT_EQ(L10n::format(QStringLiteral("%d / %d · %d%%"), 3, 10, 30), QStringLiteral("3 / 10 · 30%"));
    // An inserted argument is not scanned again, so the "%d" within it stays as text.
    EXPECT_EQ(L10n::format(QStringLiteral("“%@” is there"), QStringLiteral("50%d")), QStringLiteral("“50%d” is there"));
    // Reading goes from the left: the first two signs become "%", then "%d" takes -5.
    EXPECT_EQ(L10n::format(QStringLiteral("%%%d"), -5), QStringLiteral("%-5"));
    EXPECT_EQ(L10n::format(QStringLiteral("Version %@"), "1.0 β"), QStringLiteral("Version 1.0 β"));
    // Too few arguments or a foreign directive: written as is.
    EXPECT_EQ(L10n::format(QStringLiteral("%d and %@ %s"), 1), QStringLiteral("1 and %@ %s"));
    EXPECT_EQ(L10n::format(QStringLiteral("100%")), QStringLiteral("100%"));
}

TEST(L10nShared, IsOneInstanceOverTheStandardDefaults)
{
    EXPECT_EQ(&L10n::shared(), &L10n::shared());
    // The shared instance works on the process-wide defaults, so these are cleared before the test
    // and again after it, once the applied language has been withdrawn.
    UserDefaults::standard().clear();
    UserDefaults::standard().setString(languageCode, QStringLiteral("ko"));
    L10n::shared().bootstrap();
    EXPECT_EQ(L10n::shared().language(), AppLanguage(AppLanguage::ko));
    EXPECT_EQ(UserDefaults::standard().stringListValue(appleLanguages), QStringList{QStringLiteral("ko")});
    L10n::shared().apply(std::nullopt);
    UserDefaults::standard().clear();
}

} // namespace
