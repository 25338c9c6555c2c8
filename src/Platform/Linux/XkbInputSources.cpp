/*
 * Keeps the X server's layouts, their ASCII capability and the active group, and turns key
 * positions into characters. An Xlib display receives the XKB events, while the keymap does key
 * lookups over a connection of its own. Socket activity runs readEvents, which updates the group
 * at once but leaves a changed map to the timer; refreshMap then rebuilds everything through
 * refreshLocked. m_mutex covers the lists, the group and the keymap, and signals go out after it
 * is released.
 */
#include "XkbInputSources.h"

#include "X11Errors.h"
#include "XkbKeymap.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The letter keys: a layout that types the ASCII letters on them is ASCII-capable.
constexpr qint64 letterKeys[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17,
                                 31, 32, 34, 35, 37, 38, 40, 45, 46};

} // namespace

// If the display, the XKB extension or the keymap is unavailable, this returns with m_display
// still null, and the readers then give no source and no character.
XkbInputSources::XkbInputSources(std::function<bool()> secureInput, QObject *parent)
    : m_secureInput(std::move(secureInput))
{
    setParent(parent);
    X11Errors::install();
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    m_keymap = XkbKeymap::connect();
    if (!XkbQueryExtension(display, nullptr, &m_xkbEventBase, nullptr, &major, &minor) || !m_keymap) {
        XCloseDisplay(display);
        m_keymap.reset();
        return;
    }
    m_display = display;
    // Names all state components as affected but turns on the group bit alone, so a shift press
    // causes no notice.
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask, XkbGroupStateMask);
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    {
        QMutexLocker lock(&m_mutex);
        refreshLocked();
    }
    XFlush(display);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(250);
    connect(&m_refreshTimer, &QTimer::timeout, this, &XkbInputSources::refreshMap);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XkbInputSources::readEvents);
}

XkbInputSources::~XkbInputSources()
{
    // The notifier watches the display's socket, so it must go before the display is closed.
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(static_cast<Display *>(m_display));
}

// Expects m_mutex held and m_display set. The keymap is reloaded first because the fallback names
// and the ASCII test read it; if a new map cannot be fetched, they work from the previous one.
void XkbInputSources::refreshLocked()
{
    auto *display = static_cast<Display *>(m_display);
    m_keymap->reload();
    // _XKB_RULES_NAMES: rules, model, layouts, variants, options, each ended by a NUL.
    m_layouts.clear();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    const Atom rules = XInternAtom(display, "_XKB_RULES_NAMES", True);
    if (rules != None
        && XGetWindowProperty(display, DefaultRootWindow(display), rules, 0, 1024, False, XA_STRING, &type, &format,
                              &count, &remaining, &data)
               == Success
        && data && format == 8) {
        // With layouts "us,de" and variants ",nodeadkeys" this gives "us" and "de(nodeadkeys)".
        // value() returns an empty array for an absent part, so a short property yields fewer
        // names.
        const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), int(count)).split('\0');
        const QList<QByteArray> layouts = parts.value(2).split(',');
        const QList<QByteArray> variants = parts.value(3).split(',');
        for (int i = 0; i < layouts.size(); ++i) {
            QString layout = QString::fromLatin1(layouts.at(i).trimmed());
            const QByteArray variant = variants.value(i).trimmed();
            if (!variant.isEmpty())
                layout += QLatin1Char('(') + QString::fromLatin1(variant) + QLatin1Char(')');
            if (!layout.isEmpty())
                m_layouts.append(layout);
        }
    }
    if (data)
        XFree(data);
    // Without the rules names, the compiled map's own names still tell the layouts apart.
    const QStringList names = m_keymap->layoutNames();
    // Fills only the missing tail: with one name from the property and three in the map, entries 1
    // and 2 come from the map.
    while (m_layouts.size() < names.size())
        m_layouts.append(names.at(m_layouts.size()));
    m_ascii.clear();
    for (int i = 0; i < m_layouts.size(); ++i)
        m_ascii.append(isAsciiCapable(i));
    XkbStateRec state{};
    m_group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
}

