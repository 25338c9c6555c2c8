#pragma once

#include "Core/TriggerShortcut.h"

#include <QPointer>
#include <QWidget>

class KeyComboChips;
class L10n;
class QLabel;
class TypingTracker;

// The field that sets a trigger shortcut: it shows the combination as key chips; a click (or Space/Return)
// starts recording, the next key press with a modifier, or a bare function key, becomes the new shortcut
// (recorded() is emitted), Escape alone cancels, a second click cancels. A key without a modifier, or the
// combination the other trigger's field holds, is refused with a message under the field and recording goes on.
//
// While recording, key presses come from the keyboard watch when it runs (it sees them first, system-wide
// grabs included) and otherwise from the application's own key events; either way none of them reaches a
// field of the window or fires a menu shortcut.
class ShortcutRecorder : public QWidget
{
    Q_OBJECT
public:
    ShortcutRecorder(TypingTracker &tracker, L10n &l10n, QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    TriggerShortcut shortcut() const { return m_shortcut; }
    void setShortcut(const TriggerShortcut &shortcut);

    bool isRecording() const { return m_recording; }
    bool isRejected() const { return m_rejected; }
    // The other trigger's field: the two triggers never share a combination (only one of them would fire).
    void setOtherTrigger(const ShortcutRecorder *other) { m_other = other; }
    bool isTakenByOtherTrigger() const { return m_takenByOther; }
    // Shows (or clears) the message that the desktop would not give the combination to this program.
    void setUnavailable(bool unavailable);
    bool isUnavailable() const { return m_unavailable; }

    void start();
    void stop();
    // One key press while recording: the key code and the raw flags (only the four modifiers count).
    void handle(qint64 keyCode, quint64 modifiers);

    KeyComboChips *chips() const { return m_chips; }
    QLabel *recordingLabel() const { return m_recordingText; }
    QLabel *messageLabel() const { return m_message; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void recorded(const TriggerShortcut &shortcut);
    void recordingStarted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void layoutChildren();
    int fieldWidth() const;
    QWidget *messageHost() const;
    void placeMessage();
    void fitPrompt();

    TypingTracker &m_tracker;
    L10n &m_l10n;
    TriggerShortcut m_shortcut;
    bool m_recording = false;
    bool m_rejected = false;
    bool m_takenByOther = false;
    bool m_unavailable = false;
    const ShortcutRecorder *m_other = nullptr;
    bool m_monitoring = false;
    QMetaObject::Connection m_hook;
    QString m_prompt;
    KeyComboChips *m_chips;
    QLabel *m_recordingText;
    QPointer<QLabel> m_message;
};
