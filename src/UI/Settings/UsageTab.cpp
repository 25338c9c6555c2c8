/*
 * Loads the usage figures and shows one of four views: signed out, figures, error or spinner.
 * Showing the tab or pressing refresh or retry starts a load, which stores its result in the
 * members and then redraws. The redraw picks the view from the token check and those members, and
 * sets the texts again, so it also serves language and account changes. All the cards are built
 * once in the constructor and afterwards only shown, hidden and refilled.
 */
#include "UsageTab.h"

#include "FooterNote.h"
#include "LocaleDates.h"
#include "RowDivider.h"
#include "SettingsCard.h"
#include "SettingsRouter.h"
#include "SettingsRow.h"
#include "UsageBarRow.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudKeychain.h"
#include "Support/Clock.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/Controls/FocusRing.h"
#include "UI/FollowLanguage.h"
#include "UI/Style/Styles.h"
#include "UI/Style/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The plan name on a faint accent capsule.
class PlanChip : public QLabel
{
public:
    explicit PlanChip(QWidget *parent = nullptr) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(Styles::font(11, QFont::Bold));
        setContentsMargins(8, 3, 8, 3);
        Styles::setColor(this, Theme::accent());
        // Keeps the layout from stretching the label, so the capsule stays as wide as its text and
        // margins.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before the base class opens its own; Qt allows one
            // active painter on a widget at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = Theme::accent();
            fill.setAlphaF(0.12);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            const QRectF r(rect());
            painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        QLabel::paintEvent(event);
    }
};

QLocale localeOf(const L10n &l10n)
{
    // Turns a code such as pt-BR into pt_BR, the separator used in QLocale's names.
    return QLocale(l10n.language().code().replace(u'-', u'_'));
}

// The locale's time with seconds and without the zone.
QString mediumTime(const QLocale &locale, const QTime &time)
{
    // The long format carries the zone as the letter t: "HH:mm:ss t" becomes "HH:mm:ss" once the
    // letter and the space left behind are removed.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(u't');
    return locale.toString(time, format.trimmed());
}

QDateTime moment(double secondsSinceEpoch)
{
    // Scaled to milliseconds before the cast, so part of a second survives: 1.5 becomes 1500. The
    // result is in local time, so the hours and dates shown are the user's.
    return QDateTime::fromMSecsSinceEpoch(qint64(secondsSinceEpoch * 1000.0), Qt::UTC).toLocalTime();
}

} // namespace

UsageTab::Source UsageTab::Source::standard()
{
    return Source{[] {
                      CloudAccount::shared();
                      return CloudKeychain::standard().get(QStringLiteral("cloudToken")).has_value();
                  },
                  [] { return ConvertUsage::fetch(); }};
}

UsageTab::Source UsageTab::Source::of(CloudEnvironment environment)
{
    // Each lambda captures its own copy of the environment, so neither depends on the parameter
    // after this returns.
    return Source{[environment] { return environment.keychain->get(QStringLiteral("cloudToken")).has_value(); },
                  [environment] { return ConvertUsage::fetch(environment); }};
}

