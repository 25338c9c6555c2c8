/*
 * Records one key combination and shows it as chips, with a prompt while recording and a message
 * when a key is refused. start() opens two inputs, the tracker's recordKey signal and an
 * application-wide event filter, and both lead to handle(), which cancels, refuses or accepts the
 * press. stop() closes them again and is run by a click, by hiding and by handle() itself. Changes
 * of state are shown by refresh(), which updates the texts and lays out the children. The message
 * label lives on an ancestor, so placeMessage() repositions it when the field or a widget between
 * them moves.
 */
#include "ShortcutRecorder.h"

#include "UI/Controls/FocusRing.h"
#include "KeyComboChips.h"
#include "RecorderKeys.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "Support/L10n.h"
#include "UI/Style/Theme.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Style/Styles.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int fieldHeight = 30;
constexpr int minFieldWidth = 180;
// What a row leaves its control beside a title at the window's smallest size.
constexpr int maxFieldWidth = 220;
constexpr int promptPixels = 12;
constexpr int smallestPromptPixels = 9;
constexpr int padding = 10;
constexpr int messageGap = 3;
constexpr int messageEdge = 4;
} // namespace

ShortcutRecorder::ShortcutRecorder(TypingTracker &tracker, L10n &l10n, QWidget *parent)
    : QWidget(parent)
    , m_tracker(tracker)
    , m_l10n(l10n)
    , m_chips(child<KeyComboChips>(this))
    , m_recordingText(Styles::label(this, 12))
    , m_message(Styles::label(this, 10, QFont::Normal, false))
{
    setFocusPolicy(Qt::StrongFocus);
    child<FocusRing>(this, this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString());
    Styles::setColor(m_recordingText, Theme::accent());
    Styles::setColor(m_message, QColor(255, 59, 48));
    m_recordingText->setAlignment(Qt::AlignCenter);
    m_recordingText->setWordWrap(false);
    // The message hangs over other rows, so clicks on it must reach what lies below.
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_recordingText->hide();
    m_message->hide();
    m_chips->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_recordingText->setAttribute(Qt::WA_TransparentForMouseEvents);
    followLanguage(l10n, this, [this] {
        setToolTip(m_l10n.string(QStringLiteral("shortcut.help")));
        // Kept whole, since the label may show it broken or cut; fieldWidth() and the accessible
        // name need the full text.
        m_prompt = m_l10n.string(QStringLiteral("shortcut.recording"));
        refresh();
    });
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Only the hook and the key filter: the children may be on their way out already.
    if (m_monitoring)
        qApp->removeEventFilter(this);
    // The tracker is not owned here, and its flag would otherwise stay set with no field left to
    // clear it.
    if (m_recording)
        m_tracker.isRecordingShortcut = false;
    // The message hangs on the page, which outlives the field.
    if (m_message && m_message->parentWidget() != this) {
        m_message->hide();
        m_message->deleteLater();
    }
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
    m_takenByOther = false;
    m_unavailable = false;
    m_recording = true;
    m_tracker.isRecordingShortcut = true;
    // A second start() without a stop() must not connect twice, or each press would be handled
    // twice.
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
    // Takes the filter off the application only; the ones placeMessage() put on the ancestors stay
    // and keep the message in place.
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    // Fields can share one tracker, so its flag is cleared only by a field that was recording;
    // hiding an idle one leaves another's recording alone.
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
    // Tested before the modifier rule, which would refuse the bare key instead of cancelling.
    if (keyCode == 53 && m == 0) {
        stop();
        return;
    }
    bool functionKey = false;
    for (const auto &f : TriggerShortcut::functionKeyNames())
        functionKey = functionKey || f.first == keyCode;
    if (m == 0 && !functionKey) {
        m_rejected = true;
        m_takenByOther = false;
        refresh();
        return;
    }
    const TriggerShortcut pressed(keyCode, m);
    if (m_other && m_other->shortcut() == pressed) {
        m_takenByOther = true;
        m_rejected = false;
        refresh();
        return;
    }
    m_shortcut = pressed;
    m_rejected = false;
    m_takenByOther = false;
    // Stopped before the signal, so a slot on recorded() finds the field idle and the tracker's
    // flag cleared.
    stop();
    emit recorded(m_shortcut);
}

bool ShortcutRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // This part works when idle too, for the filters on the ancestors; the event is not consumed,
    // so they still get it.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isAncestorOf(this))
        placeMessage();
    // The application's own key presses while recording: none reaches a field or a shortcut of the window.
    if (!m_recording || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    // Accepting it tells Qt to deliver the key as a plain press, so a window shortcut such as
    // Escape or Ctrl+W does not fire while recording.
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
    // Here the watch is off, so this filter is what reports the press. A key without a code is
    // swallowed and recording goes on.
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
    // Leaving recording on would keep the application's keys captured by a field that cannot be
    // seen.
    stop();
    // Hiding the field does not hide the label once it belongs to the page.
    if (m_message)
        m_message->hide();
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
    else if (m_takenByOther)
        message = m_l10n.string(QStringLiteral("shortcut.takenByOtherTrigger"));
    else if (m_unavailable)
        message = m_l10n.string(QStringLiteral("shortcut.unavailable"));
    if (m_message)
        m_message->setText(message);
    placeMessage();
    setAccessibleName(m_recording ? m_prompt : m_shortcut.chips().join(QLatin1Char(' ')));
    setAccessibleDescription(message);
    // The width depends on the chips and the prompt, so the parent's layout has to ask for it
    // again.
    updateGeometry();
    if (QWidget *p = parentWidget(); p && p->layout())
        p->layout()->invalidate();
    layoutChildren();
    update();
}