// Only the range a to z is tested, not which letter a key gives: a layout that swaps y and z
// passes, a Cyrillic one fails. A letter key absent from the keymap also fails the layout.
bool XkbInputSources::isAsciiCapable(int layout) const
{
    for (qint64 key : letterKeys) {
        const auto keycode = m_keymap->keycodeFor(key);
        if (!keycode)
            return false;
        const QString text = m_keymap->baseText(*keycode, unsigned(layout));
        if (text.size() != 1 || text.at(0) < QLatin1Char('a') || text.at(0) > QLatin1Char('z'))
            return false;
    }
    return true;
}

QString XkbInputSources::idOf(int layout) const
{
    return QStringLiteral("xkb:") + m_layouts.value(layout, QString::number(layout));
}

void XkbInputSources::readEvents()
{
    auto *display = static_cast<Display *>(m_display);
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        // The ids are compared around the whole batch, so a switch from group 0 to 1 and back
        // within it emits nothing.
        const QString before = idOf(m_group);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != m_xkbEventBase)
                continue;
            const auto *xkb = reinterpret_cast<XkbAnyEvent *>(&event);
            if (xkb->xkb_type == XkbStateNotify)
                m_group = reinterpret_cast<XkbStateNotifyEvent *>(&event)->group;
            else if (xkb->xkb_type == XkbNewKeyboardNotify || xkb->xkb_type == XkbMapNotify)
                m_mapChanged = true;
        }
        changed = idOf(m_group) != before;
    }
    // Map changes come in bursts (key posting binds characters to spare keys one by one): read the map
    // once the burst is over.
    if (m_mapChanged && !m_refreshTimer.isActive())
        m_refreshTimer.start();
    // m_mutex is not recursive, so a directly connected slot that calls current() would deadlock
    // if this were emitted under the lock.
    if (changed)
        emit selectedSourceChanged();
}

void XkbInputSources::refreshMap()
{
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        const QString before = idOf(m_group);
        const QList<bool> asciiBefore = m_ascii;
        m_mapChanged = false;
        refreshLocked();
        changed = idOf(m_group) != before || m_ascii != asciiBefore;
    }
    // Reading the map may have queued notices behind its replies.
    readEvents();
    if (changed)
        emit selectedSourceChanged();
}

std::optional<InputSources::Source> XkbInputSources::current() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_display || m_layouts.isEmpty())
        return std::nullopt;
    // The server's group can exceed the known layouts: group 3 with two layouts is reported as
    // layout 1.
    const int group = qBound(0, m_group, int(m_layouts.size()) - 1);
    return Source{idOf(group), m_ascii.value(group, true)};
}

QList<InputSources::Source> XkbInputSources::enabled() const
{
    QMutexLocker lock(&m_mutex);
    QList<Source> sources;
    for (int i = 0; i < m_layouts.size(); ++i)
        sources.append(Source{idOf(i), m_ascii.value(i, true)});
    return sources;
}

// Prefers the active layout if it is ASCII-capable, else takes the first that is: with "us" and
// "ru" loaded and "ru" active, the key is read through "us". With no such layout there is no
// answer.
std::optional<QString> XkbInputSources::characterForKey(qint64 keyCode) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_display)
        return std::nullopt;
    int layout = -1;
    if (m_ascii.value(m_group, false))
        layout = m_group;
    for (int i = 0; layout < 0 && i < m_ascii.size(); ++i) {
        if (m_ascii.at(i))
            layout = i;
    }
    const auto keycode = m_keymap->keycodeFor(keyCode);
    if (layout < 0 || !keycode)
        return std::nullopt;
    const QString text = m_keymap->baseText(*keycode, unsigned(layout));
    if (text.isEmpty())
        return std::nullopt;
    return text.left(4);
}

bool XkbInputSources::isSecureEventInputEnabled() const
{
    return m_secureInput && m_secureInput();
}
