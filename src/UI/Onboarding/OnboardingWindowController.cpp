#include "OnboardingWindowController.h"

#include "BeforeAfterDemo.h"
#include "OKConsentRow.h"
#include "OKHintRow.h"
#include "OKPermissionRow.h"
#include "OKPlainButton.h"
#include "OKReadyHeader.h"
#include "OKStepHeader.h"
#include "OKStrings.h"
#include "OKWelcomeHeader.h"
#include "OnboardingKitController.h"
#include "Core/AppSettings.h"
#include "Core/Permissions.h"
#include "Core/TriggerShortcut.h"
#include "Platform/Accessibility.h"
#include "Platform/AccessibilityStatus.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/Style/Styles.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A column of parts, as one part of a page.
struct Column
{
    Column(int spacing, int top)
        : box(std::make_unique<QWidget>())
        , stack(child<QVBoxLayout>(box.get()))
    {
        stack->setContentsMargins(0, top, 0, 0);
        stack->setSpacing(spacing);
    }

    template <typename T, typename... Args>
    T *add(Args &&...args)
    {
        T *part = child<T>(box.get(), std::forward<Args>(args)...);
        stack->addWidget(part);
        return part;
    }

    std::unique_ptr<QWidget> box;
    QVBoxLayout *stack;
};

// The text of a key in the interface language of the moment, for the pages to read again at each redraw.
auto localized(const L10n &l10n)
{
    return [l10n = &l10n](const char *key) { return l10n->string(QString::fromLatin1(key)); };
}

// Undo, as the tutorial's last hint shows it.
QStringList undoKeys()
{
    return {QStringLiteral("Ctrl"), QStringLiteral("Z")};
}

} // namespace

