/*
 * Builds the tab's widgets once and afterwards only updates them in place. A toggle by the user
 * goes straight to the settings or the updater, and the settings' change signals lead back to
 * refresh(), which sets the switches with their signals blocked so that the round trip ends there.
 * The updater's switch is read anew in showEvent() instead. The updater may be null; the update
 * row, its button and its switch then don't exist.
 */
#include "AboutTab.h"

#include "AppIconView.h"
#include "RowDivider.h"
#include "SettingsCard.h"
#include "SettingsRow.h"
#include "UpdaterController.h"
#include "BuildConfig.h"
#include "Core/AppSettings.h"
#include "Platform/Workspace.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/Controls/FocusRing.h"
#include "UI/FollowLanguage.h"
#include "UI/Controls/PillButton.h"
#include "UI/Style/Styles.h"
#include "UI/Controls/Switch.h"
#include "UI/Style/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QUrl productPage()
{
    // In strict mode a malformed address gives an invalid, empty QUrl instead of being corrected
    // by guesswork.
    return QUrl(QString::fromUtf8(BuildConfig::productPage), QUrl::StrictMode);
}
} // namespace

QString AboutTab::version()
{
    const QString built = QString::fromUtf8(BuildConfig::version);
    return built.isEmpty() ? QStringLiteral("0.1.0 (dev)") : built;
}

AboutTab::AboutTab(AppSettings &settings, L10n &l10n, UpdaterController *updater, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_l10n(l10n), m_updater(updater)
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto *header = child<SettingsCard>(this);
    auto *body = child<QWidget>(header);
    auto *column = child<QVBoxLayout>(body);
    column->setContentsMargins(16, 26, 16, 26);
    column->setSpacing(10);
    // Made first, so the labels under it are drawn over the artwork's margin rather than under it.
    auto *icon = child<AppIconView>(body, 72);
    auto *name = Styles::label(body, 20, QFont::Bold, false);
    name->setText(QStringLiteral("Velloq"));
    m_tagline = Styles::label(body, 12);
    m_languages = Styles::label(body, 11);
    m_version = Styles::label(body, 11, QFont::Normal, false);
    m_copyright = Styles::label(body, 11, QFont::Normal, false);
    Styles::setColor(m_tagline, Styles::secondary(palette()));
    // These three share the fainter colour, while the tagline above them keeps the secondary one.
    for (QLabel *l : {m_languages, m_version, m_copyright})
        Styles::setColor(l, Styles::tertiary(palette()));
    m_link = child<QPushButton>(body);
    child<FocusRing>(m_link, m_link);
    m_link->setFlat(true);
    m_link->setFont(Styles::font(12));
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; }").arg(Theme::accent().name()));
    const QUrl page = productPage();
    // Without its scheme the address still starts with two slashes: "//host/path" becomes
    // "host/path".
    m_link->setText(page.toString(QUrl::RemoveScheme).mid(2)); // without "https://"
    // The address is captured by value because the local variable is gone by the time of a click.
    connect(m_link, &QPushButton::clicked, this, [page] { Workspace::shared().openUrl(page); });

    column->addWidget(icon, 0, Qt::AlignHCenter);
    // The casts give the list one element type. The order here is the order on screen, below the
    // icon.
    for (QWidget *w : {static_cast<QWidget *>(name), static_cast<QWidget *>(m_tagline),
                       static_cast<QWidget *>(m_languages), static_cast<QWidget *>(m_version),
                       static_cast<QWidget *>(m_link), static_cast<QWidget *>(m_copyright)}) {
        // A label fills the column's width and centres its text. The link button is centred as a
        // widget instead, so it keeps its own width and the empty space beside it doesn't react to
        // clicks.
        if (auto *label = qobject_cast<QLabel *>(w)) {
            label->setAlignment(Qt::AlignHCenter);
            column->addWidget(label);
        } else {
            column->addWidget(w, 0, Qt::AlignHCenter);
        }
    }
    header->add(body);
    stack->addWidget(header);

    auto *switches = child<SettingsCard>(this);
    m_switchCard = switches;
    // Without an updater this block is skipped, divider included, and the three pointers keep
    // their null defaults. Code that uses them has to test for that, as refresh() and showEvent()
    // do; so do callers of the matching getters.
    if (m_updater) {
        auto *control = child<QWidget>(switches);
        auto *controls = child<QHBoxLayout>(control);
        controls->setContentsMargins(0, 0, 0, 0);
        controls->setSpacing(8);
        m_checkNow = child<PillButton>(control, QString(), false);
        m_checkNow->setFixedHeight(26);
        m_autoCheck = child<Switch>(control);
        controls->addWidget(m_checkNow);
        controls->addWidget(m_autoCheck);
        m_updateRow = child<SettingsRow>(switches, control);
        switches->add(m_updateRow);
        switches->add(child<RowDivider>(switches));
        connect(m_checkNow, &PillButton::clicked, m_updater, &UpdaterController::checkForUpdates);
        // The updater is the context object, so Qt drops the connection when the updater is
        // destroyed.
        connect(m_autoCheck, &Switch::toggled, m_updater, [this](bool on) { m_updater->setAutomaticallyChecks(on); });
    }
    m_crash = child<Switch>(switches);
    m_crashRow = child<SettingsRow>(switches, m_crash);
    switches->add(m_crashRow);
    switches->add(child<RowDivider>(switches));
    m_improve = child<Switch>(switches);
    m_improveRow = child<SettingsRow>(switches, m_improve);
    switches->add(m_improveRow);
    stack->addWidget(switches);
    stack->addStretch(1);

    connect(m_crash, &Switch::toggled, &settings, &AppSettings::setCrashReportingEnabled);
    connect(m_improve, &Switch::toggled, &settings, &AppSettings::setImproveDataSharing);
    // A change made elsewhere arrives here too, so the switches follow the settings and not just
    // the user's clicks.
    connect(&settings, &AppSettings::crashReportingEnabledChanged, this, &AboutTab::refresh);
    connect(&settings, &AppSettings::improveDataSharingChanged, this, &AboutTab::refresh);
    // Set up last: the crash and improve rows and the labels have no default value in the header,
    // so refresh() must not run before they have all been created.
    followLanguage(l10n, this, [this] { refresh(); });
}

void AboutTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The automatic-check switch shows the updater's own setting each time the card comes on screen.
    if (m_updater) {
        // Without the blocker setChecked() would emit toggled on a change, and the value just read
        // would be written back to the updater.
        const QSignalBlocker quiet(m_autoCheck);
        m_autoCheck->setChecked(m_updater->automaticallyChecks());
    }
}

void AboutTab::refresh()
{
    // Texts are looked up on each call and not stored, so running refresh() again is enough to
    // change the language.
    const auto text = [this](const char *key) { return m_l10n.string(QString::fromLatin1(key)); };
    m_tagline->setText(text("about.tagline"));
    m_languages->setText(text("about.languages"));
    m_version->setText(L10n::format(text("about.version"), version()));
    m_copyright->setText(text("about.copyright"));
    // The row, the button and the switch are created together, so testing the row covers all
    // three.
    if (m_updateRow) {
        m_updateRow->setTitle(text("gen.autoUpdate"));
        m_updateRow->setSubtitle(text("gen.autoUpdateSub"));
        m_checkNow->setButtonTitle(text("common.checkNow"));
        m_autoCheck->setAccessibleName(text("gen.autoUpdate"));
    }
    m_crashRow->setTitle(text("gen.crashReports"));
    m_crashRow->setSubtitle(text("gen.crashReportsSub"));
    m_improveRow->setTitle(text("priv.improve"));
    m_improveRow->setSubtitle(text("priv.improveSub"));
    m_crash->setAccessibleName(text("gen.crashReports"));
    m_improve->setAccessibleName(text("priv.improve"));
    // Both blockers last to the end of the function. They keep the two setChecked() calls below
    // from writing the settings' own values back into the settings.
    const QSignalBlocker quietCrash(m_crash);
    const QSignalBlocker quietImprove(m_improve);
    m_crash->setChecked(m_settings.crashReportingEnabled());
    m_improve->setChecked(m_settings.improveDataSharing());
}
