#pragma once

#include <QStringList>
#include <QWidget>

// A shortcut shown as a row of key chips, one per part in order (equal parts give two chips), 3 points apart.
class KeyComboChips : public QWidget
{
    Q_OBJECT
public:
    explicit KeyComboChips(const QStringList &parts = {}, QWidget *parent = nullptr);

    void setParts(const QStringList &parts);
    const QStringList &parts() const { return m_parts; }
    // Where each chip is drawn.
    QList<QRect> chipRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_parts;
};
