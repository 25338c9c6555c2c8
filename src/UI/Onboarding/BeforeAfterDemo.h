#pragma once

#include <QStringList>
#include <QWidget>

class KeyComboChips;
class QLabel;

// The tutorial's example: the mistyped text, the trigger's keys with an arrow, and the text as rewritten.
class BeforeAfterDemo : public QWidget
{
    Q_OBJECT
public:
    explicit BeforeAfterDemo(QWidget *parent = nullptr);

    void setState(const QString &before, const QString &after, const QStringList &chips);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QLabel *beforeLabel() const { return m_before; }
    QLabel *afterLabel() const { return m_after; }
    KeyComboChips *chips() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_before;
    QLabel *m_after;
    KeyComboChips *m_chips;
};
