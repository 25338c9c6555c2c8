#pragma once

#include "Core/Cloud/CloudEnvironment.h"
#include "Core/Cloud/ConvertUsage.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class CloudAccount;
class FooterNote;
class L10n;
class QLabel;
class QPushButton;
class QToolButton;
class SettingsRouter;
class SettingsRow;
class UsageBarRow;

// The usage tab: the plan and the day's and month's use as bars, loaded once each time the tab is shown and
// on request. Signed out (no token in the keychain when it is drawn) it offers the way to the account tab;
// before the first answer it shows a spinner, and after a failed first load the reason and a retry button.
// Figures once shown stay until a later load replaces them. A load that ends after the tab is gone is dropped.
class UsageTab : public QWidget
{
    Q_OBJECT
public:
    enum class View
    {
        signedOut,
        figures,
        error,
        loading,
    };

    // Where the tab looks: whether a token is stored, and the request.
    struct Source
    {
        std::function<bool()> signedIn;
        std::function<QCoro::Task<ConvertUsage::Fetched>()> fetch;

        static Source standard();
        static Source of(CloudEnvironment environment);
    };

    // account: redraws when it changes (the tab still decides from the keychain).
    UsageTab(Source source, SettingsRouter &router, L10n &l10n, CloudAccount *account = nullptr,
             QWidget *parent = nullptr);
    ~UsageTab() override;

    View view() const { return m_view; }
    bool loading() const { return m_loading; }
    const std::optional<ConvertUsage> &usage() const { return m_usage; }
    const std::optional<QDateTime> &updatedAt() const { return m_updatedAt; }

    QPushButton *signInButton() const { return m_signIn; }
    QPushButton *retryButton() const { return m_retry; }
    QToolButton *refreshButton() const { return m_refresh; }
    SettingsRow *errorRow() const { return m_errorRow; }
    QLabel *planChip() const { return m_plan; }
    UsageBarRow *dayRow() const { return m_day; }
    UsageBarRow *monthRow() const { return m_month; }
    QLabel *lastUpdatedLabel() const { return m_lastUpdated; }

    // Starts one load now.
    QCoro::Task<void> reload();
    // Decides the state again from the keychain and the loaded figures.
    void redraw();

    // A short, readable reason for a failed load, in the interface language.
    static QString describe(const L10n &l10n, const ConvertUsage::Fetched &fetched);

protected:
    void showEvent(QShowEvent *event) override;

private:
    Source m_source;
    SettingsRouter &m_router;
    L10n &m_l10n;

    std::optional<ConvertUsage> m_usage;
    std::optional<QString> m_errorText;
    bool m_loading = false;
    std::optional<QDateTime> m_updatedAt;
    View m_view = View::loading;

    QWidget *m_signedOutCard;
    SettingsRow *m_signedOutRow;
    QPushButton *m_signIn;
    QWidget *m_planCard;
    SettingsRow *m_planRow;
    QLabel *m_plan;
    QWidget *m_barsCard;
    UsageBarRow *m_day;
    UsageBarRow *m_month;
    QWidget *m_status;
    QLabel *m_lastUpdated;
    QToolButton *m_refresh;
    QWidget *m_errorCard;
    SettingsRow *m_errorRow;
    QPushButton *m_retry;
    QWidget *m_spinner;
    FooterNote *m_footer;
};
