/*
 * Pins how a shortcut is read from its "keyCode:modifiers" text, written back, split into chips
 * and given key names. Most tests walk a table of rows, with SCOPED_TRACE naming the row that
 * failed. Key names depend on the process-wide InputSources, so the one test that needs another
 * layout installs EveryKeyLayout for its own scope, while the others rely on the built-in names.
 */
#include "Core/TriggerShortcut.h"
#include "Platform/InputSources.h"

#include <gtest/gtest.h>

namespace {

// A layout that gives every key a character, to show which names never reach the layout.
class EveryKeyLayout final : public InputSources
{
public:
    // Construction installs the object as the shared layout and destruction sets that back to
    // null, so an instance must outlive the keyName calls that should see it and be gone before a
    // test that expects the built-in names.
    EveryKeyLayout() { InputSources::setShared(this); }
    ~EveryKeyLayout() override { InputSources::setShared(nullptr); }
    std::optional<Source> current() const override { return Source{QStringLiteral("xkb:test"), true}; }
    QList<Source> enabled() const override { return {*current()}; }
    std::optional<QString> characterForKey(qint64 keyCode) const override
    {
        ++lookups;
        // Padded and lower case: keyName has to trim and upper-case this to give the single
        // capital É.
        if (keyCode == 500)
            return QStringLiteral("  \u00e9 ");
        // Nothing is left after trimming, so keyName must fall back to the numbered form.
        if (keyCode == 501)
            return QStringLiteral(" \t");
        return QStringLiteral("x");
    }
    mutable int lookups = 0;
};

struct ParseCase
{
    const char *text;
    // Empty means the text must be rejected; modifiers is then not compared.
    std::optional<qint64> keyCode;
    quint64 modifiers;
};

} // namespace

TEST(TriggerShortcutTest, ParsesTheStorageForm)
{
    // Foreign modifier bits are masked off, not rejected: 4294967295 & 1966080 leaves 1966080, and
    // 1 leaves 0. 655360 is 524288 + 131072, option plus shift. Empty parts around colons are
    // skipped, so "49::524288" still has two parts while "49:" has only one. A number one above
    // the maximum of qint64 or quint64 is refused rather than wrapped.
    const ParseCase cases[] = {
        {"49:524288", 49, TriggerShortcut::option},
        {"49:655360", 49, TriggerShortcut::shift | TriggerShortcut::option},
        {"0:1966080", 0, TriggerShortcut::modifierMask},
        {"49:4294967295", 49, TriggerShortcut::modifierMask},
        {"49:18446744073709551615", 49, TriggerShortcut::modifierMask},
        {"+49:+524288", 49, TriggerShortcut::option},
        {"-3:0", -3, 0},
        {"49::524288", 49, TriggerShortcut::option},
        {":49:524288", 49, TriggerShortcut::option},
        {"49:524288:", 49, TriggerShortcut::option},
        {"9223372036854775807:0", std::numeric_limits<qint64>::max(), 0},
        {"49:1", 49, 0},
        // Rejected texts.
        {"shiftSpace", std::nullopt, 0},
        {"49", std::nullopt, 0},
        {"49:", std::nullopt, 0},
        {"", std::nullopt, 0},
        {":", std::nullopt, 0},
        {"a:1", std::nullopt, 0},
        {"49:x", std::nullopt, 0},
        {"1:2:3", std::nullopt, 0},
        {"49:-1", std::nullopt, 0},
        {" 49:524288", std::nullopt, 0},
        {"49:524288 ", std::nullopt, 0},
        {"49 :524288", std::nullopt, 0},
        {"+:1", std::nullopt, 0},
        {"49:+", std::nullopt, 0},
        {"0x31:0", std::nullopt, 0},
        {"49:524288.0", std::nullopt, 0},
        {"49:18446744073709551616", std::nullopt, 0},
        {"9223372036854775808:0", std::nullopt, 0},
        {"\u0664\u0669:524288", std::nullopt, 0}, // Arabic-Indic digits are not decimal digits here
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = TriggerShortcut::fromStorage(QString::fromUtf8(c.text));
        // ASSERT ends the whole test at the first mismatch, so the dereference of c.keyCode below
        // never meets an empty optional.
        ASSERT_EQ(parsed.has_value(), c.keyCode.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->keyCode, *c.keyCode);
            EXPECT_EQ(parsed->modifiers, c.modifiers);
        }
    }
}

