#include "OKRootView.h"

#include "OKPageDots.h"
#include "OKPlainButton.h"
#include "OKPrimaryButton.h"
#include "OKWaitingDots.h"
#include "Support/DebugLog.h"
#include "UI/Child.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Drops every cached size below the widget, deepest first, so that texts just set count at once.
void invalidateLayouts(QWidget *widget)
{
    for (QWidget *child : widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        invalidateLayouts(child);
    if (QLayout *layout = widget->layout())
        layout->invalidate();
}

int layoutHeight(QWidget *widget, int width)
{
    QLayout *layout = widget->layout();
    if (!layout)
        return widget->sizeHint().height();
    layout->activate();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

} // namespace

OKRootView::OKRootView(Config config, QWidget *parent)
    : QWidget(parent)
    , m_steps(std::move(config.steps))
    , m_strings(std::move(config.strings))
    , m_pinned(config.pinned)
    , m_maxContentHeight(config.maxContentHeight)
    , m_onHeight(std::move(config.onHeight))
    , m_onFinish(std::move(config.onFinish))
    , m_index(config.index)
    , m_scroll(child<QScrollArea>(this))
    , m_footer(child<QWidget>(this))
    , m_waiting(child<OKWaitingDots>(m_footer, QString()))
    , m_later(child<OKPlainButton>(m_footer, QString(), OKPlainButton::Tone::secondary))
    , m_primary(child<OKPrimaryButton>(m_footer, QString(), [this] {
        if (step().primaryAction) {
            if (step().primaryAction())
                advance();
        } else {
            advance();
        }
    }))
    , m_secondary(child<OKPlainButton>(m_footer, QString(), OKPlainButton::Tone::secondary))
    , m_back(child<OKPlainButton>(m_footer, QString(), OKPlainButton::Tone::tertiary))
    , m_dots(child<OKPageDots>(m_footer, 0, int(m_steps.size())))
{
    Q_ASSERT(!m_steps.isEmpty());
    m_index = qBound(0, m_index, int(m_steps.size()) - 1);
    setFixedWidth(width);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);

    auto *footer = child<QVBoxLayout>(m_footer);
    footer->setContentsMargins(32, 8, 32, 22);
    footer->setSpacing(12);
    footer->addWidget(m_waiting);
    footer->addWidget(m_later, 0, Qt::AlignHCenter);
    footer->addWidget(m_primary);
    footer->addWidget(m_secondary, 0, Qt::AlignHCenter);
    footer->addWidget(m_back, 0, Qt::AlignHCenter);
    footer->addWidget(m_dots, 0, Qt::AlignHCenter);

    connect(m_later, &QPushButton::clicked, this, [this] { advance(); });
    connect(m_secondary, &QPushButton::clicked, this, [this] {
        if (step().secondaryAction) {
            if (step().secondaryAction())
                advance();
        } else {
            advance();
        }
    });
    connect(m_back, &QPushButton::clicked, this, [this] { goBack(); });

    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_scroll);
    stack->addWidget(m_footer);

    arrive();
}

OKRootView::~OKRootView() = default;

bool OKRootView::waitingForGrant() const
{
    return step().kind == OKStep::Kind::permissions && !m_grantedOnArrival && step().requiredGranted &&
           !step().requiredGranted();
}

QString OKRootView::primaryTitle() const
{
    if (step().primaryTitle)
        return step().primaryTitle();
    if (step().kind == OKStep::Kind::consent)
        return m_strings.startTitle ? m_strings.startTitle() : QString();
    return m_strings.continueTitle ? m_strings.continueTitle() : QString();
}

void OKRootView::advance()
{
    if (m_index + 1 >= int(m_steps.size())) {
        if (m_onFinish)
            m_onFinish();
        return;
    }
    ++m_index;
    arrive();
}

void OKRootView::goBack()
{
    if (m_index == 0)
        return;
    --m_index;
    arrive();
}

