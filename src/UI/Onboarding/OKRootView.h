#pragma once

#include "OKStep.h"
#include "OKStrings.h"

#include <QList>
#include <QWidget>
#include <functional>

class OKPageDots;
class OKPlainButton;
class OKPrimaryButton;
class OKWaitingDots;
class QScrollArea;
class QVBoxLayout;

// The pager of the onboarding window: one page at a time above a footer with the primary (or waiting) part,
// the back button and the page dots. A permission page entered without the grant waits and moves on by itself
// once its owner tells of the grant, unless the start page was pinned. It measures itself after every change and
// reports the height it wants; past the height it may take, the page scrolls and the footer stays.
class OKRootView : public QWidget
{
    Q_OBJECT
public:
    struct Config
    {
        QList<OKStep> steps;
        OKStrings strings;
        bool pinned = false;
        qreal maxContentHeight = 860;
        std::function<void(qreal)> onHeight;
        std::function<void()> onFinish;
        int index = 0;
    };

    static constexpr int width = 360;

    explicit OKRootView(Config config, QWidget *parent = nullptr);
    ~OKRootView() override;

    int index() const { return m_index; }
    int pageCount() const { return int(m_steps.size()); }
    bool grantedOnArrival() const { return m_grantedOnArrival; }
    bool pinned() const { return m_pinned; }
    // A permission page entered without the grant, which is still missing.
    bool waitingForGrant() const;
    // The height the whole pager wants, as last reported.
    qreal wantedHeight() const { return m_wantedHeight; }
    bool pageFits() const { return m_fits; }

    // Re-reads every text and check and measures again (the language or a setting changed).
    void redraw();
    // The primary button's action; on the last page it finishes.
    void advance();
    void goBack();
    // The permission may have changed: a permission page redraws, and one waiting for the grant moves on once it
    // has come. A hidden pager (a closed window waiting for its deletion) ignores it.
    void grantChanged();

    // The current page's parts, and the footer's controls.
    QWidget *page() const { return m_page; }
    QScrollArea *scrollArea() const { return m_scroll; }
    OKPrimaryButton *primaryButton() const { return m_primary; }
    OKPlainButton *secondaryButton() const { return m_secondary; }
    OKWaitingDots *waitingDots() const { return m_waiting; }
    OKPlainButton *laterButton() const { return m_later; }
    OKPlainButton *backButton() const { return m_back; }
    OKPageDots *pageDots() const { return m_dots; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    const OKStep &step() const { return m_steps[m_index]; }
    QString primaryTitle() const;
    void arrive();
    void buildPage();
    void measure();

    QList<OKStep> m_steps;
    OKStrings m_strings;
    bool m_pinned;
    qreal m_maxContentHeight;
    std::function<void(qreal)> m_onHeight;
    std::function<void()> m_onFinish;
    int m_index;
    bool m_grantedOnArrival = false;
    qreal m_wantedHeight = 0;
    bool m_fits = true;

    OKContent m_content;
    QScrollArea *m_scroll;
    QWidget *m_page = nullptr;
    QWidget *m_footer;
    OKWaitingDots *m_waiting;
    OKPlainButton *m_later;
    OKPrimaryButton *m_primary;
    OKPlainButton *m_secondary;
    OKPlainButton *m_back;
    OKPageDots *m_dots;
};
