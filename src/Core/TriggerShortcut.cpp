#include "TriggerShortcut.h"

#include "Platform/InputSources.h"
#include "Support/L10n.h"

namespace {

struct KeyName
{
    qint64 code;
    const char *name;
};

// UTF-8 names as PC keyboards label the keys; the arrows are symbols.
constexpr KeyName specialKeys[] = {
    {49, "Space"},     {36, "Enter"},     {48, "Tab"},          {53, "Esc"},          {51, "Backspace"},
    {117, "Delete"},   {123, "\u2190"},   {124, "\u2192"},      {126, "\u2191"},      {125, "\u2193"},
    {115, "Home"},     {119, "End"},      {116, "Page Up"},     {121, "Page Down"},   {76, "Num Enter"},
    {114, "Insert"},   {110, "Menu"},     {57, "Caps Lock"},    {71, "Num Lock"},     {72, "Volume Up"},
    {73, "Volume Down"}, {74, "Mute"},    {65, "Num ."},        {67, "Num *"},        {69, "Num +"},
    {75, "Num /"},     {78, "Num -"},     {81, "Num ="},        {82, "Num 0"},        {83, "Num 1"},
    {84, "Num 2"},     {85, "Num 3"},     {86, "Num 4"},        {87, "Num 5"},        {88, "Num 6"},
    {89, "Num 7"},     {91, "Num 8"},     {92, "Num 9"},        {56, "Shift"},        {60, "Shift"},
    {59, "Ctrl"},      {62, "Ctrl"},      {58, "Alt"},          {61, "AltGr"},        {55, "Super"},
    {54, "Super"},
};

constexpr qint64 functionKeyCodes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                       103, 111, 105, 107, 113, 106, 64, 79, 80, 90};

// The layout character of a key with no modifiers, trimmed; nothing for keys outside 16 bits.
std::optional<QString> characterForKey(qint64 keyCode)
{
    if (keyCode < 0 || keyCode > 65535)
        return std::nullopt;
    const auto text = InputSources::shared().characterForKey(keyCode);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Decimal digits only, after an optional sign; QString::toLongLong would also take spaces.
bool isDecimal(const QString &piece, bool allowMinus)
{
    qsizetype i = 0;
    if (i < piece.size() && (piece[i] == QLatin1Char('+') || (allowMinus && piece[i] == QLatin1Char('-'))))
        ++i;
    if (i == piece.size())
        return false;
    for (; i < piece.size(); ++i) {
        if (piece[i] < QLatin1Char('0') || piece[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

TriggerShortcut::TriggerShortcut(qint64 keyCode, quint64 modifiers)
    : keyCode(keyCode)
    , modifiers(modifiers & modifierMask)
{
}

TriggerShortcut TriggerShortcut::defaultRunTrigger()
{
    return {spaceKeyCode, option};
}

TriggerShortcut TriggerShortcut::defaultLineTrigger()
{
    return {spaceKeyCode, shift | option};
}

std::optional<TriggerShortcut> TriggerShortcut::fromStorage(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    if (!isDecimal(pieces[0], true) || !isDecimal(pieces[1], false))
        return std::nullopt;
    bool keyOk = false;
    bool flagsOk = false;
    const qint64 key = pieces[0].toLongLong(&keyOk);
    const quint64 flags = pieces[1].toULongLong(&flagsOk);
    if (!keyOk || !flagsOk)
        return std::nullopt;
    return TriggerShortcut(key, flags);
}

QString TriggerShortcut::storage() const
{
    return QString::number(keyCode) + QLatin1Char(':') + QString::number(modifiers & modifierMask);
}

QStringList TriggerShortcut::chips() const
{
    QStringList out;
    if (modifiers & control)
        out << QStringLiteral("Ctrl");
    if (modifiers & option)
        out << QStringLiteral("Alt");
    if (modifiers & shift)
        out << QStringLiteral("Shift");
    if (modifiers & command)
        out << QStringLiteral("Super");
    out << keyName(keyCode);
    return out;
}

QString TriggerShortcut::keyName(qint64 keyCode)
{
    for (const KeyName &k : specialKeys) {
        if (k.code == keyCode)
            return QString::fromUtf8(k.name);
    }
    for (const auto &f : functionKeyNames()) {
        if (f.first == keyCode)
            return f.second;
    }
    if (const auto c = characterForKey(keyCode))
        return c->toUpper();
    return L10n::format(L10n::shared().string(QStringLiteral("key.numbered")), keyCode);
}

const QList<QPair<qint64, QString>> &TriggerShortcut::functionKeyNames()
{
    static const QList<QPair<qint64, QString>> names = [] {
        QList<QPair<qint64, QString>> list;
        int n = 1;
        for (qint64 code : functionKeyCodes)
            list.append({code, QStringLiteral("F") + QString::number(n++)});
        return list;
    }();
    return names;
}
