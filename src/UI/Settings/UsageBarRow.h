#pragma once

#include "Core/Cloud/ConvertUsage.h"

#include <QWidget>

class QLabel;
class UsageBar;

// One period of the usage tab: its title, when it resets and the counts on the left, the bar in the middle
// and the percentage used on the right.
class UsageBarRow : public QWidget
{
    Q_OBJECT
public:
    explicit UsageBarRow(QWidget *parent = nullptr);

    // detail: "usage.detail" and percent: "usage.usedPct", both still to be filled.
    void show(const QString &title, const ConvertUsage::Window &window, const QString &resetText,
              const QString &detailPattern, const QString &percentPattern);

    QLabel *titleLabel() const { return m_title; }
    QLabel *resetLabel() const { return m_reset; }
    QLabel *detailLabel() const { return m_detail; }
    QLabel *percentLabel() const { return m_percent; }
    UsageBar *bar() const { return m_bar; }

private:
    using QWidget::show;

    QLabel *m_title;
    QLabel *m_reset;
    QLabel *m_detail;
    UsageBar *m_bar;
    QLabel *m_percent;
};
