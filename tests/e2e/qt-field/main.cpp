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
    // The window manager may still be busy with the window that just closed, and the accessibility bus hears of
    // a focus only when it changes: ask for the window again a few times and move the focus out and back in,
    // until someone types.
    QTimer retry;
    QObject::connect(&retry, &QTimer::timeout, &field, [&field, &retry] {
        if (!field.text().isEmpty()) {
            retry.stop();
            return;
        }
        field.activateWindow();
        field.clearFocus();
        field.setFocus();
    });
    retry.start(700);
    return app.exec();
}
