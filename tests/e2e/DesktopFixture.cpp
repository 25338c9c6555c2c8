/*
 * Puts real input into an X session and watches what a real text field does with it. Keys and
 * clicks go out through XTest on a connection of their own, and a zenity child process supplies
 * the field, found by polling the accessibility interface. Nearly everything here is asynchronous,
 * so the helpers meet in waitUntil, which polls while Qt events keep flowing. A field counts as
 * started once its element has the focus and the activation notice for its process has come in.
 * Failures are reported as false, with a text reason for the field.
 */
#include "DesktopFixture.h"

#include "Platform/Linux/X11Errors.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // The condition is tested before the deadline, so even a timeout of 0 gives it one try. A
    // condition that stays false turns the call into a pause during which Qt events are still
    // handled.
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // Signals and socket notices arrive through this call; without it a condition that depends
        // on them could not become true on this thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

bool grabIsFree(unsigned long keysym, unsigned modifiers)
{
    X11Errors::install();
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // Empties the error record first, so that what is taken at the end belongs to the probe alone.
    X11Errors::take(display);
    const Window root = DefaultRootWindow(display);
    const int code = XKeysymToKeycode(display, keysym);
    // With the server grabbed no other client runs between our grab and its release: a tap taking its own
    // grab while the probe held this one would be refused and never try again.
    XGrabServer(display);
    // XGrabKey has no reply. If another client holds the combination the server sends a BadAccess
    // error later, and the XUngrabKey that follows leaves that client's grab alone, since it
    // releases grabs of this connection.
    XGrabKey(display, code, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    XUngrabKey(display, code, modifiers, root);
    XUngrabServer(display);
    // The round trip brings in the error of a refused grab; reading the record before it could
    // report a held combination as free.
    XSync(display, False);
    const bool free = X11Errors::take(display).isEmpty();
    XCloseDisplay(display);
    return free;
}

ActivationNotices::ActivationNotices()
    : m_connection(QObject::connect(&Workspace::shared(), &Workspace::applicationActivated,
                                    [this](const QString &, qint64 processId) { m_processIds.append(processId); }))
{
}

// The connection's lambda captures this and has no context object to end it, so it must be cut
// before the list goes away.
ActivationNotices::~ActivationNotices()
{
    QObject::disconnect(m_connection);
}

// Looks through every id collected since construction, so a notice that came in before this call
// counts too.
bool ActivationNotices::waitFor(qint64 processId, int timeoutMs)
{
    return waitUntil([&] { return m_processIds.contains(processId); }, timeoutMs);
}

UserKeyboard::UserKeyboard()
    : m_display(XOpenDisplay(nullptr))
{
}

UserKeyboard::~UserKeyboard()
{
    if (m_display)
        XCloseDisplay(static_cast<Display *>(m_display));
}

// Modifiers go down in list order and come up in reverse, as fingers would: Control, Shift, key,
// then Shift, Control. On return the server has processed the events, but the focused program may
// not have handled them yet, so callers wait for the effect.
void UserKeyboard::press(unsigned long keysym, const QList<unsigned long> &modifiers)
{
    auto *display = static_cast<Display *>(m_display);
    for (unsigned long modifier : modifiers)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    XSync(display, False);
}

bool UserKeyboard::setCapsLock(bool on)
{
    auto *display = static_cast<Display *>(m_display);
    // The first mask names the bits to change and the second their new values, so other locked
    // modifiers such as Num Lock keep their state.
    const bool sent = XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(display, False);
    return sent && capsLock() == on;
}

bool UserKeyboard::capsLock() const
{
    auto *display = static_cast<Display *>(m_display);
    // Looks at the locked modifiers, not the effective ones, so a state that lasts without a key
    // being down is what counts.
    XkbStateRec state{};
    return XkbGetState(display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
}

void UserKeyboard::click(unsigned button)
{
    auto *display = static_cast<Display *>(m_display);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

// Keeps the key down for at least ms milliseconds, long enough for the server's auto-repeat when
// ms exceeds the repeat delay. The first XSync makes sure the press has reached the server before
// the time starts to run.
void UserKeyboard::hold(unsigned long keysym, int ms)
{
    auto *display = static_cast<Display *>(m_display);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    waitUntil([] { return false; }, ms);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

void UserKeyboard::down(unsigned long keysym)
{
    auto *display = static_cast<Display *>(m_display);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), True, CurrentTime);
    XSync(display, False);
}

void UserKeyboard::up(unsigned long keysym)
{
    auto *display = static_cast<Display *>(m_display);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), False, CurrentTime);
    XSync(display, False);
}

