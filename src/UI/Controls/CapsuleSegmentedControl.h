#pragma once

#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

// A capsule of equal-width icon segments, one of them selected. A click (or Left/Right with the keyboard
// focus) on another segment selects it and emits selected(index); the selected segment is filled, and thin
// dividers stand between the unselected ones.
class CapsuleSegmentedControl : public QWidget
{
    Q_OBJECT
public:
    CapsuleSegmentedControl(const QList<QIcon> &icons, const QStringList &tooltips, int width, int height,
                            std::optional<qreal> cornerRadius, QWidget *parent = nullptr);

    int segmentCount() const { return m_segmentCount; }
    int selectedIndex() const { return m_selectedIndex; }
    // Clamped to the segments; an equal value changes nothing.
    void setSelectedIndex(int index);
    // Where the segment's divider lines stand (the x of each), for tests and drawing.
    QList<int> dividerPositions() const;

signals:
    void selected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    void pick(int index);
    int segmentAt(qreal x) const;

    QList<QIcon> m_icons;
    QStringList m_tooltips;
    int m_segmentCount;
    std::optional<qreal> m_cornerRadius;
    int m_selectedIndex = 0;
};
