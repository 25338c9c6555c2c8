/*
 * Answers questions about the active window by reading X properties, and reports when the active
 * application changes. It holds two connections to the display: one for queries and the bell, the
 * other just for property notices from the root window. A notice on the second wakes the socket
 * notifier, whose handler empties the event queue, asks the first connection which application is
 * in front and compares it with the last one seen. Sounds, links and the settings panel are handed
 * on to other classes. If the first connection fails, the queries return nothing and no sound is
 * played.
 */
#include "EwmhWorkspace.h"

#include "DesktopSettingsPanel.h"

#include "CanberraSound.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSocketNotifier>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Requests go out first and their replies are read afterwards, so that several cost one round trip.
xcb_get_property_cookie_t askProperty(xcb_connection_t *connection, quint32 window, quint32 name, quint32 type,
                                      quint32 maxLength = 1024)
{
    // The protocol counts the length in 32-bit units, so 1024 bytes are asked for as 256 and 4
    // bytes as 1. A longer value is cut off there.
    return xcb_get_property(connection, 0, window, name, type, 0, maxLength / 4);
}

// One text property of a window as bytes; empty when it is missing.
QByteArray bytesOf(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    // Waits for the reply, which the caller owns and must free; it is null when the request
    // failed, for example because the window has gone.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return {};
    // The value's length is already in bytes, whatever the format.
    QByteArray bytes(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return bytes;
}

std::optional<quint32> cardinalOf(xcb_connection_t *connection, xcb_get_property_cookie_t cookie)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<quint32> value;
    // A missing property, or one of another type, still gets a reply, but with a value of length
    // zero, so both format and length are checked before the value is read.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

std::optional<quint32> cardinal(xcb_connection_t *connection, quint32 window, quint32 name, quint32 type)
{
    return cardinalOf(connection, askProperty(connection, window, name, type, 4));
}

} // namespace

EwmhWorkspace::EwmhWorkspace(QObject *parent)
{
    setParent(parent);
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // A failed xcb_connect still hands back a connection object, which has to be released with
    // xcb_disconnect.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    // The bell stands in only where no sound service answers.
    m_sound = std::make_unique<CanberraSound>([connection] {
        xcb_bell(connection, 0);
        xcb_flush(connection);
    });
    // Takes the first screen's root window, in step with the _S0 in the compositor selection's
    // name below.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Atoms belong to the server, not to a connection, so these values can also be compared with
    // events that arrive on the second connection.
    m_activeWindowAtom = atom("_NET_ACTIVE_WINDOW");
    m_pidAtom = atom("_NET_WM_PID");
    m_gtkApplicationIdAtom = atom("_GTK_APPLICATION_ID");
    m_utf8Atom = atom("UTF8_STRING");
    // A compositing manager owns this selection for the screen it composites (ICCCM manager selection).
    m_compositorAtom = atom("_NET_WM_CM_S0");

    m_events = xcb_connect(nullptr, nullptr);
    if (!m_events || xcb_connection_has_error(m_events)) {
        if (m_events)
            xcb_disconnect(m_events);
        m_events = nullptr;
        // Queries and sounds go on working without the second connection; only the activation
        // notices are missing.
        return;
    }
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_events, m_root, XCB_CW_EVENT_MASK, &events);
    // Nothing else is sent on this connection, so without the flush the event selection could stay
    // in the buffer and no notice would come.
    xcb_flush(m_events);
    // The application in front at the start is the baseline, so a first notice about it emits
    // nothing.
    m_lastActive = frontmostApplication();
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_events), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &EwmhWorkspace::readEvents);
}

