#pragma once

#include "Core/Conversion/CaretPlace.h"
#include "Core/Text/WriteBack/TextReplacer.h"

#include <QString>

#include <QCoroTask>

class AppSettings;
class BrowserBridge;
class CapsuleMessages;
class Clock;
class TypingTracker;
class UserDefaults;
class Workspace;

// Writes a chosen entry into the field and finishes the press the way the write ended: the capsule says what
// went wrong, or the typing buffer takes the new text, the sound plays and a page that can be asked is asked
// whether the text landed. Main thread only.
class ResultWriter
{
public:
    static constexpr qint64 verifyDelayMs = 150;

    // What a replacement did. The keystroke paths are refused (declined) while an input method composes;
    // unsettled: it failed after keys went out, or the write may have landed, so the field may be changed.
    enum class Outcome { declined, aborted, failed, unsettled, accessibility, keyboard };
    static bool succeeded(Outcome outcome) { return outcome == Outcome::accessibility || outcome == Outcome::keyboard; }

    // defaults is the store of the per-application write lists the replacer keeps.
    ResultWriter(TypingTracker &tracker, BrowserBridge &bridge, CapsuleMessages &messages, AppSettings &settings,
                 Workspace &workspace, Clock &clock, UserDefaults *defaults);

    // Writes the request (into the frontmost application when it names none); a failure is shown at place.
    QCoro::Task<Outcome> write(const TextReplacer::Request &asked, const CaretPlace &place);

private:
    QCoro::Task<void> verifyViaBridge(QString expected, QString bundleID);

    TypingTracker &m_tracker;
    BrowserBridge &m_bridge;
    CapsuleMessages &m_messages;
    AppSettings &m_settings;
    Workspace &m_workspace;
    Clock &m_clock;
    UserDefaults *m_defaults;
};
