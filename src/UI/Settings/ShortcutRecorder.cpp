#include "ShortcutRecorder.h"

#include "KeyComboChips.h"
#include "RecorderKeys.h"
#include "Core/Text/TypingTracker.h"
#include "Support/L10n.h"
#include "UI/Theme.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Styles.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>

namespace {
constexpr int fieldHeight = 30;
constexpr int minFieldWidth = 180;
constexpr int padding = 10;
constexpr int messageGap = 3;
} // namespace

ShortcutRecorder::ShortcutRecorder(TypingTracker &tracker, L10n &l10n, QWidget *parent)
    : QWidget(parent)
    , m_tracker(tracker)
    , m_l10n(l10n)
    , m_chips(child<KeyComboChips>(this))
    , m_recordingText(Styles::label(this, 12))
    , m_message(Styles::label(this, 10))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString());
    Styles::setColor(m_recordingText, Theme::accent());
    Styles::setColor(m_message, QColor(255, 59, 48));
    m_recordingText->setAlignment(Qt::AlignCenter);
    m_recordingText->hide();
    m_message->hide();
    m_chips->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_recordingText->setAttribute(Qt::WA_TransparentForMouseEvents);
    followLanguage(l10n, this, [this] {
        setToolTip(m_l10n.string(QStringLiteral("shortcut.help")));
        m_recordingText->setText(m_l10n.string(QStringLiteral("shortcut.recording")));
        refresh();
    });
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Only the hook and the key filter: the children may be on their way out already.
    if (m_monitoring)
        qApp->removeEventFilter(this);
    if (m_recording)
        m_tracker.isRecordingShortcut = false;
}

void ShortcutRecorder::setShortcut(const TriggerShortcut &shortcut)
{
    m_shortcut = shortcut;
    refresh();
}

void ShortcutRecorder::setUnavailable(bool unavailable)
{
    m_unavailable = unavailable;
    refresh();
}

void ShortcutRecorder::start()
{
    m_rejected = false;
    m_unavailable = false;
    m_recording = true;
    m_tracker.isRecordingShortcut = true;
    if (!m_hook)
        m_hook = connect(&m_tracker, &TypingTracker::recordKey, this, &ShortcutRecorder::handle);
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
    refresh();
    emit recordingStarted();
}

void ShortcutRecorder::stop()
{
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    const bool wasRecording = m_recording;
    m_recording = false;
    if (m_hook)
        disconnect(std::exchange(m_hook, {}));
    if (wasRecording)
        m_tracker.isRecordingShortcut = false;
    refresh();
}

void ShortcutRecorder::handle(qint64 keyCode, quint64 modifiers)
{
    if (!m_recording)
        return;
    const quint64 m = modifiers & TriggerShortcut::modifierMask;
    if (keyCode == 53 && m == 0) {
        stop();
        return;
    }
    bool functionKey = false;
    for (const auto &f : TriggerShortcut::functionKeyNames())
        functionKey = functionKey || f.first == keyCode;
    if (m == 0 && !functionKey) {
        m_rejected = true;
        refresh();
        return;
    }
    m_shortcut = TriggerShortcut(keyCode, m);
    m_rejected = false;
    stop();
    emit recorded(m_shortcut);
}

bool ShortcutRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // The application's own key presses while recording: none reaches a field or a shortcut of the window.
    if (!m_recording || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyRelease)
        return true;
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // The watch, when it runs, sees every press first and reports it through its hook.
    if (key->isAutoRepeat() || RecorderKeys::isModifierKey(key->key()) || m_tracker.isTapInstalled())
        return true;
    if (const auto code = RecorderKeys::virtualKey(*key))
        handle(*code, RecorderKeys::flags(*key));
    return true;
}

void ShortcutRecorder::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    setFocus(Qt::MouseFocusReason);
    if (m_recording)
        stop();
    else
        start();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier) {
        start();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShortcutRecorder::hideEvent(QHideEvent *event)
{
    stop();
    QWidget::hideEvent(event);
}

void ShortcutRecorder::refresh()
{
    m_chips->setParts(m_shortcut.chips());
    m_chips->setVisible(!m_recording);
    m_recordingText->setVisible(m_recording);
    QString message;
    if (m_rejected)
        message = m_l10n.string(QStringLiteral("shortcut.needsModifier"));
    else if (m_unavailable)
        message = m_l10n.string(QStringLiteral("shortcut.unavailable"));
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    setAccessibleName(m_recording ? m_recordingText->text() : m_shortcut.chips().join(QLatin1Char(' ')));
    setAccessibleDescription(message);
    updateGeometry();
    if (QWidget *p = parentWidget(); p && p->layout())
        p->layout()->invalidate();
    layoutChildren();
    update();
}

int ShortcutRecorder::fieldWidth() const
{
    // As wide as the drop-downs beside it, wider only for a long combination; longer texts wrap.
    return qMax(minFieldWidth, m_chips->sizeHint().width() + 2 * padding);
}

int ShortcutRecorder::fieldHeightFor(int width) const
{
    if (!m_recording)
        return fieldHeight;
    return qMax(fieldHeight, m_recordingText->heightForWidth(width - 2 * padding) + 10);
}

QSize ShortcutRecorder::sizeHint() const
{
    const int w = fieldWidth();
    int h = fieldHeightFor(w);
    if (!m_message->text().isEmpty())
        h += messageGap + m_message->heightForWidth(w);
    return {w, h};
}

void ShortcutRecorder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ShortcutRecorder::layoutChildren()
{
    const int h = fieldHeightFor(width());
    const QSize chips = m_chips->sizeHint();
    m_chips->setGeometry(QRect(QPoint((width() - chips.width()) / 2, (h - chips.height()) / 2), chips));
    m_recordingText->setGeometry(QRect(padding, 0, width() - 2 * padding, h));
    m_message->setGeometry(0, h + messageGap, width(), m_message->heightForWidth(width()));
}

void ShortcutRecorder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF field = QRectF(0, 0, width(), fieldHeightFor(width()));
    if (m_recording) {
        p.setBrush(Styles::primary(palette(), 0.1));
        p.setPen(QPen(Theme::accent(), 1.5));
        p.drawRoundedRect(field.adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
    } else {
        p.setBrush(Styles::primary(palette(), 0.05));
        p.setPen(hasFocus() ? QPen(Theme::accent(), 1) : QPen(Styles::primary(palette(), 0.12), 0.5));
        p.drawRoundedRect(field.adjusted(0.25, 0.25, -0.25, -0.25), 7, 7);
    }
}
