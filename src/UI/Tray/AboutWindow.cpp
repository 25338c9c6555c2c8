#include "AboutWindow.h"

#include "BuildConfig.h"
#include "Platform/Workspace.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Settings/AppIconView.h"
#include "UI/Style/Styles.h"
#include "UI/Style/Theme.h"
#include "UI/Tray/MenuBarIcon.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int windowWidth = 340;
} // namespace

AboutWindow::AboutWindow(L10n &l10n, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowIcon(MenuBarIcon::windowIcon());
    auto *column = child<QVBoxLayout>(this);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(8);
    auto *icon = child<AppIconView>(this, 72);
    auto *name = Styles::label(this, 20, QFont::Bold, false);
    name->setText(QStringLiteral("Velloq"));
    m_tagline = Styles::label(this, 12);
    m_version = Styles::label(this, 11, QFont::Normal, false);
    m_copyright = Styles::label(this, 11, QFont::Normal, false);
    Styles::setSecondary(m_tagline);
    Styles::setTertiary(m_version);
    Styles::setTertiary(m_copyright);
    m_site = child<QPushButton>(this);
    m_site->setObjectName(QStringLiteral("aboutSite"));
    m_site->setFlat(true);
    m_site->setFont(Styles::font(12));
    m_site->setCursor(Qt::PointingHandCursor);
    m_site->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; }").arg(Theme::accent().name()));
    const QUrl page(QString::fromUtf8(BuildConfig::productPage), QUrl::StrictMode);
    m_site->setText(page.host() + page.path());
    connect(m_site, &QPushButton::clicked, this, [page] { Workspace::shared().openUrl(page); });

    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    for (QLabel *label : {name, m_tagline, m_version}) {
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
    }
    column->addWidget(m_site, 0, Qt::AlignHCenter);
    m_copyright->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_copyright);
    followLanguage(l10n, this, [this] { refresh(); });
}

QString AboutWindow::versionText()
{
    const QString version = QString::fromUtf8(BuildConfig::version);
    const QString build = QString::fromUtf8(BuildConfig::buildNumber);
    if (version.isEmpty())
        return QStringLiteral("0.1.0 (dev)");
    return build.isEmpty() ? version : QStringLiteral("%1 (%2)").arg(version, build);
}

void AboutWindow::refresh()
{
    setWindowTitle(m_l10n.string(QStringLiteral("menu.about")));
    m_tagline->setText(m_l10n.string(QStringLiteral("about.tagline")));
    m_version->setText(L10n::format(m_l10n.string(QStringLiteral("about.version")), versionText()));
    m_copyright->setText(m_l10n.string(QStringLiteral("about.copyright")));
    // One width in every language, wide enough for each tag line on two lines at most; the height follows.
    setFixedSize(windowWidth, layout()->totalHeightForWidth(windowWidth));
}

void AboutWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_W)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
