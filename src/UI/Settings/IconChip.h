#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>

// A sidebar tile: 26 x 26 points, a rounded gradient (top to bottom) with a white symbol and a faint white
// inner border.
class IconChip : public QWidget
{
    Q_OBJECT
public:
    IconChip(const QString &symbolName, const std::array<QColor, 2> &colors, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    std::array<QColor, 2> m_colors;
};
