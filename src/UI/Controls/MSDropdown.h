#pragma once

#include "PulldownPill.h"

#include <QList>
#include <QPair>
#include <memory>

class QMenu;

// A drop-down of text values on a pull-down pill. The pill is titled with the label of the first option equal
// to the selection (empty when none is); a click opens a menu of the options, at least as wide as the pill and
// 4 points below it, with every option equal to the selection checked. Picking an option emits picked(); the
// owner stores it and sets the selection back, as a binding does.
class MSDropdown : public PulldownPill
{
    Q_OBJECT
public:
    using Option = QPair<QString, QString>; // value, label

    explicit MSDropdown(QWidget *parent = nullptr);
    ~MSDropdown() override;

    void setOptions(const QList<Option> &options);
    const QList<Option> &options() const { return m_options; }
    void setSelection(const QString &value);
    QString selection() const { return m_selection; }

    // The width at which every option's label shows whole.
    int widthForLongestOption() const;

    // The open menu, or the last one opened (tests).
    QMenu *menu() const { return m_menu.get(); }
    void openMenu();

signals:
    void picked(const QString &value);

private:
    void retitle();

    QList<Option> m_options;
    QString m_selection;
    std::unique_ptr<QMenu> m_menu;
};
