// The yardstick of the idle-footprint script: a Qt Widgets program that only runs its event loop.
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
