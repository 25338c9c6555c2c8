#pragma once

#include <QObject>

class QLabel;

// Keeps a label's text in a dimmer tone of its surroundings' text colour (secondary, tertiary) when the
// palette changes, for instance when the desktop switches between light and dark while a window is open.
class ToneFilter : public QObject
{
    Q_OBJECT
public:
    ToneFilter(QLabel *label, qreal opacity);

    void apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_label;
    qreal m_opacity;
    bool m_applying = false;
};
