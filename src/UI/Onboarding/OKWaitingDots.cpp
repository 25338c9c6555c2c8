#include "OKWaitingDots.h"

#include "OKTheme.h"
#include "UI/Child.h"
#include "UI/Style/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

class OKWaitingDots::Dots : public QWidget
{
public:
    explicit Dots(const OKWaitingDots &owner)
        : m_owner(owner)
    {
        setFixedSize(3 * 4 + 2 * 3, 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            QColor c = OKTheme::accent();
            c.setAlphaF(i == m_owner.phase() ? 1.0f : 0.25f);
            p.setBrush(c);
            p.drawEllipse(QRectF(i * 7, 0, 4, 4));
        }
    }

private:
    const OKWaitingDots &m_owner;
};

OKWaitingDots::OKWaitingDots(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_dots(child<Dots>(this, *this))
    , m_label(Styles::label(this, 11))
    , m_timer(this, [this] {
        m_phase = (m_phase + 1) % 3;
        m_dots->update();
    })
{
    auto *row = child<QHBoxLayout>(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    // Centred as a pair; a text too long for one line wraps beside the dots.
    row->addStretch();
    row->addWidget(m_dots, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch();
    Styles::setColor(m_label, Styles::tertiary(palette()));
    setText(text);
}

void OKWaitingDots::setText(const QString &text)
{
    m_label->setText(text);
}

void OKWaitingDots::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_phase = 0;
    m_dots->update();
    m_timer.start(400, true);
}

void OKWaitingDots::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
