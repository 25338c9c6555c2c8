#include "Styles.h"

#include "ToneFilter.h"
#include "UI/Child.h"

#include <QApplication>
#include <QLabel>

namespace Styles {

QFont font(qreal pixelSize, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    return f;
}

QColor primary(const QPalette &palette, qreal opacity)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

namespace {
constexpr qreal secondaryOpacity = 0.62;
constexpr qreal tertiaryOpacity = 0.45;
} // namespace

QColor secondary(const QPalette &palette)
{
    return primary(palette, secondaryOpacity);
}

QColor tertiary(const QPalette &palette)
{
    return primary(palette, tertiaryOpacity);
}

void setSecondary(QLabel *label)
{
    child<ToneFilter>(label, label, secondaryOpacity);
}

void setTertiary(QLabel *label)
{
    child<ToneFilter>(label, label, tertiaryOpacity);
}

QLabel *label(QWidget *parent, qreal pixelSize, QFont::Weight weight, bool wrap)
{
    auto *l = child<QLabel>(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font(pixelSize, weight));
    l->setWordWrap(wrap);
    // Inside a button a label would otherwise draw in the button-text role and ignore its own colour.
    l->setForegroundRole(QPalette::WindowText);
    return l;
}

void setColor(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace Styles
