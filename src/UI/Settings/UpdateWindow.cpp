/*
 * Shows the state of one update check in a small dialog. The two setters store the state, an empty
 * outcome meaning that a check is running, and then have every text and visibility worked out
 * again from it. A language change takes the same path, so what is on screen follows from the
 * stored outcome and page alone. Neither setter makes the window visible; the caller presents it
 * afterwards.
 */
#include "UpdateWindow.h"

#include "Platform/Workspace.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Style/Styles.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

UpdateWindow::UpdateWindow(L10n &l10n, QString currentVersion, QWidget *parent)
    : QWidget(parent, Qt::Dialog), m_l10n(l10n), m_current(std::move(currentVersion))
{
    // A fixed width lets the wrapped texts take the height they need.
    setFixedWidth(420);
    auto *column = child<QVBoxLayout>(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(8);
    m_headline = Styles::label(this, 14, QFont::DemiBold);
    m_body = Styles::label(this, 12);
    Styles::setColor(m_body, Styles::secondary(palette()));
    m_progress = child<QProgressBar>(this);
    // An empty range makes Qt draw a busy indicator, as the length of a check isn't known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    column->addWidget(m_headline);
    column->addWidget(m_body);
    column->addWidget(m_progress);

    auto *buttons = child<QDialogButtonBox>(this);
    m_close = buttons->addButton(QDialogButtonBox::Close);
    // Starts without a title; the retranslation sets it, along with the button's visibility.
    m_open = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    m_open->setDefault(true);
    column->addSpacing(6);
    column->addWidget(buttons);

    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_open, &QPushButton::clicked, this, [this] {
        // Only an https page ever gets here; the browser takes it from there.
        if (m_page)
            Workspace::shared().openUrl(*m_page);
        close();
    });
    followLanguage(l10n, this, [this] { retranslate(); });
}

void UpdateWindow::showChecking()
{
    m_outcome.reset();
    // Dropping the page hides the open button, so a link from an earlier check can't be opened
    // during this one.
    m_page.reset();
    retranslate();
}

void UpdateWindow::showOutcome(const Updater::Outcome &outcome)
{
    m_outcome = outcome;
    // Cleared before the test, so the page is set only for a newer release with an https address.
    // A newer release with another scheme is still announced, but without the open button.
    m_page.reset();
    if (outcome.kind == Updater::Outcome::Kind::newer && outcome.release.page.scheme() == QStringLiteral("https"))
        m_page = outcome.release.page;
    retranslate();
}

void UpdateWindow::present()
{
    // Fits the height to the current texts before showing; the checking state returns from the
    // retranslation without resizing.
    adjustSize();
    show();
    raise();
    activateWindow();
}

void UpdateWindow::retranslate()
{
    const auto text = [this](const char *key) { return m_l10n.string(QString::fromLatin1(key)); };
    setWindowTitle(text("menu.check_updates"));
    m_open->setText(text("update.openPage"));
    m_progress->setVisible(!m_outcome);
    m_open->setVisible(m_page.has_value());
    if (!m_outcome) {
        m_headline->setText(text("update.checking"));
        m_body->clear();
        m_body->hide();
        return;
    }
    m_body->show();
    switch (m_outcome->kind) {
    case Updater::Outcome::Kind::newer:
        m_headline->setText(L10n::format(text("update.available"), m_outcome->release.version));
        m_body->setText(L10n::format(text("update.availableBody"), m_current));
        break;
    case Updater::Outcome::Kind::upToDate:
        m_headline->setText(text("update.upToDate"));
        m_body->setText(L10n::format(text("update.upToDateBody"), m_current));
        break;
    case Updater::Outcome::Kind::failed:
        m_headline->setText(text("update.failed"));
        m_body->setText(text("update.failedBody"));
        break;
    // Shares the headline of a failed check; the body alone tells the two apart.
    case Updater::Outcome::Kind::refused:
        m_headline->setText(text("update.failed"));
        m_body->setText(text("update.refusedBody"));
        break;
    }
    adjustSize();
}
