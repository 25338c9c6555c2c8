#pragma once

#include "Support/Updater.h"

#include <QWidget>
#include <optional>

class L10n;
class QLabel;
class QProgressBar;
class QPushButton;

// What a check for updates found: a newer release with a button that opens its page in the browser, or that
// this version is the newest, or why the check failed. While a check runs it shows its progress.
class UpdateWindow : public QWidget
{
    Q_OBJECT
public:
    UpdateWindow(L10n &l10n, QString currentVersion, QWidget *parent = nullptr);

    void showChecking();
    void showOutcome(const Updater::Outcome &outcome);
    // Shows the window and brings it forward.
    void present();

    QLabel *headline() const { return m_headline; }
    QLabel *body() const { return m_body; }
    QPushButton *openPageButton() const { return m_open; }
    QPushButton *closeButton() const { return m_close; }
    std::optional<QUrl> page() const { return m_page; }

private:
    void retranslate();

    L10n &m_l10n;
    QString m_current;
    std::optional<Updater::Outcome> m_outcome;
    std::optional<QUrl> m_page;
    QLabel *m_headline;
    QLabel *m_body;
    QProgressBar *m_progress;
    QPushButton *m_open;
    QPushButton *m_close;
};
