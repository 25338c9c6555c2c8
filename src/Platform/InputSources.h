#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The keyboard input sources (layouts and input methods) of the session.
class InputSources : public QObject
{
    Q_OBJECT
public:
    struct Source
    {
        QString id;                        // e.g. "xkb:us", "xkb:ru"
        std::optional<bool> asciiCapable;  // absent when it cannot be told
    };

    static InputSources &shared();
    // Installs a replacement (tests and the desktop backend); nullptr restores the default. Caller owns it.
    static void setShared(InputSources *sources);

    // The current keyboard input source; absent when there is none.
    virtual std::optional<Source> current() const = 0;
    // The enabled input sources, in the user's order.
    virtual QList<Source> enabled() const = 0;
    // What the current ASCII-capable layout types for the key with no modifiers, at most 4 UTF-16 units;
    // absent when there is no such layout or the key produces nothing.
    virtual std::optional<QString> characterForKey(qint64 keyCode) const = 0;
    // Whether secure event input is on (a password field owns the keyboard).
    virtual bool isSecureEventInputEnabled() const { return false; }

signals:
    // The selected input source changed.
    void selectedSourceChanged();
};
