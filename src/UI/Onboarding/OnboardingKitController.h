#pragma once

#include "OKStep.h"
#include "OKStrings.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class OKRootView;
class OKWindow;
class QWidget;

// Builds and shows the onboarding window for pages and texts handed in as closures, and tells its owner how
// the window ended: onCompleted when the last page is left forward, onClosedByUser when the user closes it
// before. At most one of the two is called per window, once. Main thread only.
class OnboardingKitController : public QObject
{
    Q_OBJECT
public:
    OnboardingKitController(QStringList legacyEnv, std::function<OKStrings()> strings,
                            std::function<QList<OKStep>()> steps, std::function<void()> onCompleted,
                            std::function<void()> onClosedByUser, QObject *parent = nullptr);
    ~OnboardingKitController() override;

    // Builds a window when there is none (start page: the first permissions page when asked and present, else
    // the first; a page pinned by the environment wins), then brings it to the front. An open window keeps
    // its page.
    void show(bool startAtPermissions);
    // Redraws the open window's page and footer with fresh texts and state.
    void redraw();
    // Tells the open window's pager that the permission may have changed.
    void grantChanged();

    QWidget *window() const;
    OKRootView *pager() const { return m_pager; }

    // The most height the window may take: the primary screen's available height less 40, or 860.
    static qreal heightCap();

private:
    void windowWillClose();
    void resizeTo(qreal height);
    void finish();

    QStringList m_legacyEnv;
    std::function<OKStrings()> m_strings;
    std::function<QList<OKStep>()> m_makeSteps;
    std::function<void()> m_onCompleted;
    std::function<void()> m_onClosedByUser;
    std::unique_ptr<OKWindow> m_window;
    OKRootView *m_pager = nullptr;
    bool m_finishing = false;
};
