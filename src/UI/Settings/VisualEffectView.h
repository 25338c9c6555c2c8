#pragma once

#include <QWidget>

// The backing of the settings sidebar: the window colour, a shade darker (lighter in a dark palette), as the
// desktop's translucent sidebar material would look.
class VisualEffectView : public QWidget
{
    Q_OBJECT
public:
    explicit VisualEffectView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
