/*
 * Joins the updater to its window: a finished check comes in by signal, is dropped if it is
 * automatic and brings no newer release, and otherwise fills and presents the one window, made on
 * first need and reused.
 */
#include "UpdaterController.h"

#include "UpdateWindow.h"

UpdaterController::UpdaterController(UserDefaults &defaults, QUrl feed, QString currentVersion, L10n &l10n,
                                     Updater::Options options, QObject *parent)
    : QObject(parent), m_l10n(l10n), m_updater(defaults, std::move(feed), std::move(currentVersion), options)
{
    // Connected before the start, so no result can be missed.
    connect(&m_updater, &Updater::checkFinished, this, &UpdaterController::finished);
    m_updater.start();
}

UpdaterController::~UpdaterController() = default;

UpdateWindow &UpdaterController::ensureWindow()
{
    if (!m_window)
        m_window = std::make_unique<UpdateWindow>(m_l10n, m_updater.currentVersion());
    return *m_window;
}

void UpdaterController::checkForUpdates()
{
    UpdateWindow &shown = ensureWindow();
    // The progress goes up before the check starts, so it can't overwrite a result that arrives at
    // once.
    shown.showChecking();
    shown.present();
    m_updater.checkForUpdates();
}

void UpdaterController::finished(const Updater::Outcome &outcome, bool userInitiated)
{
    // Nobody asked: only news is worth a window.
    if (!userInitiated && outcome.kind != Updater::Outcome::Kind::newer)
        return;
    UpdateWindow &shown = ensureWindow();
    shown.showOutcome(outcome);
    shown.present();
}
