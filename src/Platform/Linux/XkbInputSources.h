#pragma once

#include "Platform/InputSources.h"

#include <QMutex>
#include <QTimer>
#include <functional>
#include <memory>

class QSocketNotifier;
class XkbKeymap;

// The keyboard layouts of the X session (XKB groups): "xkb:<layout>" ids from the server's rules names,
// ASCII capability from what the letter keys type, key translation through xkbcommon. The change notice
// is sent on the thread that made it; the readers are safe from any thread.
class XkbInputSources final : public InputSources
{
    Q_OBJECT
public:
    // secureInput tells whether a password field has the keyboard.
    explicit XkbInputSources(std::function<bool()> secureInput = {}, QObject *parent = nullptr);
    ~XkbInputSources() override;

    bool isConnected() const { return m_display != nullptr; }

    std::optional<Source> current() const override;
    QList<Source> enabled() const override;
    std::optional<QString> characterForKey(qint64 keyCode) const override;
    bool isSecureEventInputEnabled() const override;

private:
    void readEvents();
    void refreshMap();
    void refreshLocked();
    QString idOf(int layout) const;
    bool isAsciiCapable(int layout) const;

    std::function<bool()> m_secureInput;
    mutable QMutex m_mutex;
    void *m_display = nullptr;
    int m_xkbEventBase = 0;
    std::unique_ptr<XkbKeymap> m_keymap;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QStringList m_layouts;  // rules names: "us", "ru", "de(nodeadkeys)"
    QList<bool> m_ascii;
    int m_group = 0;
    bool m_mapChanged = false;
    QTimer m_refreshTimer;
};
