#include "TriggerShortcut.h"

#include "Platform/InputSources.h"

namespace {

struct KeyName
{
    qint64 code;
    const char *name;
};

// UTF-8 names; the arrows and forward delete are symbols.
constexpr KeyName specialKeys[] = {
    {49, "space"},   {36, "return"},  {48, "tab"},         {53, "esc"},        {51, "delete"},
    {117, "\u2326"}, {123, "\u2190"}, {124, "\u2192"},     {126, "\u2191"},    {125, "\u2193"},
    {115, "home"},   {119, "end"},    {116, "page up"},    {121, "page down"}, {76, "enter"},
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
        out << QStringLiteral("\u2303");
    if (modifiers & option)
        out << QStringLiteral("\u2325");
    if (modifiers & shift)
        out << QStringLiteral("\u21E7");
    if (modifiers & command)
        out << QStringLiteral("\u2318");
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
    return QStringLiteral("key ") + QString::number(keyCode);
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