void OKRootView::arrive()
{
    if (step().kind == OKStep::Kind::permissions)
        m_grantedOnArrival = step().requiredGranted ? step().requiredGranted() : true;
    DebugLog::log(QStringLiteral("onboarding: page %1 of %2").arg(m_index).arg(m_steps.size()));
    buildPage();
    redraw();
    if (!m_primary->isHidden())
        m_primary->setFocus(Qt::OtherFocusReason);
}

void OKRootView::buildPage()
{
    if (QWidget *old = m_scroll->takeWidget()) {
        // The old page may hold the button whose click is being handled right now.
        old->hide();
        old->deleteLater();
    }
    m_content = step().content ? step().content() : OKContent{};
    auto page = std::make_unique<QWidget>();
    auto *parts = child<QVBoxLayout>(page.get());
    parts->setContentsMargins(32, 34, 32, 6);
    parts->setSpacing(14);
    for (std::unique_ptr<QWidget> &part : m_content.parts) {
        QWidget *raw = part.release();
        raw->setParent(page.get());
        // Controls of a fixed width sit in the middle; everything else takes the width.
        if (raw->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed)
            parts->addWidget(raw, 0, Qt::AlignHCenter);
        else
            parts->addWidget(raw);
    }
    m_content.parts.clear();
    m_page = page.get();
    m_scroll->setWidget(page.release());
}

void OKRootView::redraw()
{
    const bool waiting = waitingForGrant();
    m_waiting->setVisible(waiting);
    m_waiting->setText(m_strings.waiting ? m_strings.waiting() : QString());
    m_later->setVisible(waiting && step().skippable);
    m_later->setText(m_strings.later ? m_strings.later() : QString());
    const bool primaryWasHidden = m_primary->isHidden();
    m_primary->setVisible(!waiting);
    m_primary->setText(primaryTitle());
    m_secondary->setVisible(!waiting && bool(step().secondaryTitle));
    if (step().secondaryTitle)
        m_secondary->setText(step().secondaryTitle());
    m_back->setVisible(m_index > 0);
    m_back->setText(m_strings.back ? m_strings.back() : QString());
    for (QPushButton *button : {static_cast<QPushButton *>(m_later), static_cast<QPushButton *>(m_secondary),
                                static_cast<QPushButton *>(m_back)})
        button->updateGeometry();
    m_dots->setPage(m_index, int(m_steps.size()));
    if (m_content.redraw)
        m_content.redraw();
    measure();
    if (primaryWasHidden && !waiting)
        m_primary->setFocus(Qt::OtherFocusReason);
}

// Runs only on a change of page, texts, font or style, or at show (where the parts are polished), never from a
// layout request: its own invalidation posts one, and measuring again on it would never end.
void OKRootView::measure()
{
    invalidateLayouts(m_page);
    invalidateLayouts(m_footer);
    const int footerHeight = layoutHeight(m_footer, width);
    const qreal available = qMax(m_maxContentHeight - footerHeight, qreal(120));
    int contentHeight = layoutHeight(m_page, width);
    m_fits = contentHeight <= available + 0.5;
    int pageWidth = width;
    if (!m_fits) {
        // The scroll bar takes its width from the page, which then wraps onto more lines.
        pageWidth = width - m_scroll->verticalScrollBar()->sizeHint().width();
        contentHeight = layoutHeight(m_page, pageWidth);
    }
    m_scroll->setVerticalScrollBarPolicy(m_fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    m_page->setFixedSize(pageWidth, contentHeight);
    const int scrollHeight = int(qMin(available, qreal(contentHeight)));
    m_scroll->setFixedHeight(scrollHeight);
    m_footer->setFixedHeight(footerHeight);
    m_wantedHeight = scrollHeight + footerHeight;
    if (m_onHeight)
        m_onHeight(m_wantedHeight);
}

void OKRootView::grantChanged()
{
    if (!isVisible() || step().kind != OKStep::Kind::permissions)
        return;
    redraw();
    if (m_pinned || m_grantedOnArrival || !step().requiredGranted)
        return;
    if (step().requiredGranted())
        advance();
}

void OKRootView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_primary->isHidden() &&
        m_primary->isEnabled()) {
        m_primary->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OKRootView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (m_page && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        measure();
}

void OKRootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    measure();
}
