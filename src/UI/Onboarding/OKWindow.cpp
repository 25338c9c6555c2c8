#include "OKWindow.h"

#include "UI/Tray/MenuBarIcon.h"

#include <QCloseEvent>

OKWindow::OKWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowIcon(MenuBarIcon::windowIcon());
}

void OKWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit willClose();
}
