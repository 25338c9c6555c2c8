#pragma once

#include "OKStep.h"

#include <QList>
#include <QObject>
#include <memory>

class Accessibility;
class AppSettings;
class L10n;
class OnboardingKitController;

// The first-run window: welcome, the accessibility permission, a short tutorial and the two consent
// switches. Leaving the last page forward or closing the window marks the onboarding completed; the next
// show starts a new window from the beginning. Main thread only.
class OnboardingWindowController : public QObject
{
    Q_OBJECT
public:
    OnboardingWindowController(AppSettings &settings, L10n &l10n, Accessibility &accessibility,
                               QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    // Opens the window (at the permission page when asked), or brings the open one to the front.
    void show(bool startAtPermissions);

    // The kit while a window exists or is being built.
    OnboardingKitController *kit() const { return m_kit.get(); }

private:
    QList<OKStep> makeSteps() const;
    OKStep welcomeStep() const;
    OKStep permissionsStep() const;
    OKStep tutorialStep() const;
    OKStep consentStep() const;
    QStringList triggerChips() const;
    bool trusted() const;
    void ended();

    AppSettings &m_settings;
    L10n &m_l10n;
    Accessibility &m_accessibility;
    std::unique_ptr<OnboardingKitController> m_kit;
};
