#include "TypingTracker.h"

#include "Core/AppSettings.h"
#include "Support/DebugLog.h"
#include "Platform/Accessibility.h"
#include "Platform/AccessibilityStatus.h"
#include "Platform/InputSources.h"
#include "Platform/VirtualKey.h"
#include "Platform/Workspace.h"
#include "Core/Text/Typing/InputSource.h"
#include "Support/Graphemes.h"

#include <QMetaMethod>
#include <QMetaObject>

namespace {

constexpr quint64 controlOrCommand = EventTap::controlFlag | EventTap::commandFlag;

bool matches(const TriggerShortcut &shortcut, qint64 keyCode, quint64 flags)
{
    return shortcut.keyCode == keyCode && ((shortcut.modifiers ^ flags) & EventTap::shortcutMask) == 0;
}

bool isSkippedCharacter(QStringView character)
{
    const char32_t first = (character.size() >= 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        ? QChar::surrogateToUcs4(character[0], character[1])
        : character[0].unicode();
    return TextRun::isLineBreak(first) || first < 0x20;
}

} // namespace

TypingTracker::TypingTracker(Services services, QObject *parent)
    : QObject(parent)
    , m_tap(services.tap)
    , m_accessibility(services.accessibility)
    , m_accessibilityStatus(services.accessibilityStatus)
    , m_settings(services.settings)
    , m_workspace(services.workspace)
    , m_inputSources(services.inputSources)
    , m_clock(services.clock)
    , m_isASCIIInput(InputSource::isASCIIMode(services.inputSources))
{
}

TypingTracker::~TypingTracker()
{
    if (m_tapInstalled)
        m_tap.stop();
}

void TypingTracker::start()
{
    if (m_started)
        return;
    m_started = true;
    m_refreshTimer = std::make_unique<ClockTimer>(m_clock, this, [this] { updateEnabled(); });
    // Both conditions announce their changes, so an idle agent has nothing to poll; the tap reports being
    // switched off itself (handle()).
    connect(&m_accessibilityStatus, &AccessibilityStatus::changed, this, [this] { updateEnabled(); });
    connect(&m_settings, &AppSettings::conversionEnabledChanged, this, [this] { updateEnabled(); });
    updateEnabled();
    connect(&m_workspace, &Workspace::applicationActivated, this,
            [this](const QString &bundleIdentifier, qint64) {
                const QString reason = QStringLiteral("app activated: ")
                    + (bundleIdentifier.isEmpty() ? QStringLiteral("?") : bundleIdentifier);
                QMetaObject::invokeMethod(
                    this,
                    [this, reason] {
                        m_buffer.clear();
                        emit userEdit(reason);
                    },
                    Qt::QueuedConnection);
            });
    connect(&m_inputSources, &InputSources::selectedSourceChanged, this, [this] {
        QMetaObject::invokeMethod(this, [this] { inputSourceChanged(); }, Qt::QueuedConnection);
    });
    connect(&m_settings, &AppSettings::triggerKeyChanged, this, [this] { publishSwallowedShortcuts(); });
    connect(&m_settings, &AppSettings::lineTriggerKeyChanged, this, [this] { publishSwallowedShortcuts(); });
}

void TypingTracker::updateEnabled()
{
    const bool wanted = m_settings.conversionEnabled() && m_accessibility.isProcessTrusted(false);
    if (wanted) {
        installTapIfNeeded();
        if (m_tapInstalled && !m_tap.isEnabled()) {
            m_tap.setEnabled(true);
            DebugLog::log(QStringLiteral("event tap re-enabled by poll (was silently disabled)"));
        }
    } else {
        removeTap();
    }
    // A tap that could not be made is tried again every 2 seconds until it is.
    if (!m_refreshTimer)
        return;
    if (wanted && !m_tapInstalled) {
        if (!m_refreshTimer->isActive())
            m_refreshTimer->start(refreshIntervalMs, true);
    } else {
        m_refreshTimer->stop();
    }
}

void TypingTracker::installTapIfNeeded()
{
    if (m_tapInstalled)
        return;
    publishSwallowedShortcuts();
    if (!m_tap.start([this](const EventTap::Event &event) { return handle(event); })) {
        DebugLog::log(QStringLiteral("event tap creation failed (accessibility not granted?)"));
        return;
    }
    m_tapInstalled = true;
    m_tap.setEnabled(true);
    DebugLog::log(QStringLiteral("event tap installed"));
}

void TypingTracker::removeTap()
{
    if (!m_tapInstalled)
        return;
    m_tap.setEnabled(false);
    m_tap.stop();
    m_tapInstalled = false;
    m_buffer.clear();
    DebugLog::log(QStringLiteral("event tap removed"));
}

std::optional<QPointF> TypingTracker::recentClickPoint() const
{
    if (!m_lastClick)
        return std::nullopt;
    if (m_clock.monotonicMs() - m_lastClick->atMs < clickMemoryMs)
        return m_lastClick->point;
    return std::nullopt;
}

EventTap::Disposition TypingTracker::handle(const EventTap::Event &event)
{
    switch (event.type) {
    case EventTap::EventType::LeftMouseDown:
    case EventTap::EventType::RightMouseDown:
    case EventTap::EventType::OtherMouseDown:
        m_lastClick = Click{m_workspace.pointerPosition(), m_clock.monotonicMs()};
        m_buffer.clear();
        emit userEdit(QStringLiteral("mouse down"));
        return EventTap::Disposition::Pass;
    case EventTap::EventType::KeyDown:
        return handleKeyDown(event);
    case EventTap::EventType::ScrollWheel:
        emit scroll();
        return EventTap::Disposition::Pass;
    case EventTap::EventType::TapDisabledByTimeout:
    case EventTap::EventType::TapDisabledByUserInput:
        DebugLog::log(QStringLiteral("event tap disabled by system — re-enabling"));
        m_buffer.clear();
        if (m_tapInstalled)
            m_tap.setEnabled(true);
        return EventTap::Disposition::Pass;
    }
    return EventTap::Disposition::Pass;
}

EventTap::Disposition TypingTracker::handleKeyDown(const EventTap::Event &event)
{
    if (isRecordingShortcut) {
        if (isSignalConnected(QMetaMethod::fromSignal(&TypingTracker::recordKey))
            && m_workspace.isThisApplicationActive()) {
            const qint64 keyCode = event.keyCode;
            const quint64 flags = event.flags;
            QMetaObject::invokeMethod(
                this,
                [this, keyCode, flags] { emit recordKey(keyCode, flags); },
                Qt::QueuedConnection);
            return EventTap::Disposition::Swallow;
        }
        return EventTap::Disposition::Pass;
    }
    if (event.sourceUserData == EventTap::syntheticEventTag)
        return EventTap::Disposition::Pass;
    if (m_tap.isSecureInputEnabled() || m_inputSources.isSecureEventInputEnabled()) {
        m_buffer.clear();
        return EventTap::Disposition::Pass;
    }

    const qint64 keyCode = event.keyCode;
    const quint64 flags = event.flags;
    const Triggers &triggers = currentTriggers();
    std::optional<TextRun::Scope> scope;
    if (matches(triggers.run, keyCode, flags))
        scope = TextRun::Scope::Run;
    else if (matches(triggers.line, keyCode, flags))
        scope = TextRun::Scope::Line;
    if (scope) {
        const TextRun::Scope s = *scope;
        QMetaObject::invokeMethod(
            this,
            [this, keyCode, flags, s] { emit trigger(keyCode, flags, s); },
            Qt::QueuedConnection);
        return EventTap::Disposition::Swallow;
    }

    emit userEdit(keyReason(keyCode));

    if (!m_isASCIIInput || (flags & controlOrCommand) != 0) {
        m_buffer.clear();
        return EventTap::Disposition::Pass;
    }
    switch (keyCode) {
    case VirtualKey::Return: case VirtualKey::Tab: case VirtualKey::Escape: case VirtualKey::KeypadEnter:
    case VirtualKey::Home: case VirtualKey::PageUp: case VirtualKey::End: case VirtualKey::PageDown:
    case VirtualKey::LeftArrow: case VirtualKey::RightArrow: case VirtualKey::DownArrow: case VirtualKey::UpArrow:
        m_buffer.clear();
        break;
    case VirtualKey::Delete:
        // Option+Delete removes a whole word, which the buffer cannot follow.
        if (flags & EventTap::optionFlag)
            m_buffer.clear();
        else
            m_buffer.removeLast();
        break;
    case VirtualKey::ForwardDelete:
        // Forward Delete removes text after the caret; the buffer holds only what is before it.
        if (flags & EventTap::optionFlag)
            m_buffer.clear();
        break;
    default:
        append(event);
        break;
    }
    return EventTap::Disposition::Pass;
}

void TypingTracker::append(const EventTap::Event &event)
{
    const QStringView text = event.textView();
    if (text.isEmpty())
        return;
    if (text.size() == 1 && !text[0].isSurrogate()) {
        if (!isSkippedCharacter(text))
            m_buffer.append(text);
        return;
    }
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const QStringView character = text.sliced(bounds[i], bounds[i + 1] - bounds[i]);
        if (!isSkippedCharacter(character))
            m_buffer.append(character);
    }
}

