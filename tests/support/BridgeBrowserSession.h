#pragma once

#include "Core/Bridge/BrowserBridge.h"

#include <QHttpServer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Debian's Chromium, headless, with our unpacked test extension (tests/e2e/bridge-extension) pointed at a
// bridge, showing a page from a loopback HTTP server: a focused textarea holding fieldText, the caret at its end.
// The page also opens a WebSocket of its own to the bridge and reports how that went, and takes commands
// (type:<text>, compose, commit, reset) that act on the field as typing or an input method would.
class BridgeBrowserSession
{
public:
    static const QString fieldText;

    // The bridge must be listening. A windowed browser (headless false) needs a desktop.
    explicit BridgeBrowserSession(BrowserBridge &bridge, bool headless = true);
    ~BridgeBrowserSession();

    // Starts the browser and waits for the extension's hello; false with the reason otherwise.
    bool start(QString *why, int timeoutMs = 30'000);
    // Waits until the page answers that its field has the keyboard, then puts the field back to fieldText.
    bool waitForPage(int timeoutMs = 20'000);

    void command(const QString &command)
    {
        m_commands.append(command);
        ++m_issued;
    }
    // Every command given so far has been carried out by the page.
    bool commandsDone() const { return m_done == m_issued; }
    // What the page reported, as query strings ("page=refused").
    QStringList reports() const { return m_reports; }

private:
    BrowserBridge &m_bridge;
    bool m_headless = true;
    QTemporaryDir m_profile;
    QTemporaryDir m_extension;
    QHttpServer m_http;
    QProcess m_browser;
    QStringList m_commands;
    QStringList m_reports;
    int m_issued = 0;
    int m_done = 0;
};
