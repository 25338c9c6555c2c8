/*
 * Builds the sidebar: a title that stays in place above a scroll area holding the tab rows and the
 * footer. The router holds the selection and the rows mirror it: a row's toggle asks the router to
 * switch, and the router's signal then sets each row again. Since setting a row can itself fire a
 * toggle, the handler compares with the router before it acts, which keeps the two from calling
 * each other without end.
 */
#include "SettingsSidebar.h"

#include "SettingsRouter.h"
#include "SidebarRow.h"
#include "TesterModeIcon.h"
#include "VisualEffectView.h"
#include "BuildConfig.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Style/Styles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsSidebar::SettingsSidebar(SettingsRouter &router, L10n &l10n, TesterMode &tester, QWidget *parent)
    : QWidget(parent)
    , m_router(router)
    , m_title(Styles::label(this, 12, QFont::DemiBold, false))
    , m_testerIcon(nullptr)
{
    auto *background = child<VisualEffectView>(this);
    auto *outer = child<QVBoxLayout>(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);

    // The column is laid out inside the background widget, so the title and the scroll area sit on
    // top of its tint.
    auto *column = child<QVBoxLayout>(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The desktop draws the title bar above the content, so there are no window buttons to clear.
    auto *titleRow = nestedLayout<QHBoxLayout>(column);
    titleRow->setContentsMargins(18, 20, 0, 10);
    Styles::setSecondary(m_title);
    titleRow->addWidget(m_title);

    auto *scroll = child<QScrollArea>(background);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bar does not stop scrolling: the wheel still moves the content when the window is
    // too short for it.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = child<QWidget>(scroll);
    auto *stack = child<QVBoxLayout>(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *rows = nestedLayout<QVBoxLayout>(stack);
    rows->setContentsMargins(10, 0, 10, 0);
    rows->setSpacing(2);
    for (SettingsTab tab : SettingsTab::allCases()) {
        // The divider is added when the loop reaches this tab, so it stays directly above the
        // permissions row even if the tab order changes.
        if (tab == SettingsTab::permissions) {
            auto *divider = child<QFrame>(content);
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,80); background: rgba(128,128,128,80);"));
            auto *pad = nestedLayout<QHBoxLayout>(rows);
            pad->setContentsMargins(12, 8, 12, 8);
            pad->addWidget(divider);
        }
        auto *row = child<SidebarRow>(content, tab, l10n);
        // Every way the row's check changes (a click, the keyboard, a screen reader's toggle action) selects its
        // tab; unchecking the selected row checks it again, so exactly one row shows selected.
        connect(row, &QAbstractButton::toggled, this, [this, row, tab](bool checked) {
            // With general selected, a click on usage arrives as checked and not current, so usage
            // is selected. The router already holds usage when general is then unchecked, so that
            // toggle is neither case and ends here.
            const bool current = m_router.selectedTab() == tab;
            if (checked && !current)
                select(tab);
            else if (!checked && current)
                row->setSelected(true);
        });
        m_rows.append(row);
        rows->addWidget(row);
    }
    // The fixed 24 pixels keep the footer apart from the rows when there is no room to spare; the
    // stretch pushes it to the bottom when there is.
    stack->addSpacing(24);
    stack->addStretch(1);

    auto *footer = nestedLayout<QVBoxLayout>(stack);
    footer->setContentsMargins(0, 0, 0, 22);
    footer->setSpacing(6);
    m_testerIcon = child<TesterModeIcon>(content, tester, 52);
    footer->addWidget(m_testerIcon, 0, Qt::AlignHCenter);
    auto *name = nestedLayout<QHBoxLayout>(footer);
    name->setSpacing(5);
    QLabel *product = Styles::label(content, 13, QFont::DemiBold, false);
    product->setText(QStringLiteral("Velloq"));
    QLabel *version = Styles::label(content, 12, QFont::Normal, false);
    version->setText(appVersion());
    Styles::setSecondary(version);
    name->addStretch(1);
    name->addWidget(product);
    name->addWidget(version);
    name->addStretch(1);

    // Called once the content's layout is filled, as QScrollArea expects. It also turns on the
    // content's background fill, so the call that clears the fill has to come after it.
    scroll->setWidget(content);
    // The scroll area fills its widget with the pane's colour; the sidebar's tint must show through.
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    followLanguage(l10n, this, [this, &l10n] { m_title->setText(l10n.string(QStringLiteral("settings.title"))); });
    // Covers changes made elsewhere, since the router can be switched without a click in this
    // column.
    connect(&router, &SettingsRouter::selectedTabChanged, this, [this](SettingsTab tab) {
        for (SidebarRow *row : std::as_const(m_rows))
            row->setSelected(row->tab() == tab);
    });
    // The signal reports changes only, so the tab already selected when the sidebar is built has
    // to be read once here. It need not be general, because the router can outlive the window.
    for (SidebarRow *row : std::as_const(m_rows))
        row->setSelected(row->tab() == router.selectedTab());
}

QString SettingsSidebar::appVersion()
{
    const QString version = QString::fromUtf8(BuildConfig::version);
    // An empty build version shows as 0.1.0, so the footer always has a number beside the product
    // name.
    return version.isEmpty() ? QStringLiteral("0.1.0") : version;
}

void SettingsSidebar::select(SettingsTab tab)
{
    // The router stays silent when the tab is already selected, so the rows are set again below
    // instead of relying on its signal alone.
    m_router.setSelectedTab(tab);
    // A click on the selected row leaves it selected.
    for (SidebarRow *row : std::as_const(m_rows))
        row->setSelected(row->tab() == m_router.selectedTab());
}
