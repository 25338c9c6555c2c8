/*
 * Builds the desktop backends this session can support, points the shared interfaces at them, and
 * undoes both at teardown. Accessibility is set up before the X11 backends, because the input
 * sources and the event tap are handed a callback that asks it about secret focus. The object owns
 * the backends while the interfaces get plain pointers, so the destructor withdraws those pointers
 * before anything is freed. Whether the thread pool settles in time decides if the backends are
 * then destroyed or left alive.
 */
#include "LinuxPlatform.h"

#include "AtSpiAccessibility.h"
#include "AtSpiConnection.h"
#include "AtSpiStatus.h"
#include "EwmhWorkspace.h"
#include "LinuxPasteboard.h"
#include "SecretServiceStore.h"
#include "X11EventTap.h"
#include "XdgAutostart.h"
#include "XkbInputSources.h"

#include "Platform/Accessibility.h"
#include "Platform/AccessibilityStatus.h"
#include "Platform/EventTap.h"
#include "Platform/InputSources.h"
#include "Platform/LoginItem.h"
#include "Platform/Pasteboard.h"
#include "Platform/SecretStore.h"
#include "Platform/Workspace.h"

#include "Support/DebugLog.h"

#include <QGuiApplication>
#include <QThreadPool>

std::unique_ptr<LinuxPlatform> LinuxPlatform::install()
{
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<LinuxPlatform> platform(new LinuxPlatform);

    // Neither needs a display: a session without a keyring answers "unavailable" from the store itself.
    platform->m_secretStore = std::make_unique<SecretServiceStore>();
    SecretStore::setShared(platform->m_secretStore.get());
    platform->m_loginItem = std::make_unique<XdgAutostart>();
    LoginItem::setShared(platform->m_loginItem.get());

    // Published even when the accessibility bus is unavailable. The backend below takes a
    // reference to it, and m_status is declared before m_accessibility so that it is destroyed
    // later.
    platform->m_status = std::make_unique<AtSpiStatus>();
    AccessibilityStatus::setShared(platform->m_status.get());
    platform->m_connection = AtSpiConnection::create();
    if (platform->m_connection->isAvailable()) {
        platform->m_accessibility = std::make_unique<AtSpiAccessibility>(platform->m_connection, *platform->m_status);
        Accessibility::setShared(platform->m_accessibility.get());
    }
    // Null when the bus was unavailable, and then the callback answers false for good. The lambda
    // copies the raw pointer, so its two receivers must be destroyed before m_accessibility; their
    // place after it in the class sees to that.
    AtSpiAccessibility *accessibility = platform->m_accessibility.get();
    auto secureInput = [accessibility] { return accessibility && accessibility->focusIsSecret(); };

    // Both must hold: a Qt running on Wayland gets no X11 backends even where DISPLAY is set.
    const bool x11 = qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb")
        && !qEnvironmentVariableIsEmpty("DISPLAY");
    if (x11) {
        auto workspace = std::make_unique<EwmhWorkspace>();
        // Without a connection the local object is dropped at the end of the block, the interface
        // keeps its default and workspace() returns null.
        if (workspace->isConnected()) {
            platform->m_workspace = std::move(workspace);
            Workspace::setShared(platform->m_workspace.get());
        }
        auto sources = std::make_unique<XkbInputSources>(secureInput);
        if (sources->isConnected()) {
            platform->m_inputSources = std::move(sources);
            InputSources::setShared(platform->m_inputSources.get());
        }
        platform->m_eventTap = std::make_unique<X11EventTap>(secureInput);
        EventTap::setShared(platform->m_eventTap.get());
    }
    if (qGuiApp) {
        platform->m_pasteboard = std::make_unique<LinuxPasteboard>();
        Pasteboard::setShared(platform->m_pasteboard.get());
        if (QGuiApplication::clipboard()->supportsSelection()) {
            platform->m_selection = std::make_unique<LinuxPasteboard>(QClipboard::Selection);
            Pasteboard::setSelection(platform->m_selection.get());
        }
    }
    return platform;
}

LinuxPlatform::~LinuxPlatform()
{
    // Keys being typed and accessibility calls may still run on the thread pool, using what goes below: the
    // typing stops at its next key, and the pool is waited for first. Work that does not end in time keeps
    // the backend (left to the process's end) rather than having it freed under it.
    if (m_eventTap)
        m_eventTap->stopPosting();
    // The pointers are withdrawn only after this wait, so work that finishes within it still finds
    // its backends.
    const bool settled = QThreadPool::globalInstance()->waitForDone(poolDeadlineMs);
    if (!settled)
        DebugLog::log(QStringLiteral("app: background work still running at quit — the desktop backend stays"));
    LoginItem::setShared(nullptr);
    SecretStore::setShared(nullptr);
    if (m_pasteboard)
        Pasteboard::setShared(nullptr);
    if (m_selection)
        Pasteboard::setSelection(nullptr);
    if (m_eventTap) {
        EventTap::setShared(nullptr);
        m_eventTap->stop();
    }
    if (m_inputSources)
        InputSources::setShared(nullptr);
    if (m_workspace)
        Workspace::setShared(nullptr);
    if (m_accessibility)
        Accessibility::setShared(nullptr);
    AccessibilityStatus::setShared(nullptr);
    // release() empties the pointers without deleting, so the member destruction that follows
    // frees none of these.
    if (!settled) {
        (void)m_accessibility.release();
        (void)m_workspace.release();
        (void)m_inputSources.release();
        (void)m_eventTap.release();
        (void)m_pasteboard.release();
        (void)m_selection.release();
        (void)m_secretStore.release();
        (void)m_loginItem.release(); // the accessibility backend keeps its connection
        (void)m_status.release();
    }
}
