/*
 * Lays out the settings window's sidebar and scrolling pane and swaps the pane's content when the
 * router reports another tab. The constructor builds the fixed parts once, then calls showTab(),
 * which also serves as the router's slot. showTab() drops the old content, has the factory make
 * the new one and calls retitle(), which a change of language also calls on its own.
 */
#include "SettingsView.h"

#include "SettingsRouter.h"
#include "OverlayScroller.h"
#include "SettingsSidebar.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Style/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

SettingsView::SettingsView(const SettingsServices &services, SettingsTabFactory factory, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_factory(std::move(factory))
    , m_sidebar(child<SettingsSidebar>(this, services.router, services.l10n, services.tester))
    , m_pane(child<QScrollArea>(this))
    , m_page(child<QWidget>(this))
    , m_title(Styles::label(m_page, 22, QFont::Bold))
    , m_subtitle(Styles::label(m_page, 13))
{
    setMinimumSize(720, 480);
    auto *row = child<QHBoxLayout>(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar->setFixedWidth(220);
    row->addWidget(m_sidebar);
    row->addWidget(m_pane, 1);

    m_pane->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the pane's width; without it the page would keep its own size, with no
    // horizontal bar to reach a cut-off part.
    m_pane->setWidgetResizable(true);
    m_pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller = child<OverlayScroller>(m_pane, m_pane);

    auto *column = child<QVBoxLayout>(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = nestedLayout<QVBoxLayout>(column);
    header->setContentsMargins(28, 30, 28, 22);
    header->setSpacing(4);
    m_title->setAlignment(Qt::AlignHCenter);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    Styles::setSecondary(m_subtitle);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    m_pane->setWidget(m_page);

    connect(&services.router, &SettingsRouter::selectedTabChanged, this, &SettingsView::showTab);
    followLanguage(services.l10n, this, [this] { retitle(); });
    // The connection reports later changes only, so the tab already selected is built by hand.
    showTab(services.router.selectedTab());
}

void SettingsView::retitle()
{
    const SettingsTab tab = m_services.router.selectedTab();
    m_title->setText(tab.title(m_services.l10n));
    m_subtitle->setText(tab.subtitle(m_services.l10n));
}

void SettingsView::showTab(SettingsTab tab)
{
    auto *column = static_cast<QVBoxLayout *>(m_page->layout());
    if (m_content) {
        column->removeWidget(m_content);
        m_content->hide();
        // Out of the window at once, deleted once the event that switched tabs (maybe from inside it) is done.
        m_content->setParent(nullptr);
        m_content->deleteLater();
        m_content = nullptr;
    }
    // The frame carries the margins around the tab's widget, and m_content is this frame, so the
    // next switch removes both together.
    auto *frame = child<QWidget>(m_page);
    auto *margins = child<QVBoxLayout>(frame);
    margins->setContentsMargins(28, 0, 28, 28);
    margins->addWidget(m_factory.make(tab, m_services, frame));
    column->addWidget(frame, 1);
    m_content = frame;
    retitle();
    // Otherwise the new tab could open at the old one's scroll position.
    m_pane->verticalScrollBar()->setValue(0);
}
