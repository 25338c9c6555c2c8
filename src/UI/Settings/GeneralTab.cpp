#include "GeneralTab.h"

#include "FooterNote.h"
#include "RowDivider.h"
#include "SettingsCard.h"
#include "SettingsRow.h"
#include "ShortcutRecorder.h"
#include "Core/AppSettings.h"
#include "Support/AppLanguage.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Controls/MSDropdown.h"
#include "UI/Controls/Switch.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

TriggerShortcut parsedOr(const QString &text, const TriggerShortcut &fallback)
{
    return TriggerShortcut::fromStorage(text).value_or(fallback);
}

MSDropdown *dropdown(QWidget *parent)
{
    auto *d = child<MSDropdown>(parent);
    d->setFixedSize(180, 28);
    return d;
}

QList<MSDropdown::Option> languages(MSDropdown::Option first)
{
    QList<MSDropdown::Option> options{first};
    for (AppLanguage language : AppLanguage::allCases())
        options.append({language.code(), language.displayName()});
    return options;
}

} // namespace

GeneralTab::GeneralTab(AppSettings &settings, L10n &l10n, TypingTracker &tracker, EventTap &tap, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_l10n(l10n)
    , m_tap(tap)
    , m_run(child<ShortcutRecorder>(this, tracker, l10n))
    , m_line(child<ShortcutRecorder>(this, tracker, l10n))
    , m_target(dropdown(this))
    , m_quality(dropdown(this))
    , m_speed(dropdown(this))
    , m_language(dropdown(this))
    , m_hud(child<Switch>(this))
    , m_sound(child<Switch>(this))
    , m_launch(child<Switch>(this))
    , m_footer(child<FooterNote>(this))
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    const auto card = [&](std::initializer_list<std::tuple<QWidget *, const char *, const char *>> rows) {
        auto *c = child<SettingsCard>(this);
        bool first = true;
        for (const auto &[control, title, subtitle] : rows) {
            if (!first)
                c->add(child<RowDivider>(c));
            first = false;
            auto *row = child<SettingsRow>(c, control);
            m_rows.append({row, title, subtitle});
            c->add(row);
        }
        stack->addWidget(c);
    };
    card({{m_run, "gen.trigger", "gen.triggerSub"}, {m_line, "gen.triggerLine", "gen.triggerLineSub"}});
    card({{m_target, "gen.target", "gen.targetSub"},
          {m_quality, "gen.quality", "gen.qualitySub"},
          {m_speed, "gen.speed", "gen.speedSub"},
          {m_hud, "gen.hud", "gen.hudSub"},
          {m_sound, "gen.sound", nullptr}});
    card({{m_launch, "gen.launchLogin", nullptr}, {m_language, "gen.language", "gen.languageSub"}});
    stack->addWidget(m_footer);
    stack->addStretch(1);

    // Starting one recorder ends the other's recording: the keyboard watch has one hook.
    m_run->setOtherTrigger(m_line);
    m_line->setOtherTrigger(m_run);
    connect(m_run, &ShortcutRecorder::recordingStarted, m_line, &ShortcutRecorder::stop);
    connect(m_line, &ShortcutRecorder::recordingStarted, m_run, &ShortcutRecorder::stop);
    connect(m_run, &ShortcutRecorder::recorded, this, [this](const TriggerShortcut &s) { store(Which::run, s); });
    connect(m_line, &ShortcutRecorder::recorded, this, [this](const TriggerShortcut &s) { store(Which::line, s); });
    connect(&m_tap, &EventTap::swallowedShortcutsApplied, this, &GeneralTab::shortcutsApplied);

    connect(m_target, &MSDropdown::picked, &settings, &AppSettings::setTargetLanguage);
    connect(m_quality, &MSDropdown::picked, &settings, &AppSettings::setConversionQuality);
    connect(m_speed, &MSDropdown::picked, &settings, &AppSettings::setConversionSpeed);
    connect(m_language, &MSDropdown::picked, this, [this](const QString &code) {
        const std::optional<QString> value = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
        m_settings.setLanguageCode(value);
        m_l10n.apply(value);
    });
    connect(m_hud, &Switch::toggled, &settings, &AppSettings::setShowHUD);
    connect(m_sound, &Switch::toggled, &settings, &AppSettings::setSoundEnabled);
    connect(m_launch, &Switch::toggled, &settings, &AppSettings::setLaunchAtLogin);

    // Every change of the store shows in place; nothing is rebuilt, so focus and a recording survive.
    for (auto changed : {&AppSettings::triggerKeyChanged, &AppSettings::lineTriggerKeyChanged,
                         &AppSettings::targetLanguageChanged, &AppSettings::conversionQualityChanged,
                         &AppSettings::conversionSpeedChanged, &AppSettings::showHUDChanged,
                         &AppSettings::soundEnabledChanged, &AppSettings::launchAtLoginChanged,
                         &AppSettings::languageCodeChanged})
        connect(&settings, changed, this, &GeneralTab::readSettings);

    followLanguage(l10n, this, [this] { retranslate(); });
}