int ShortcutRecorder::fieldWidth() const
{
    // As wide as the drop-downs beside it, wider for a long combination or prompt as far as the row has room;
    // the same while idle and recording, so starting a recording moves nothing.
    const int prompt = QFontMetrics(Styles::font(promptPixels)).horizontalAdvance(m_prompt) + 2 * padding + 2;
    // The cap applies to the prompt alone: a text 250 wide makes 272 and is held to 220, while
    // chips 230 wide give 250 uncapped.
    return std::max({minFieldWidth, m_chips->sizeHint().width() + 2 * padding, std::min(prompt, maxFieldWidth)});
}

QSize ShortcutRecorder::sizeHint() const
{
    // The message under the field takes no room of its own.
    return {fieldWidth(), fieldHeight};
}

QWidget *ShortcutRecorder::messageHost() const
{
    // The page the field scrolls with (or its window): the message may hang over the rows below the field.
    QWidget *host = parentWidget();
    // A scroll area's page is the child of its viewport, so the area is the page's grandparent;
    // without one the climb ends at the window.
    while (host && host->parentWidget() && !host->isWindow()
           && !qobject_cast<QAbstractScrollArea *>(host->parentWidget()->parentWidget()))
        host = host->parentWidget();
    return host;
}

void ShortcutRecorder::placeMessage()
{
    QWidget *host = messageHost();
    if (!host || !m_message)
        return;
    if (m_message->parentWidget() != host) {
        // setParent() hides the label; the last line of this method shows it again if there is
        // text.
        m_message->setParent(host);
        // The field's moves inside the page move the message too.
        for (QWidget *w = parentWidget(); w && w != host; w = w->parentWidget())
            w->installEventFilter(this);
    }
    const QSize size = m_message->sizeHint();
    const QPoint below = mapTo(host, QPoint(0, fieldHeight + messageGap));
    // In a host 500 wide, a message 240 wide at x 270 would end at 510, past 496; with the field's
    // right edge at 470 it starts at 230 instead.
    int x = below.x();
    // A message wider than the room to the page's edge ends under the field's right edge instead.
    if (x + size.width() > host->width() - messageEdge)
        x = qMax(messageEdge, mapTo(host, QPoint(width(), 0)).x() - size.width());
    m_message->setGeometry(QRect(QPoint(x, below.y()), size));
    m_message->raise();
    m_message->setVisible(!m_message->text().isEmpty() && isVisible());
}

void ShortcutRecorder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ShortcutRecorder::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeMessage();
}

void ShortcutRecorder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeMessage();
}

void ShortcutRecorder::layoutChildren()
{
    const int h = fieldHeight;
    const QSize chips = m_chips->sizeHint();
    m_chips->setGeometry(QRect(QPoint((width() - chips.width()) / 2, (h - chips.height()) / 2), chips));
    m_recordingText->setGeometry(QRect(padding, 0, width() - 2 * padding, h));
    fitPrompt();
    placeMessage();
}

void ShortcutRecorder::fitPrompt()
{
    // The field keeps its size: the prompt goes on one line, set smaller when long, or else on two lines
    // broken before its parenthesised hint (never inside a word), and only past all that is it cut.
    const int room = fieldWidth() - 2 * padding;
    // The room comes from fieldWidth() rather than width(), which may still be the old size until
    // the layout has run.
    const auto fits = [room](const QStringList &lines, int pixels) {
        const QFontMetrics metrics(Styles::font(pixels));
        // Two lines of 14 pixels make 28 and fit the 30-pixel field; at 15 each they do not.
        if (int(lines.size()) * metrics.height() > fieldHeight - 2)
            return false;
        return std::all_of(lines.begin(), lines.end(), [&](const QString &l) { return metrics.horizontalAdvance(l) <= room; });
    };
    const auto show = [this](const QStringList &lines, int pixels) {
        m_recordingText->setFont(Styles::font(pixels));
        m_recordingText->setText(lines.join(QLatin1Char('\n')));
    };
    // One line is tried at 12 and then 11 pixels.
    for (int pixels = promptPixels; pixels >= promptPixels - 1; --pixels) {
        if (fits({m_prompt}, pixels))
            return show({m_prompt}, pixels);
    }
    // Finds the last opening parenthesis, ASCII or full-width. Without one both searches give -1,
    // and at 0 there would be no first line, so neither case is split.
    const qsizetype hint = std::max(m_prompt.lastIndexOf(u'('), m_prompt.lastIndexOf(QChar(0xFF08)));
    if (hint > 0) {
        const QStringList lines{m_prompt.left(hint).trimmed(), m_prompt.mid(hint).trimmed()};
        // Two lines are tried at 11, 10 and 9 pixels.
        for (int pixels = promptPixels - 1; pixels >= smallestPromptPixels; --pixels) {
            if (fits(lines, pixels))
                return show(lines, pixels);
        }
    }
    const QFont smallest = Styles::font(smallestPromptPixels);
    show({QFontMetrics(smallest).elidedText(m_prompt, Qt::ElideRight, room)}, smallestPromptPixels);
}

void ShortcutRecorder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF field = QRectF(0, 0, width(), fieldHeight);
    if (m_recording) {
        p.setBrush(Styles::primary(palette(), 0.1));
        p.setPen(QPen(Theme::accent(), 1.5));
        // Half of the 1.5 pen lies outside the path; the inset of 0.75 keeps it within the field.
        p.drawRoundedRect(field.adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
    } else {
        p.setBrush(Styles::primary(palette(), 0.05));
        p.setPen(FocusRing::shows(this) ? QPen(Theme::accent(), 1) : QPen(Styles::primary(palette(), 0.12), 0.5));
        p.drawRoundedRect(field.adjusted(0.25, 0.25, -0.25, -0.25), 7, 7);
    }
}
