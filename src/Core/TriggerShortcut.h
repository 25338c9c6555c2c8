#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// One trigger shortcut: a virtual key code and the modifier flags shift, control, option and command.
// Its text form, "<key code>:<flags>" (e.g. "49:524288" for Option+Space), is what the settings store keeps.
struct TriggerShortcut
{
    static constexpr quint64 shift = 0x20000;
    static constexpr quint64 control = 0x40000;
    static constexpr quint64 option = 0x80000;
    static constexpr quint64 command = 0x100000;
    static constexpr quint64 modifierMask = 0x1E0000;

    static constexpr qint64 spaceKeyCode = 49;

    // The triggers of a fresh install, and what an unreadable stored text stands for: Option+Space (Alt+Space
    // on a PC keyboard) for the run, Shift+Option+Space for the line.
    static TriggerShortcut defaultRunTrigger();
    static TriggerShortcut defaultLineTrigger();

    qint64 keyCode = 0;
    quint64 modifiers = 0;

    TriggerShortcut() = default;
    // Modifier bits other than the four kept ones are dropped.
    TriggerShortcut(qint64 keyCode, quint64 modifiers);

    // Parses the text form; nothing when the text is not in it.
    static std::optional<TriggerShortcut> fromStorage(const QString &text);
    QString storage() const;

    // Display parts as PC keyboards name them: "Ctrl", "Alt", "Shift", "Super" (control, option, shift,
    // command, in that order), then the key's name.
    QStringList chips() const;

    // A key's display name: special keys, function keys, the current layout's character upper-cased,
    // else the interface language's "Key <code>".
    static QString keyName(qint64 keyCode);

    // The function keys F1 to F20 by key code, in that order.
    static const QList<QPair<qint64, QString>> &functionKeyNames();

    friend bool operator==(const TriggerShortcut &, const TriggerShortcut &) = default;
};
