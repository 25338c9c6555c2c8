#pragma once

#include "SettingsTab.h"

#include <QAbstractButton>

class IconChip;
class L10n;
class QLabel;

// One tab in the settings sidebar: its tile and title on a rounded accent background while selected. The
// whole row, its empty right part included, is clickable.
class SidebarRow : public QAbstractButton
{
    Q_OBJECT
public:
    SidebarRow(SettingsTab tab, L10n &l10n, QWidget *parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    QLabel *titleLabel() const { return m_title; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    SettingsTab m_tab;
    QLabel *m_title;
};
