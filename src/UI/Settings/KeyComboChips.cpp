#include "KeyComboChips.h"

#include "UI/Style/Styles.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int chipHeight = 22;
constexpr int spacing = 3;
constexpr int padding = 5;
constexpr int minChipWidth = 20;
} // namespace

KeyComboChips::KeyComboChips(const QStringList &parts, QWidget *parent)
    : QWidget(parent)
{
    setFont(Styles::font(12));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setParts(parts);
}

void KeyComboChips::setParts(const QStringList &parts)
{
    if (parts == m_parts)
        return;
    m_parts = parts;
    setAccessibleName(parts.join(QLatin1Char(' ')));
    updateGeometry();
    update();
}

QList<QRect> KeyComboChips::chipRects() const
{
    QList<QRect> rects;
    const QFontMetrics metrics(font());
    int x = 0;
    const int y = (height() - chipHeight) / 2;
    for (const QString &part : m_parts) {
        const int w = qMax(minChipWidth, metrics.horizontalAdvance(part) + 2 * padding);
        rects.append(QRect(x, qMax(0, y), w, chipHeight));
        x += w + spacing;
    }
    return rects;
}

QSize KeyComboChips::sizeHint() const
{
    const QFontMetrics metrics(font());
    int w = 0;
    for (const QString &part : m_parts)
        w += qMax(minChipWidth, metrics.horizontalAdvance(part) + 2 * padding);
    if (!m_parts.isEmpty())
        w += spacing * int(m_parts.size() - 1);
    return {w, m_parts.isEmpty() ? 0 : chipHeight};
}

void KeyComboChips::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    const QList<QRect> rects = chipRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF r = QRectF(rects[i]).adjusted(0.25, 0.25, -0.25, -0.25);
        p.setBrush(Styles::primary(palette(), 0.045));
        p.setPen(QPen(Styles::primary(palette(), 0.14), 0.5));
        p.drawRoundedRect(r, 5, 5);
        p.setPen(Styles::primary(palette()));
        p.drawText(rects[i], Qt::AlignCenter, m_parts[i]);
    }
}