UsageTab::UsageTab(Source source, SettingsRouter &router, L10n &l10n, CloudAccount *account, QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_router(router), m_l10n(l10n)
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto *signedOut = child<SettingsCard>(this);
    m_signIn = child<QPushButton>(signedOut);
    child<FocusRing>(m_signIn, m_signIn);
    m_signedOutRow = child<SettingsRow>(signedOut, m_signIn);
    signedOut->add(m_signedOutRow);
    m_signedOutCard = signedOut;

    auto *plan = child<SettingsCard>(this);
    m_plan = child<PlanChip>(plan);
    m_planRow = child<SettingsRow>(plan, m_plan);
    plan->add(m_planRow);
    m_planCard = plan;

    auto *bars = child<SettingsCard>(this);
    m_day = child<UsageBarRow>(bars);
    m_month = child<UsageBarRow>(bars);
    bars->add(m_day);
    bars->add(child<RowDivider>(bars));
    bars->add(m_month);
    m_barsCard = bars;

    m_status = child<QWidget>(this);
    auto *status = child<QHBoxLayout>(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    m_lastUpdated = Styles::label(m_status, 11, QFont::Normal, false);
    Styles::setColor(m_lastUpdated, Styles::tertiary(palette()));
    m_refresh = child<QToolButton>(m_status);
    child<FocusRing>(m_refresh, m_refresh);
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setIconSize(QSize(11, 11));
    status->addWidget(m_lastUpdated);
    status->addWidget(m_refresh);
    status->addStretch(1);

    auto *error = child<SettingsCard>(this);
    m_retry = child<QPushButton>(error);
    child<FocusRing>(m_retry, m_retry);
    m_errorRow = child<SettingsRow>(error, m_retry);
    error->add(m_errorRow);
    m_errorCard = error;

    m_spinner = child<QWidget>(this);
    m_spinner->setMinimumHeight(120);
    auto *spin = child<QHBoxLayout>(m_spinner);
    auto *busy = child<QProgressBar>(m_spinner);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(120);
    spin->addWidget(busy, 0, Qt::AlignCenter);

    // The order here is the order from top to bottom. Hidden widgets take no room in the layout,
    // so the visible ones close up.
    for (QWidget *w : {m_signedOutCard, m_planCard, m_barsCard, m_status, m_errorCard, m_spinner})
        stack->addWidget(w);
    m_footer = child<FooterNote>(this);
    stack->addWidget(m_footer);
    stack->addStretch(1);

    // The router is the context object, yet the lambda uses the tab; that holds because the button
    // is a descendant of the tab and the connection ends with it.
    connect(m_signIn, &QPushButton::clicked, &m_router, [this] { m_router.setSelectedTab(SettingsTab::account); });
    connect(m_retry, &QPushButton::clicked, this, [this] { reload(); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { reload(); });
    // Without an account object, the redraws come from loads and language changes alone.
    if (account)
        connect(account, &CloudAccount::stateChanged, this, &UsageTab::redraw);
    followLanguage(l10n, this, [this] { redraw(); });
}

UsageTab::~UsageTab() = default;

void UsageTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimised window is
    // restored; they don't start a load.
    if (!event->spontaneous())
        reload();
}

QCoro::Task<void> UsageTab::reload()
{
    // Becomes null when the tab is destroyed, which is how the code after the wait can tell
    // whether the members still exist.
    QPointer<UsageTab> self(this);
    m_loading = true;
    // Drawn before the wait, so the refresh button is disabled while the request runs.
    redraw();
    // The copy lives in the coroutine's frame, so the function object outlasts the tab if that is
    // destroyed during the wait.
    const auto fetch = m_source.fetch;
    const ConvertUsage::Fetched fetched = co_await fetch();
    // The tab may have been closed while the answer travelled: then it goes nowhere.
    if (!self)
        co_return;
    // Success replaces the figures and the time and clears the error. A failure with figures on
    // screen changes neither them nor their time; a failure without figures stores its reason.
    if (fetched.usage) {
        m_usage = fetched.usage;
        m_updatedAt = Clock::shared().now();
        m_errorText.reset();
    } else if (!m_usage) {
        m_errorText = describe(m_l10n, fetched);
    }
    m_loading = false;
    redraw();
}

QString UsageTab::describe(const L10n &l10n, const ConvertUsage::Fetched &fetched)
{
    const auto text = [&l10n](const char *key) { return l10n.string(QString::fromLatin1(key)); };
    switch (fetched.failure) {
    case ConvertUsage::Failure::authenticationRequired:
        return text("usage.errSignIn");
    case ConvertUsage::Failure::badServerResponse:
        // With a detail such as "503" the message carries the number 503; without one the general
        // server message is used.
        return fetched.detail.isEmpty() ? text("usage.errServer")
                                        : L10n::format(text("usage.errServerStatus"), fetched.detail.toLongLong());
    case ConvertUsage::Failure::transport:
        return text("usage.errNetwork");
    case ConvertUsage::Failure::unreadable:
    // A result with neither figures nor a named failure is reported as unreadable too.
    case ConvertUsage::Failure::none:
        break;
    }
    return text("usage.errUnreadable");
}

void UsageTab::redraw()
{
    const auto text = [this](const char *key) { return m_l10n.string(QString::fromLatin1(key)); };
    // The order sets the priority. A missing token hides even loaded figures, figures win over an
    // error, and an error stays on screen during a retry, because the spinner needs both to be
    // absent.
    if (!m_source.signedIn())
        m_view = View::signedOut;
    else if (m_usage)
        m_view = View::figures;
    else if (m_errorText)
        m_view = View::error;
    else
        m_view = View::loading;

    m_signedOutCard->setVisible(m_view == View::signedOut);
    for (QWidget *w : {m_planCard, m_barsCard, m_status})
        w->setVisible(m_view == View::figures);
    m_errorCard->setVisible(m_view == View::error);
    m_spinner->setVisible(m_view == View::loading);

    // Buttons first: a row names a button after itself only while the button has no title.
    m_signIn->setText(text("acct.signIn"));
    m_retry->setText(text("usage.retry"));
    m_signedOutRow->setTitle(text("usage.notSignedIn"));
    m_errorRow->setTitle(text("usage.error"));
    m_errorRow->setSubtitle(m_errorText.value_or(QString()));
    m_planRow->setTitle(text("usage.plan"));
    m_footer->setText(text("usage.footer"));
    m_refresh->setEnabled(!m_loading);

    // The rows are filled whenever figures exist, even while the signed-out view hides them, so
    // they are current when they reappear.
    if (m_usage) {
        const QLocale locale = localeOf(m_l10n);
        m_plan->setText(m_usage->tier.toUpper());
        m_day->show(text("usage.today"), m_usage->daily,
                    L10n::format(text("usage.resets"),
                                 locale.toString(moment(m_usage->daily.resetAt).time(), QLocale::ShortFormat)),
                    text("usage.detail"), text("usage.usedPct"));
        // The month's reset is given as a date, the day's above as a time.
        m_month->show(text("usage.month"), m_usage->monthly,
                      L10n::format(text("usage.resets"),
                                   LocaleDates::medium(moment(m_usage->monthly.resetAt).date(), m_l10n.language().code())),
                      text("usage.detail"), text("usage.usedPct"));
        // Both bars end at one edge: the percentages share the wider one's box.
        QLabel *day = m_day->percentLabel(), *month = m_month->percentLabel();
        day->setMinimumWidth(0);
        month->setMinimumWidth(0);
        // Widths of 80 and 105 give both labels 105; 70 and 80 give both 92, the floor that the
        // row itself starts with.
        const int percentWidth = std::max({92, day->sizeHint().width(), month->sizeHint().width()});
        day->setMinimumWidth(percentWidth);
        month->setMinimumWidth(percentWidth);
    }
    // The time is set by a successful load alone, so the label stays hidden until there has been
    // one.
    m_lastUpdated->setVisible(m_updatedAt.has_value());
    if (m_updatedAt)
        m_lastUpdated->setText(L10n::format(
            text("usage.lastUpdated"), mediumTime(localeOf(m_l10n), m_updatedAt->toLocalTime().time())));
}
