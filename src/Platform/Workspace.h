#pragma once

#include <QObject>
#include <QUrl>

// The desktop session as the program sees it.
class Workspace : public QObject
{
    Q_OBJECT
public:
    static Workspace &shared();
    // Installs a replacement (tests and the desktop backend); nullptr restores the default. Caller owns it.
    static void setShared(Workspace *workspace);

    // Asks the desktop to open an address (browser, system settings); false when it refused.
    virtual bool openUrl(const QUrl &url) = 0;
};
