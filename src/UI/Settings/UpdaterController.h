#pragma once

#include "Support/Updater.h"

#include <QObject>
#include <memory>

class L10n;
class UpdateWindow;
class UserDefaults;

// The program's updater: made at launch when the build names an update feed. Automatic checks run on their
// own and show the update window only when a newer release is out; a check the user asks for shows the
// window at once, with its progress and whatever the check found. Main thread.
class UpdaterController : public QObject
{
    Q_OBJECT
public:
    UpdaterController(UserDefaults &defaults, QUrl feed, QString currentVersion, L10n &l10n,
                      Updater::Options options = {}, QObject *parent = nullptr);
    ~UpdaterController() override;

    Updater &updater() { return m_updater; }
    // The window of the last check shown, if any (tests).
    UpdateWindow *window() const { return m_window.get(); }

    void checkForUpdates();
    bool automaticallyChecks() const { return m_updater.automaticallyChecks(); }
    void setAutomaticallyChecks(bool on) { m_updater.setAutomaticallyChecks(on); }

private:
    void finished(const Updater::Outcome &outcome, bool userInitiated);
    UpdateWindow &ensureWindow();

    L10n &m_l10n;
    Updater m_updater;
    std::unique_ptr<UpdateWindow> m_window;
};