TEST(TriggerShortcutTest, StorageRoundTripsAndEqualityIgnoresTheSpelling)
{
    // Negative codes and codes above 65535 must survive storage too, although keyName can only
    // number them.
    const TriggerShortcut values[] = {
        {49, TriggerShortcut::option},
        {49, TriggerShortcut::shift | TriggerShortcut::option},
        {0, TriggerShortcut::modifierMask},
        {-7, TriggerShortcut::command},
        {70000, 0},
    };
    for (const TriggerShortcut &v : values) {
        SCOPED_TRACE(v.storage().toStdString());
        EXPECT_EQ(TriggerShortcut::fromStorage(v.storage()), v);
    }
    EXPECT_EQ(TriggerShortcut(49, TriggerShortcut::option).storage(), QStringLiteral("49:524288"));
    EXPECT_EQ(TriggerShortcut::fromStorage(QStringLiteral("+49:+524288")),
              TriggerShortcut::fromStorage(QStringLiteral("49::524288")));
    // The memberwise constructor keeps only the four modifier flags.
    EXPECT_EQ(TriggerShortcut(49, 0xFFFFFFFFu).storage(), QStringLiteral("49:1966080"));
    EXPECT_NE(TriggerShortcut(49, TriggerShortcut::option), TriggerShortcut(49, TriggerShortcut::shift));
}

TEST(TriggerShortcutTest, ChipsListModifiersInFixedOrderThenTheKey)
{
    struct Case
    {
        const char *text;
        QStringList chips;
    };
    const Case cases[] = {
        {"49:524288", {QStringLiteral("Alt"), QStringLiteral("Space")}},
        {"49:655360", {QStringLiteral("Alt"), QStringLiteral("Shift"), QStringLiteral("Space")}},
        {"0:1966080",
         {QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift"), QStringLiteral("Super"),
          QStringLiteral("A")}},
        {"122:1048576", {QStringLiteral("Super"), QStringLiteral("F1")}},
        {"36:0", {QStringLiteral("Enter")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The optional is dereferenced unchecked, so a row added here needs a text that parses.
        // Chips do not follow bit order: in 655360 shift is the lower bit, yet Alt comes first.
        EXPECT_EQ(TriggerShortcut::fromStorage(QString::fromUtf8(c.text))->chips(), c.chips);
    }
}

TEST(TriggerShortcutTest, KeyNamesOnTheBuiltInUsLayout)
{
    const std::pair<qint64, QString> cases[] = {
        {49, QStringLiteral("Space")},    {36, QStringLiteral("Enter")},     {48, QStringLiteral("Tab")},
        {53, QStringLiteral("Esc")},      {51, QStringLiteral("Backspace")}, {117, QStringLiteral("Delete")},
        {123, QStringLiteral("\u2190")},  {124, QStringLiteral("\u2192")},   {126, QStringLiteral("\u2191")},
        {125, QStringLiteral("\u2193")},  {115, QStringLiteral("Home")},     {119, QStringLiteral("End")},
        {116, QStringLiteral("Page Up")}, {121, QStringLiteral("Page Down")}, {76, QStringLiteral("Num Enter")},
        {114, QStringLiteral("Insert")},  {110, QStringLiteral("Menu")},      {82, QStringLiteral("Num 0")},
        {122, QStringLiteral("F1")},      {120, QStringLiteral("F2")},       {111, QStringLiteral("F12")},
        {64, QStringLiteral("F17")},      {90, QStringLiteral("F20")},       {0, QStringLiteral("A")},
        {12, QStringLiteral("Q")},        {18, QStringLiteral("1")},         {999, QStringLiteral("Key 999")},
        {-1, QStringLiteral("Key -1")},   {70000, QStringLiteral("Key 70000")},
    };
    for (const auto &[code, name] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(TriggerShortcut::keyName(code), name);
    }
}

TEST(TriggerShortcutTest, LayoutLookupIsTrimmedAndBoundedToSixteenBits)
{
    EveryKeyLayout layout;
    EXPECT_EQ(TriggerShortcut::keyName(500), QStringLiteral("\u00c9"));
    EXPECT_EQ(TriggerShortcut::keyName(501), QStringLiteral("Key 501"));
    EXPECT_EQ(TriggerShortcut::keyName(65535), QStringLiteral("X"));
    // Drops the lookups made above, so that the zero expected at the end covers only the calls
    // from here on.
    layout.lookups = 0;
    // The first code past sixteen bits. Cut to sixteen it would become 0, which is the A key, so
    // it must be numbered without asking the layout.
    EXPECT_EQ(TriggerShortcut::keyName(65536), QStringLiteral("Key 65536"));
    EXPECT_EQ(TriggerShortcut::keyName(70000), QStringLiteral("Key 70000"));
    EXPECT_EQ(TriggerShortcut::keyName(-5), QStringLiteral("Key -5"));
    // Special and function keys win over whatever the layout says.
    EXPECT_EQ(TriggerShortcut::keyName(49), QStringLiteral("Space"));
    EXPECT_EQ(TriggerShortcut::keyName(79), QStringLiteral("F18"));
    EXPECT_EQ(layout.lookups, 0);
}

TEST(TriggerShortcutTest, FunctionKeyTableHasTwentyKeysInOrder)
{
    // The codes do not rise with the F number; position alone ties them together: index 0 is 122
    // and F1, index 17 is 79 and F18.
    const qint64 codes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                            103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    const auto &table = TriggerShortcut::functionKeyNames();
    ASSERT_EQ(table.size(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(table[i].first, codes[i]);
        EXPECT_EQ(table[i].second, QStringLiteral("F%1").arg(i + 1));
    }
}