GeneralTab::~GeneralTab() = default;

void GeneralTab::retranslate()
{
    for (const RowTexts &r : std::as_const(m_rows)) {
        r.row->setTitle(m_l10n.string(QString::fromLatin1(r.title)));
        r.row->setSubtitle(r.subtitle ? std::optional<QString>(m_l10n.string(QString::fromLatin1(r.subtitle))) : std::nullopt);
    }
    const auto text = [this](const char *key) { return m_l10n.string(QString::fromLatin1(key)); };
    m_target->setOptions(languages({QStringLiteral("auto"), text("gen.targetAuto")}));
    m_quality->setOptions({{QStringLiteral("fast"), text("gen.qualityFast")},
                           {QStringLiteral("accurate"), text("gen.qualityAccurate")}});
    m_speed->setOptions({{QStringLiteral("default"), text("gen.speedDefault")},
                         {QStringLiteral("fast"), text("gen.speedFast")}});
    m_language->setOptions(languages({QString(), text("common.systemDefault")}));
    m_footer->setText(text("gen.footer"));
    // 180 points wide, or wider where a language's longest option would not fit.
    for (MSDropdown *d : {m_target, m_quality, m_speed, m_language})
        d->setFixedWidth(qMax(180, d->widthForLongestOption()));
    readSettings();
}

void GeneralTab::readSettings()
{
    if (!m_run->isRecording())
        m_run->setShortcut(parsedOr(m_settings.triggerKey(), TriggerShortcut::defaultRunTrigger()));
    if (!m_line->isRecording())
        m_line->setShortcut(parsedOr(m_settings.lineTriggerKey(), TriggerShortcut::defaultLineTrigger()));
    m_target->setSelection(m_settings.targetLanguage());
    m_quality->setSelection(m_settings.conversionQuality());
    m_speed->setSelection(m_settings.conversionSpeed());
    m_language->setSelection(m_settings.languageCode().value_or(QString()));
    for (auto [control, value] : {std::pair{m_hud, m_settings.showHUD()}, std::pair{m_sound, m_settings.soundEnabled()},
                                  std::pair{m_launch, m_settings.launchAtLogin()}}) {
        const QSignalBlocker quiet(control);
        control->setChecked(value);
    }
}

void GeneralTab::store(Which which, const TriggerShortcut &shortcut)
{
    const QString previous = which == Which::run ? m_settings.triggerKey() : m_settings.lineTriggerKey();
    // A running watch reports whether it could take the new combination; until then the old text is kept
    // aside to be put back.
    if (m_tap.isStarted())
        m_pending = Pending{which, previous, EventTap::Shortcut{shortcut.keyCode, shortcut.modifiers}};
    if (which == Which::run)
        m_settings.setTriggerKey(shortcut.storage());
    else
        m_settings.setLineTriggerKey(shortcut.storage());
}

void GeneralTab::shortcutsApplied(const QList<EventTap::Shortcut> &refused)
{
    if (!m_pending)
        return;
    const Pending pending = *std::exchange(m_pending, std::nullopt);
    if (!refused.contains(pending.wanted))
        return;
    ShortcutRecorder *recorder = pending.which == Which::run ? m_run : m_line;
    if (pending.which == Which::run)
        m_settings.setTriggerKey(pending.previous);
    else
        m_settings.setLineTriggerKey(pending.previous);
    recorder->setUnavailable(true);
}
