#include "MSDropdown.h"

#include <QFontMetrics>
#include <QMenu>

MSDropdown::MSDropdown(QWidget *parent)
    : PulldownPill(QString(), parent)
{
    connect(this, &QAbstractButton::clicked, this, &MSDropdown::openMenu);
}

MSDropdown::~MSDropdown() = default;

void MSDropdown::setOptions(const QList<Option> &options)
{
    m_options = options;
    retitle();
}

void MSDropdown::setSelection(const QString &value)
{
    m_selection = value;
    retitle();
}

void MSDropdown::retitle()
{
    QString title;
    for (const Option &option : std::as_const(m_options)) {
        if (option.first == m_selection) {
            title = option.second;
            break;
        }
    }
    if (title != text()) {
        setTitle(title);
        updateGeometry();
    }
}

int MSDropdown::widthForLongestOption() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const Option &option : m_options)
        widest = qMax(widest, metrics.horizontalAdvance(option.second));
    // A point of slack: eliding measures in fractions of a point.
    return sizeHint().width() - metrics.horizontalAdvance(text()) + widest + 2;
}

void MSDropdown::openMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    for (int i = 0; i < m_options.size(); ++i) {
        QAction *item = menu->addAction(m_options[i].second);
        // Only the current item carries a mark; a checkable item would show an empty box.
        if (m_options[i].first == m_selection) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] {
            // The options may have changed while the menu was open.
            if (i < m_options.size())
                emit picked(m_options[i].first);
        });
    }
    menu->setMinimumWidth(width());
    // Replacing the previous menu only after the new one is ready keeps a menu that is closing alive.
    if (m_menu)
        m_menu.release()->deleteLater();
    m_menu = std::move(menu);
    m_menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}