OnboardingWindowController::OnboardingWindowController(AppSettings &settings, L10n &l10n,
                                                       Accessibility &accessibility, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_l10n(l10n)
    , m_accessibility(accessibility)
{
    // The pages show texts and settings: a new language or a synced setting shows at once.
    const auto redraw = [this] {
        if (m_kit)
            m_kit->redraw();
    };
    connect(&m_l10n, &L10n::languageChanged, this, redraw);
    connect(&m_settings, &AppSettings::triggerKeyChanged, this, redraw);
    connect(&m_settings, &AppSettings::improveDataSharingChanged, this, redraw);
    connect(&m_settings, &AppSettings::crashReportingEnabledChanged, this, redraw);
    // The permission page follows the desktop's accessibility switch as it changes, and waits for nothing else.
    connect(&AccessibilityStatus::shared(), &AccessibilityStatus::changed, this, [this] {
        if (m_kit)
            m_kit->grantChanged();
    });
}

OnboardingWindowController::~OnboardingWindowController() = default;

void OnboardingWindowController::show(bool startAtPermissions)
{
    if (!m_kit) {
        const QPointer<OnboardingWindowController> self(this);
        AppSettings *settings = &m_settings;
        L10n *l10n = &m_l10n;
        const auto ended = [self, settings] {
            settings->setOnboardingCompleted(true);
            if (self)
                self->ended();
        };
        const auto text = [l10n](const char *key) {
            return [l10n, key] { return l10n->string(QString::fromLatin1(key)); };
        };
        m_kit = std::make_unique<OnboardingKitController>(
            QStringList{},
            [text] {
                return OKStrings{text("onb.continue"), text("onb.start"), text("onb.waiting"), text("onb.skipPerm"),
                                 text("common.back")};
            },
            [self] { return self ? self->makeSteps() : QList<OKStep>{}; }, ended, ended);
    }
    m_kit->show(startAtPermissions);
}

void OnboardingWindowController::ended()
{
    // The kit is the caller: it goes once its callback has returned.
    if (m_kit)
        m_kit.release()->deleteLater();
}

bool OnboardingWindowController::trusted() const
{
    return m_accessibility.isProcessTrusted(false);
}

QStringList OnboardingWindowController::triggerChips() const
{
    return TriggerShortcut::fromStorage(m_settings.triggerKey())
        .value_or(TriggerShortcut::defaultRunTrigger())
        .chips();
}

QList<OKStep> OnboardingWindowController::makeSteps() const
{
    return {welcomeStep(), permissionsStep(), tutorialStep(), consentStep()};
}

OKStep OnboardingWindowController::welcomeStep() const
{
    const auto text = localized(m_l10n);

    OKStep welcome;
    welcome.kind = OKStep::Kind::welcome;
    welcome.content = [text] {
        auto header = std::make_unique<OKWelcomeHeader>(QStringLiteral("Velloq"), text("onb.welcomeBody"));
        OKWelcomeHeader *raw = header.get();
        OKContent content;
        content.parts.push_back(std::move(header));
        content.redraw = [raw, text] { raw->setTexts(QStringLiteral("Velloq"), text("onb.welcomeBody")); };
        return content;
    };
    return welcome;
}

OKStep OnboardingWindowController::permissionsStep() const
{
    const OnboardingWindowController *self = this;
    const auto text = localized(m_l10n);

    OKStep permissions;
    permissions.kind = OKStep::Kind::permissions;
    permissions.requiredGranted = [self] { return self->trusted(); };
    permissions.skippable = true;
    permissions.content = [self, text] {
        const auto texts = [text] {
            return OKPermissionRow::Texts{text("perm.ax"), text("perm.axWhy"), text("common.grant"), text("common.granted")};
        };
        auto header = std::make_unique<OKStepHeader>(text("onb.permTitle"), std::nullopt);
        auto row = std::make_unique<OKPermissionRow>(QStringLiteral("keyboard"), texts(), self->trusted(),
                                                     [] { Permissions::requestAccessibility(); });
        auto open = std::make_unique<OKPlainButton>(text("onb.openSettings"), OKPlainButton::Tone::accent);
        // Where nothing could be opened, the page says where the switch is; it sits under the link, so nothing
        // above it moves.
        Column noteBox(0, 0);
        QLabel *note = Styles::label(noteBox.box.get(), 11, QFont::Normal, true);
        note->setAlignment(Qt::AlignHCenter);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Styles::setSecondary(note);
        noteBox.stack->addWidget(note);
        auto openFailed = std::make_shared<bool>(false);
        QObject::connect(open.get(), &QPushButton::clicked, open.get(), [self, openFailed] {
            *openFailed = !Permissions::openAccessibilitySettings();
            if (self->kit())
                self->kit()->redraw();
        });
        OKContent content;
        content.redraw = [self, text, texts, openFailed, header = header.get(), row = row.get(), open = open.get(),
                          noteBox = noteBox.box.get(), note] {
            header->setTexts(text("onb.permTitle"), std::nullopt);
            row->setState(texts(), self->trusted());
            open->setText(text("onb.openSettings"));
            open->updateGeometry();
            note->setText(text("onb.axWhere"));
            noteBox->setVisible(*openFailed);
        };
        content.parts.push_back(std::move(header));
        content.parts.push_back(std::move(row));
        content.parts.push_back(std::move(open));
        content.parts.push_back(std::move(noteBox.box));
        return content;
    };
    return permissions;
}

OKStep OnboardingWindowController::tutorialStep() const
{
    const OnboardingWindowController *self = this;
    const auto text = localized(m_l10n);

    OKStep tutorial;
    tutorial.kind = OKStep::Kind::tutorial;
    tutorial.content = [self, text] {
        auto demo = std::make_unique<BeforeAfterDemo>();
        // The header with 6 points more above it.
        Column headerBox(0, 6);
        auto *header = headerBox.add<OKStepHeader>(text("onb.tutTitle"), std::optional<QString>(text("onb.tutBody")));
        const QStringList chips = self->triggerChips();
        Column hintBox(8, 0);
        const QList<OKHintRow *> hints{
            hintBox.add<OKHintRow>(QStringList{}, std::optional<QString>(QStringLiteral("keyboard")), text("onb.tutType")),
            hintBox.add<OKHintRow>(chips, std::optional<QString>(), text("onb.tutConvert")),
            hintBox.add<OKHintRow>(chips, std::optional<QString>(), text("onb.tutAgain")),
            hintBox.add<OKHintRow>(undoKeys(), std::optional<QString>(), text("onb.tutUndo")),
        };
        OKContent content;
        content.redraw = [self, text, demo = demo.get(), header, hints] {
            const QStringList chips = self->triggerChips();
            demo->setState(text("onb.demoBefore"), text("onb.demoAfter"), chips);
            header->setTexts(text("onb.tutTitle"), text("onb.tutBody"));
            hints[0]->setState({}, text("onb.tutType"));
            hints[1]->setState(chips, text("onb.tutConvert"));
            hints[2]->setState(chips, text("onb.tutAgain"));
            hints[3]->setState(undoKeys(), text("onb.tutUndo"));
        };
        content.parts.push_back(std::move(demo));
        content.parts.push_back(std::move(headerBox.box));
        content.parts.push_back(std::move(hintBox.box));
        return content;
    };
    return tutorial;
}

OKStep OnboardingWindowController::consentStep() const
{
    const OnboardingWindowController *self = this;
    const auto text = localized(m_l10n);

    OKStep consent;
    consent.kind = OKStep::Kind::consent;
    consent.content = [self, text] {
        AppSettings *settings = &self->m_settings;
        auto header = std::make_unique<OKReadyHeader>(text("onb.readyTitle"), std::nullopt);
        Column rows(10, 0);
        auto *improve = rows.add<OKConsentRow>(
            text("onb.improveTitle"), text("onb.improveBody"),
            OKConsentRow::Binding{[settings] { return settings->improveDataSharing(); },
                                  [settings](bool on) { settings->setImproveDataSharing(on); }});
        auto *crash = rows.add<OKConsentRow>(
            text("onb.crashTitle"), text("onb.crashBody"),
            OKConsentRow::Binding{[settings] { return settings->crashReportingEnabled(); },
                                  [settings](bool on) { settings->setCrashReportingEnabled(on); }});
        OKContent content;
        content.redraw = [text, header = header.get(), improve, crash] {
            header->setTexts(text("onb.readyTitle"), std::nullopt);
            improve->setTexts(text("onb.improveTitle"), text("onb.improveBody"));
            crash->setTexts(text("onb.crashTitle"), text("onb.crashBody"));
        };
        content.parts.push_back(std::move(header));
        content.parts.push_back(std::move(rows.box));
        return content;
    };
    return consent;
}
