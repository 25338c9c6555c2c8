#pragma once

#include <QColor>
#include <QWidget>

// One period's use as a thin capsule: a faint track across the width and on it a fill as long as the used
// fraction (at least 6 points, at most the width), orange from 70 % and red from 90 %.
class UsageBar : public QWidget
{
    Q_OBJECT
public:
    explicit UsageBar(QWidget *parent = nullptr);

    void setFraction(double fraction);
    double fraction() const { return m_fraction; }

    static QColor color(double fraction);
    static double fillWidth(double fraction, double available);

    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
};
