#pragma once

#include <QAbstractButton>

// The small borderless delete button of a list row: a trash-can glyph, 26 x 22 points, all of it clickable.
class TrashButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TrashButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {26, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