void TypingTracker::inputSourceChanged()
{
    const bool ascii = InputSource::isASCIIMode(m_inputSources);
    if (ascii == m_isASCIIInput)
        return;
    m_isASCIIInput = ascii;
    m_buffer.clear();
    DebugLog::log(QStringLiteral("input source changed — ascii=%1, typing buffer dropped")
                      .arg(ascii ? QStringLiteral("true") : QStringLiteral("false")));
}

const TypingTracker::Triggers &TypingTracker::currentTriggers()
{
    // Read fresh on every key press; parsed again only when the stored text changed.
    const QString runText = m_settings.triggerKey();
    const QString lineText = m_settings.lineTriggerKey();
    if (!m_triggersLoaded || runText != m_triggers.runText) {
        m_triggers.runText = runText;
        m_triggers.run = TriggerShortcut::fromStorage(runText).value_or(TriggerShortcut::defaultRunTrigger());
    }
    if (!m_triggersLoaded || lineText != m_triggers.lineText) {
        m_triggers.lineText = lineText;
        m_triggers.line = TriggerShortcut::fromStorage(lineText).value_or(TriggerShortcut::defaultLineTrigger());
    }
    m_triggersLoaded = true;
    return m_triggers;
}

void TypingTracker::publishSwallowedShortcuts()
{
    const Triggers &triggers = currentTriggers();
    m_tap.setSwallowedShortcuts({EventTap::Shortcut{triggers.run.keyCode, triggers.run.modifiers},
                                 EventTap::Shortcut{triggers.line.keyCode, triggers.line.modifiers}});
}

const QString &TypingTracker::keyReason(qint64 keyCode)
{
    if (keyCode >= 0 && keyCode < qint64(m_keyReasons.size())) {
        QString &reason = m_keyReasons[size_t(keyCode)];
        if (reason.isNull())
            reason = QStringLiteral("key %1").arg(keyCode);
        return reason;
    }
    m_otherKeyReason = QStringLiteral("key %1").arg(keyCode);
    return m_otherKeyReason;
}
