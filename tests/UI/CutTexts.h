#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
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

// Every entry of the menu whose title and shortcut do not fit its row, and the menu itself where it runs past the
// screen it opened on.
inline QStringList cutMenuEntries(QMenu *menu)
{
    QStringList cut;
    const QFontMetrics metrics(menu->font());
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        QString title = action->text();
        title.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
        const QString keys = action->shortcut().toString(QKeySequence::NativeText);
        const int needed = metrics.horizontalAdvance(title) + (keys.isEmpty() ? 0 : metrics.horizontalAdvance(keys));
        const int width = menu->actionGeometry(action).width();
        if (needed > width)
            cut << QStringLiteral("entry \"%1\" %2 < %3").arg(title).arg(width).arg(needed);
    }
    if (QScreen *screen = menu->screen(); screen && !screen->geometry().contains(menu->geometry()))
        cut << QStringLiteral("menu past the screen's edge");
    return cut;
}
