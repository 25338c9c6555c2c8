#pragma once

#include <memory>

class AtSpiAccessibility;
class AtSpiConnection;
class AtSpiStatus;
class EwmhWorkspace;
class LinuxPasteboard;
class SecretServiceStore;
class X11EventTap;
class XdgAutostart;
class XkbInputSources;

// The Linux desktop as the program's platform: accessibility over AT-SPI 2, the keyboard watch and key
// posting over X11, the layouts over XKB, the session over EWMH, the clipboard over Qt, secrets in the Secret
// Service, launch at login as an XDG autostart entry. install() makes
// what the session offers and puts each in place of its interface's default; the rest keep their
// defaults. The object owns them; destroying it puts the defaults back. Call after the QApplication exists,
// on the main thread.
class LinuxPlatform
{
public:
    // How long the teardown waits for work on the thread pool that may use the backend.
    static constexpr int poolDeadlineMs = 3'000;

    static std::unique_ptr<LinuxPlatform> install();
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform &) = delete;
    LinuxPlatform &operator=(const LinuxPlatform &) = delete;

    AtSpiAccessibility *accessibility() const { return m_accessibility.get(); }
    X11EventTap *eventTap() const { return m_eventTap.get(); }
    XkbInputSources *inputSources() const { return m_inputSources.get(); }
    EwmhWorkspace *workspace() const { return m_workspace.get(); }
    LinuxPasteboard *pasteboard() const { return m_pasteboard.get(); }
    SecretServiceStore *secretStore() const { return m_secretStore.get(); }
    XdgAutostart *loginItem() const { return m_loginItem.get(); }

private:
    LinuxPlatform() = default;

    std::unique_ptr<AtSpiStatus> m_status;
    std::shared_ptr<AtSpiConnection> m_connection;
    std::unique_ptr<AtSpiAccessibility> m_accessibility;
    std::unique_ptr<EwmhWorkspace> m_workspace;
    std::unique_ptr<XkbInputSources> m_inputSources;
    std::unique_ptr<X11EventTap> m_eventTap;
    std::unique_ptr<LinuxPasteboard> m_pasteboard;
    std::unique_ptr<LinuxPasteboard> m_selection;
    std::unique_ptr<SecretServiceStore> m_secretStore;
    std::unique_ptr<XdgAutostart> m_loginItem;
};
