#pragma once

#include <QObject>

class QWidget;

// Whether a control draws its focus ring: only while it holds a focus the keyboard gave it (Tab, Backtab, a
// mnemonic), not after a click, so a mouse user never sees rings; on a stock button it keeps the style's own
// ring to the keyboard focus the same way. Owned by the control it watches.
class FocusRing : public QObject
{
    Q_OBJECT
public:
    explicit FocusRing(QWidget *control);

    bool shown() const;
    // The ring of the control's own FocusRing; false when it has none.
    static bool shows(const QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_control;
    bool m_fromKeyboard = false;
};
