#pragma once

#include <QWidget>

// A hairline between two rows of a card, indented 16 points on the leading side so it lines up with the
// rows' text.
class RowDivider : public QWidget
{
    Q_OBJECT
public:
    // leadingIndent: where the line starts; the dictionary lists draw theirs from the card's edge.
    explicit RowDivider(int leadingIndent = 16, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_indent;
};
