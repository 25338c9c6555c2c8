#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QLabel;
class QWidget;

// The shared look of the windows: fonts by pixel size (a point of the design is one logical pixel here), the
// hierarchical foreground colours, and labels that never read their text as markup.
namespace Styles {

QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// The palette's text colour at an opacity; secondary and tertiary are the dimmer text styles.
QColor primary(const QPalette &palette, qreal opacity = 1.0);
QColor secondary(const QPalette &palette);
QColor tertiary(const QPalette &palette);

// A plain-text label (user or service text is never rendered as rich text), word-wrapped unless told not to.
QLabel *label(QWidget *parent, qreal pixelSize, QFont::Weight weight = QFont::Normal, bool wrap = true);
// Sets the label's text colour.
void setColor(QLabel *label, const QColor &colour);
// Draws the label's text in the secondary or tertiary tone of its surroundings, also after palette changes.
void setSecondary(QLabel *label);
void setTertiary(QLabel *label);

} // namespace Styles
