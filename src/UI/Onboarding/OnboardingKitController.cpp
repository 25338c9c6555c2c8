#include "OnboardingKitController.h"

#include "OKRootView.h"
#include "OKWindow.h"
#include "OnboardingKitEnv.h"
#include "Support/DebugLog.h"
#include "UI/Child.h"

#include <QGuiApplication>
#include <cmath>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

OnboardingKitController::OnboardingKitController(QStringList legacyEnv, std::function<OKStrings()> strings,
                                                 std::function<QList<OKStep>()> steps,
                                                 std::function<void()> onCompleted,
                                                 std::function<void()> onClosedByUser, QObject *parent)
    : QObject(parent)
    , m_legacyEnv(std::move(legacyEnv))
    , m_strings(std::move(strings))
    , m_makeSteps(std::move(steps))
    , m_onCompleted(std::move(onCompleted))
    , m_onClosedByUser(std::move(onClosedByUser))
{
}

// A window still open here (the application quits) goes without a callback.
OnboardingKitController::~OnboardingKitController() = default;

void OnboardingKitController::grantChanged()
{
    if (m_pager)
        m_pager->grantChanged();
}

QWidget *OnboardingKitController::window() const
{
    return m_window.get();
}

qreal OnboardingKitController::heightCap()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() - 40 : 860;
}

void OnboardingKitController::show(bool startAtPermissions)
{
    if (!m_window) {
        QList<OKStep> steps = m_makeSteps ? m_makeSteps() : QList<OKStep>{};
        if (steps.isEmpty())
            return;
        int start = 0;
        if (startAtPermissions) {
            for (qsizetype i = 0; i < steps.size(); ++i) {
                if (steps[i].kind == OKStep::Kind::permissions) {
                    start = int(i);
                    break;
                }
            }
        }
        const std::optional<qint64> pinned = OnboardingKitEnv::pinnedPage(m_legacyEnv);
        if (pinned)
            start = int(qMax<qint64>(qMin<qint64>(*pinned, steps.size() - 1), 0));

        m_window = std::make_unique<OKWindow>();
        connect(m_window.get(), &OKWindow::willClose, this, &OnboardingKitController::windowWillClose);
        const QPointer<OnboardingKitController> self(this);
        OKRootView::Config config;
        config.steps = std::move(steps);
        config.strings = m_strings ? m_strings() : OKStrings{};
        config.pinned = pinned.has_value();
        config.maxContentHeight = heightCap();
        config.onHeight = [self](qreal height) {
            if (self)
                self->resizeTo(height);
        };
        config.onFinish = [self] {
            if (self)
                self->finish();
        };
        config.index = start;
        auto *layout = child<QVBoxLayout>(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Built after the window exists, so its first height report sizes the window.
        m_pager = child<OKRootView>(m_window.get(), std::move(config));
        layout->addWidget(m_pager);
        resizeTo(m_pager->wantedHeight());
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            m_window->move(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OnboardingKitController::redraw()
{
    if (m_pager)
        m_pager->redraw();
}

void OnboardingKitController::resizeTo(qreal wanted)
{
    if (!m_window)
        return;
    const qreal height = qMin<qreal>(std::round(wanted), heightCap());
    if (height <= 0 || std::abs(height - m_window->height()) <= 0.5)
        return;
    // The top edge stays where it is; the window grows or shrinks downward.
    const QPoint topLeft = m_window->pos();
    m_window->setFixedSize(OKRootView::width, int(height));
    m_window->move(topLeft);
    const QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = m_window->frameGeometry();
    if (frame.bottom() > area.bottom())
        m_window->move(frame.x(), area.bottom() - frame.height() + 1);
}

void OnboardingKitController::finish()
{
    // A second finish (a double press, a grant announced after the first) finds no window.
    if (!m_window)
        return;
    m_finishing = true;
    m_window->close();
    m_pager = nullptr;
    // Deleted once the press that finished it has returned.
    m_window.release()->deleteLater();
    m_finishing = false;
    DebugLog::log(QStringLiteral("onboarding: finished"));
    if (m_onCompleted)
        m_onCompleted();
}

void OnboardingKitController::windowWillClose()
{
    if (m_finishing || !m_window)
        return;
    m_pager = nullptr;
    m_window.release()->deleteLater();
    DebugLog::log(QStringLiteral("onboarding: closed by the user"));
    if (m_onClosedByUser)
        m_onClosedByUser();
}
