#pragma once

#include <QLineEdit>

// A text field in the pill look: plain text, 10 points of inner padding on each side, a fixed height, on a
// rounded light fill with a hairline border.
class PillField : public QLineEdit
{
    Q_OBJECT
public:
    explicit PillField(int height, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