bool UserKeyboard::grab(unsigned long keysym, unsigned modifiers)
{
    auto *display = static_cast<Display *>(m_display);
    XGrabKey(display, XKeysymToKeycode(display, keysym), modifiers, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display, False);
    return true;
}

void UserKeyboard::type(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == ' ') {
            press(XK_space);
        } else if (u >= 'A' && u <= 'Z') {
            // Capitals are the lower-case key with Shift: for 'C' the offset is 2, giving XK_c.
            press(XK_a + (u - 'A'), {XK_Shift_L});
        } else {
            press(u); // Latin-1 keysyms are the code points
        }
        // Paced like a fast typist, so the field's event queue keeps the order.
        QThread::msleep(2);
    }
}

ZenityField::ZenityField(Accessibility &accessibility, bool secret)
    : m_accessibility(accessibility)
    , m_secret(secret)
{
}

ZenityField::~ZenityField()
{
    stop();
}

// Asks the process to end, and kills it when it has not gone after three seconds. It does nothing
// when no process runs, so start() and the destructor may both call it.
void ZenityField::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool ZenityField::start()
{
    if (startOnce())
        return true;
    // Under load a dialog now and then maps without ever taking the focus; a second one does.
    const QString first = m_reason;
    // The old process must be gone before the same QProcess can start again, and the element is
    // cleared because it belonged to the closed dialog.
    stop();
    m_element = {};
    if (startOnce())
        return true;
    // The second attempt has overwritten m_reason, so the saved text of the first is put in front
    // and both show up in the test's message.
    m_reason = first + QStringLiteral(", and again on a second start: ") + m_reason;
    return false;
}

bool ZenityField::startOnce()
{
    // The window manager's activation notice can trail the field's focus; a test must not see it late.
    ActivationNotices activated;
    m_process.setProgram(QStringLiteral("zenity"));
    m_process.setArguments(m_secret ? QStringList{QStringLiteral("--password"), QStringLiteral("--title=Velloq field")}
                                    : QStringList{QStringLiteral("--entry"), QStringLiteral("--title=Velloq field"),
                                                  QStringLiteral("--text=Type here")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Comes after the notices are being collected; the other way round, a quick window could be
    // activated unheard.
    m_process.start();
    if (!m_process.waitForStarted(applicationStartMs)) {
        m_reason = QStringLiteral("zenity did not start: ") + m_process.errorString();
        return false;
    }
    // Each poll asks from the application element down again, since the process, its accessible
    // application and its focused entry appear one after the other. The element is stored once the
    // focused one has proved to be a text field.
    const bool focused = waitUntil(
        [&] {
            if (m_process.state() != QProcess::Running)
                return false;
            const auto application = m_accessibility.applicationElement(m_process.processId());
            if (!application)
                return false;
            const auto focused = m_accessibility.attribute(application, AXAttribute::FocusedUIElement).toElement();
            if (!focused)
                return false;
            if (m_accessibility.attribute(focused, AXAttribute::Role).toString() != AXRole::TextField)
                return false;
            m_element = focused;
            return true;
        },
        applicationStartMs);
    if (!focused) {
        m_reason = m_process.state() != QProcess::Running
            ? QStringLiteral("zenity exited early")
            : QStringLiteral("zenity's entry never showed up focused on the accessibility bus");
        return false;
    }
    // This wait has a deadline of its own. Process start, focus and notice may take 30 seconds
    // each, so one attempt can last about 90 seconds.
    if (!activated.waitFor(m_process.processId())) {
        m_reason = QStringLiteral("no activation notice for zenity's window");
        return false;
    }
    return true;
}

std::optional<QString> ZenityField::value() const
{
    return m_accessibility.attribute(m_element, AXAttribute::Value).toString();
}
