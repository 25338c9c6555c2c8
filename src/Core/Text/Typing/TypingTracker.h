#pragma once

#include "Core/Text/Rules/TextRun.h"
#include "Core/Text/Typing/TypingBuffer.h"
#include "Core/TriggerShortcut.h"
#include "Platform/EventTap.h"
#include "Support/Clock.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class Accessibility;
class AccessibilityStatus;
class AppSettings;
class InputSources;
class Workspace;

// The program's only view of the keyboard and mouse. Owns the event tap while conversion is on and the
// accessibility permission granted (both followed as they change); recognises and swallows the two trigger
// shortcuts; keeps the last typed characters; reports typing, clicks, application switches and scrolling.
// Main thread only. Its owner makes it after the desktop backend and destroys it before: it stops the tap it
// installed when it goes.
//
// Listeners connect to the signals trigger(), userEdit(), scroll() and recordKey(); any number may listen.
// The tap's pass-or-swallow answer never waits for them: a trigger and a recorded key are emitted later, from
// the event loop, after the press was swallowed; userEdit() and scroll() are emitted while the event is
// handled, so their slots must be quick.
class TypingTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 refreshIntervalMs = 2000;
    static constexpr qint64 clickMemoryMs = 120000;

    // What it watches and reads; each must outlive the tracker.
    struct Services
    {
        EventTap &tap;
        Accessibility &accessibility;
        AccessibilityStatus &accessibilityStatus;
        AppSettings &settings;
        Workspace &workspace;
        InputSources &inputSources;
        Clock &clock;
    };

    explicit TypingTracker(Services services, QObject *parent = nullptr);
    ~TypingTracker() override;

    // Runs updateEnabled() once and again whenever conversion or the desktop's accessibility is switched (every
    // 2 seconds while a wanted tap cannot be made), and starts watching application switches and input source
    // changes. Called once, after the listeners are connected.
    void start();
    void updateEnabled();
    bool isTapInstalled() const { return m_tapInstalled; }

    // Where the mouse was last pressed, when that was less than 120 seconds ago.
    std::optional<QPointF> recentClickPoint() const;

    // The typing buffer (text source of last resort).
    QString bufferText() const { return m_buffer.text(); }
    QStringList buffer() const { return m_buffer.characters(); }
    qsizetype bufferCount() const { return m_buffer.count(); }
    // Keeps the last 600 characters of text.
    void setBuffer(QStringView text) { m_buffer.set(text); }
    void clearBuffer() { m_buffer.clear(); }

    bool isASCIIInput() const { return m_isASCIIInput; }

    // While recording a shortcut and someone listens to recordKey(), key presses in this application are
    // swallowed and go to recordKey() instead.
    bool isRecordingShortcut = false;

    // One observed event; the tap's handler.
    EventTap::Disposition handle(const EventTap::Event &event);

signals:
    // A trigger was pressed (emitted later, on the main thread, after the press was swallowed).
    void trigger(qint64 keyCode, quint64 flags, TextRun::Scope scope);
    // A key press while recording a shortcut (emitted later, after the press was swallowed).
    void recordKey(qint64 keyCode, quint64 flags);
    // "key <code>", "mouse down", "app activated: <bundle id or ?>".
    void userEdit(const QString &reason);
    void scroll();

private:
    struct Triggers
    {
        QString runText;
        QString lineText;
        TriggerShortcut run;
        TriggerShortcut line;
    };

    void installTapIfNeeded();
    void removeTap();
    EventTap::Disposition handleKeyDown(const EventTap::Event &event);
    void append(const EventTap::Event &event);
    void inputSourceChanged();
    const Triggers &currentTriggers();
    void publishSwallowedShortcuts();
    const QString &keyReason(qint64 keyCode);

    EventTap &m_tap;
    Accessibility &m_accessibility;
    AccessibilityStatus &m_accessibilityStatus;
    AppSettings &m_settings;
    Workspace &m_workspace;
    InputSources &m_inputSources;
    Clock &m_clock;
    bool m_tapInstalled = false;
    bool m_started = false;
    std::unique_ptr<ClockTimer> m_refreshTimer;
    TypingBuffer m_buffer;
    bool m_isASCIIInput = true;
    struct Click
    {
        QPointF point;
        qint64 atMs = 0;
    };
    std::optional<Click> m_lastClick;
    Triggers m_triggers;
    bool m_triggersLoaded = false;
    std::array<QString, 256> m_keyReasons;
    QString m_otherKeyReason;
};
