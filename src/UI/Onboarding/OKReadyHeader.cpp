#include "OKReadyHeader.h"

#include "OKTheme.h"
#include "UI/Child.h"
#include "UI/Style/Styles.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A 92-point circle of faint green with a bold green check mark.
class ReadyBadge : public QWidget
{
public:
    ReadyBadge() { setFixedSize(92, 92); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = OKTheme::green();
        fill.setAlphaF(0.14f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(rect());
        // The check mark, about the size of a 40-point bold glyph.
        QPainterPath check;
        check.moveTo(31, 47);
        check.lineTo(42, 58);
        check.lineTo(62, 35);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(OKTheme::green(), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check);
    }
};

} // namespace

OKReadyHeader::OKReadyHeader(const QString &title, const std::optional<QString> &body, QWidget *parent)
    : QWidget(parent)
    , m_title(Styles::label(this, 20, QFont::Bold))
    , m_body(Styles::label(this, 12))
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addSpacing(6);
    stack->addWidget(child<ReadyBadge>(this), 0, Qt::AlignHCenter);
    auto *texts = nestedLayout<QVBoxLayout>(stack);
    texts->setSpacing(8);
    m_title->setAlignment(Qt::AlignHCenter);
    m_body->setAlignment(Qt::AlignHCenter);
    Styles::setColor(m_body, Styles::secondary(palette()));
    texts->addWidget(m_title);
    texts->addWidget(m_body);
    stack->addSpacing(14);
    setTexts(title, body);
}

void OKReadyHeader::setTexts(const QString &title, const std::optional<QString> &body)
{
    m_title->setText(title);
    m_body->setText(body.value_or(QString()));
    m_body->setVisible(body.has_value());
}
