// A one-field Qt window for the desktop tests: the kind of text field a Qt application shows, reachable over the
// accessibility bus.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

int main(int argc, char **argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("Velloq Qt field"));
    field.resize(420, 40);
    field.show();
    field.activateWindow();
    field.setFocus();
    // A window manager can still be busy with the window that just closed; ask again once it has settled.
    QTimer::singleShot(500, &field, [&field] {
        field.activateWindow();
        field.setFocus();
    });
    return app.exec();
}
