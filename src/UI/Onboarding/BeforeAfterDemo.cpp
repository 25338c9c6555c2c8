#include "BeforeAfterDemo.h"

#include "OKSymbolView.h"
#include "UI/Child.h"
#include "UI/Settings/KeyComboChips.h"
#include "UI/Style/Styles.h"
#include "UI/Style/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One line of text in a rounded bubble across the width: muted for the text before, accented after.
class Bubble : public QWidget
{
public:
    explicit Bubble(bool muted)
        : m_muted(muted)
        , m_label(Styles::label(this, 12, muted ? QFont::Normal : QFont::DemiBold, false))
    {
        auto *row = child<QHBoxLayout>(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->addWidget(m_label);
        Styles::setColor(m_label, muted ? Styles::secondary(palette()) : Styles::primary(palette()));
    }

    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.85f);
        const qreal width = m_muted ? 0.5 : 1.2;
        QColor border = m_muted ? Styles::primary(palette(), 0.12) : Theme::accent();
        if (!m_muted)
            border.setAlphaF(0.55f);
        const QRectF r = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        p.setBrush(fill);
        p.setPen(QPen(border, width));
        p.drawRoundedRect(r, 7, 7);
    }

private:
    bool m_muted;
    QLabel *m_label;
};

} // namespace

BeforeAfterDemo::BeforeAfterDemo(QWidget *parent)
    : QWidget(parent)
{
    auto *before = child<Bubble>(this, true);
    auto *after = child<Bubble>(this, false);
    m_before = before->label();
    m_after = after->label();
    m_chips = child<KeyComboChips>(this);

    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(8);
    stack->addWidget(before);
    auto *keys = nestedLayout<QHBoxLayout>(stack);
    keys->setSpacing(6);
    keys->addStretch();
    keys->addWidget(m_chips, 0, Qt::AlignVCenter);
    keys->addWidget(child<OKSymbolView>(this, QStringLiteral("arrow.down"), 10.0, Theme::accent()), 0,
                    Qt::AlignVCenter);
    keys->addStretch();
    stack->addWidget(after);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize BeforeAfterDemo::sizeHint() const
{
    // 120 high, or taller where a script's lines need more room.
    const QSize content = layout()->sizeHint();
    return {content.width(), qMax(120, content.height())};
}

void BeforeAfterDemo::setState(const QString &before, const QString &after, const QStringList &chips)
{
    m_before->setText(before);
    m_after->setText(after);
    m_chips->setParts(chips);
    updateGeometry();
}

void BeforeAfterDemo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::accent();
    fill.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
