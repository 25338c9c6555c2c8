#pragma once

#include <QWidget>

// The onboarding window: titled, with only a close button, and not resizable by the user. It says when it is
// about to close, whoever closes it.
class OKWindow : public QWidget
{
    Q_OBJECT
public:
    explicit OKWindow(QWidget *parent = nullptr);

signals:
    void willClose();

protected:
    void closeEvent(QCloseEvent *event) override;
};
