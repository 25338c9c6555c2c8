#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

// Every label and button of the window whose text does not fit where it is drawn: a label cut short or wrapped
// into less height than it needs, a button narrower than its title.
inline QStringList cutLabelsAndButtons(QWidget *window)
{
    QStringList cut;
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty())
            continue;
        const QFontMetrics metrics(label->font());
        const bool fits = label->wordWrap()
                              ? label->heightForWidth(label->width()) <= label->height() + 1
                              : metrics.horizontalAdvance(label->text()) <= label->contentsRect().width() + 1 &&
                                    metrics.height() <= label->contentsRect().height() + 1;
        if (!fits)
            cut << QStringLiteral("label \"%1\" %2x%3").arg(label->text()).arg(label->width()).arg(label->height());
    }
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->isVisibleTo(window) && (button->width() < button->sizeHint().width() ||
                                            button->fontMetrics().horizontalAdvance(button->text()) > button->width()))
            cut << QStringLiteral("button \"%1\" %2 < %3").arg(button->text()).arg(button->width()).arg(button->sizeHint().width());
    }
    return cut;
}