EwmhWorkspace::~EwmhWorkspace()
{
    m_sound.reset(); // its worker may still ring the bell on the connection
    // The notifier goes before its connection is closed, so it never watches a closed descriptor.
    m_notifier.reset();
    if (m_events)
        xcb_disconnect(m_events);
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 EwmhWorkspace::atom(const char *name) const
{
    // The 0 asks the server to create the atom if it does not exist yet, so a result of 0 means
    // that the request failed.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    const quint32 value = reply ? reply->atom : 0;
    free(reply);
    return value;
}

bool EwmhWorkspace::openAccessibilitySettings()
{
    return DesktopSettingsPanel::openAccessibility();
}

bool EwmhWorkspace::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

std::optional<Workspace::Application> EwmhWorkspace::frontmostApplication() const
{
    if (!m_connection)
        return std::nullopt;
    // Window managers set the property to 0 when no window is active, which counts here as no
    // application.
    const auto window = cardinal(m_connection, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW);
    if (!window || *window == 0)
        return std::nullopt;
    // Every press asks this more than once: the window's three properties share one round trip.
    const xcb_get_property_cookie_t pid = askProperty(m_connection, *window, m_pidAtom, XCB_ATOM_CARDINAL, 4);
    const xcb_get_property_cookie_t classes = askProperty(m_connection, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const xcb_get_property_cookie_t gtk = askProperty(m_connection, *window, m_gtkApplicationIdAtom, m_utf8Atom);
    Application application;
    application.window = *window;
    application.processId = cardinalOf(m_connection, pid).value_or(0);
    // WM_CLASS holds the instance and the class name, each ended by a NUL.
    const QList<QByteArray> wmClass = bytesOf(m_connection, classes).split('\0');
    // "editor\0Editor\0" splits into "editor", "Editor" and an empty part, so the class name is
    // "Editor". A missing property gives a single empty part, and both names stay empty.
    const QString className = wmClass.size() > 1 ? QString::fromLocal8Bit(wmClass.at(1)) : QString();
    const QString instanceName = !wmClass.isEmpty() ? QString::fromLocal8Bit(wmClass.at(0)) : QString();
    const QString gtkId = QString::fromUtf8(bytesOf(m_connection, gtk));
    application.bundleIdentifier = !gtkId.isEmpty() ? gtkId : !className.isEmpty() ? className : instanceName;
    application.name = !className.isEmpty() ? className : instanceName;
    // A process id of 0 stands for unknown; with no identifier either, there is nothing to tell
    // the application by.
    if (application.processId == 0 && application.bundleIdentifier.isEmpty())
        return std::nullopt;
    return application;
}

bool EwmhWorkspace::isThisApplicationActive() const
{
    const auto front = frontmostApplication();
    // The process id decides when the window gives one; otherwise the base class answers.
    if (front && front->processId != 0)
        return front->processId == qint64(::getpid());
    return Workspace::isThisApplicationActive();
}

void EwmhWorkspace::playSound(const QString &name)
{
    if (!m_sound)
        return;
    // Every name other than "Pop" plays the theme's "bell" event.
    m_sound->play(name == QLatin1String("Pop") ? QStringLiteral("complete") : QStringLiteral("bell"));
}

bool EwmhWorkspace::compositingManagerRunning() const
{
    if (!m_connection || m_compositorAtom == 0)
        return false;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_compositorAtom), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
}

void EwmhWorkspace::readEvents()
{
    bool activeChanged = false;
    // Reads until the queue is empty, because xcb may have taken several events off the socket at
    // once and the notifier would not fire again for those left in memory. A burst of changes then
    // costs one query.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_events)) {
        // The mask drops the top bit, which marks events sent by another client, so that those are
        // recognised too.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (notify->window == m_root && notify->atom == m_activeWindowAtom)
                activeChanged = true;
        }
        free(event);
    }
    if (xcb_connection_has_error(m_events)) {
        // A broken connection can leave its socket readable, and the notifier would then fire
        // without end.
        m_notifier->setEnabled(false);
        return;
    }
    if (!activeChanged)
        return;
    const auto active = frontmostApplication();
    // With no application in front, the last one is kept, so going to an empty desktop and back to
    // the same window emits nothing.
    if (!active || active == m_lastActive)
        return;
    // The window is left out of this comparison: moving from window 5 to window 6 of process 900
    // updates the stored value silently, while a window of process 901 emits the signal even under
    // the same identifier.
    const bool sameApplication = m_lastActive && m_lastActive->processId == active->processId
        && m_lastActive->bundleIdentifier == active->bundleIdentifier;
    m_lastActive = active;
    if (!sameApplication)
        emit applicationActivated(active->bundleIdentifier, active->processId);
}
