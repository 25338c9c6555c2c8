#pragma once

#include <QFrame>

class QVBoxLayout;

// A rounded card holding rows, one under the other, on a light fill with a hairline border. It adds no
// padding of its own; its rows bring theirs.
class SettingsCard : public QFrame
{
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr);

    // Appends a widget (a row, a divider or any content); the card takes it.
    void add(QWidget *widget);
    QVBoxLayout *content() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};
