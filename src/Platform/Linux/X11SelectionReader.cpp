#include "X11SelectionReader.h"

#include "Support/DebugLog.h"

#include <QPromise>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <poll.h>

#include <xcb/xcb.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Free
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Formats that name no data of their own: the protocol's own targets, and server resources that mean
// nothing once the owner is gone.
bool isMeta(const QString &name)
{
    static const QStringList meta{QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"), QStringLiteral("TIMESTAMP"),
                                  QStringLiteral("SAVE_TARGETS"), QStringLiteral("DELETE"),
                                  QStringLiteral("INSERT_SELECTION"), QStringLiteral("INSERT_PROPERTY"),
                                  QStringLiteral("PIXMAP"), QStringLiteral("BITMAP"), QStringLiteral("DRAWABLE"),
                                  QStringLiteral("COLORMAP"), QStringLiteral("WINDOW"), QStringLiteral("ATOM")};
    return meta.contains(name);
}

bool isText(const QString &name)
{
    return name == QLatin1String("UTF8_STRING") || name == QLatin1String("STRING") || name == QLatin1String("TEXT")
        || name == QLatin1String("COMPOUND_TEXT") || name.startsWith(QLatin1String("text/plain"));
}

// The text targets in the order they are asked for: UTF-8 first.
int textRank(const QString &name)
{
    static const QStringList order{QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"),
                                   QStringLiteral("text/plain"), QStringLiteral("STRING")};
    const qsizetype rank = order.indexOf(name);
    return rank < 0 ? int(order.size()) : int(rank);
}

// One read over a connection of its own: late answers to a read that gave up go nowhere.
class Session
{
public:
    Session(const QByteArray &selection, SteadyClock::time_point deadline)
        : m_selectionName(selection)
        , m_deadline(deadline)
        , m_connection(xcb_connect(nullptr, &m_screen))
    {
    }
    ~Session() { xcb_disconnect(m_connection); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    std::optional<Pasteboard::Item> read()
    {
        if (xcb_connection_has_error(m_connection) || !openWindow())
            return std::nullopt;
        const QList<xcb_atom_t> atoms = intern({m_selectionName, QByteArrayLiteral("TARGETS"), QByteArrayLiteral("INCR"),
                                                QByteArrayLiteral("UTF8_STRING"), QByteArrayLiteral("VELLOQ_SELECTION")});
        if (atoms.contains(XCB_ATOM_NONE))
            return std::nullopt;
        m_selection = atoms[0];
        m_incr = atoms[2];
        m_property = atoms[4];
        const Owned<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr));
        if (!owner)
            return std::nullopt;
        if (owner->owner == XCB_WINDOW_NONE)
            return Pasteboard::Item{};

        QList<xcb_atom_t> targets;
        const Answer offered = convert(atoms[1]);
        if (offered.late)
            return std::nullopt;
        if (offered.data && offered.format == 32) {
            const auto *list = reinterpret_cast<const xcb_atom_t *>(offered.data->constData());
            for (qsizetype i = 0; i < offered.data->size() / qsizetype(sizeof(xcb_atom_t)); ++i)
                targets.append(list[i]);
        }
        if (targets.isEmpty()) // an owner that does not list its formats: its text, if it has any
            targets = {atoms[3], XCB_ATOM_STRING};
        const QStringList names = namesOf(targets);
        if (names.size() != targets.size())
            return std::nullopt;

        // The text once, in its best encoding, then every other format as offered: MIME types, and the
        // markers that ask clipboard managers to keep no copy.
        QList<qsizetype> order;
        qsizetype text = -1;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (isMeta(names[i]))
                continue;
            if (isText(names[i])) {
                if (textRank(names[i]) < 4 && (text < 0 || textRank(names[i]) < textRank(names[text])))
                    text = i;
            } else {
                order.append(i);
            }
        }
        if (text >= 0)
            order.prepend(text);

        Pasteboard::Item item;
        for (const qsizetype i : std::as_const(order)) {
            const Answer answer = convert(targets[i]);
            if (answer.late) {
                // What came in time is kept; the rest cannot be had now.
                DebugLog::log(QStringLiteral("clipboard: %1 not handed over in time — kept without it")
                                  .arg(names[i].left(64)));
                return item.isEmpty() ? std::nullopt : std::optional(item);
            }
            if (!answer.data)
                continue;
            if (i == text)
                item.insert(QStringLiteral("text/plain"), names[i] == QLatin1String("STRING")
                                                              ? QString::fromLatin1(*answer.data).toUtf8()
                                                              : *answer.data);
            else
                item.insert(names[i], *answer.data);
        }
        return item;
    }

private:
    // A conversion's outcome: the data, none when the owner refused it; late when the deadline passed first.
    struct Answer
    {
        bool late = false;
        std::optional<QByteArray> data;
        int format = 0;
    };

    bool openWindow()
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < m_screen && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem <= 0)
            return false;
        m_window = xcb_generate_id(m_connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        const Owned<xcb_generic_error_t> error(xcb_request_check(
            m_connection, xcb_create_window_checked(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0,
                                                    0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                                    XCB_CW_EVENT_MASK, &events)));
        return !error;
    }

    QList<xcb_atom_t> intern(const QList<QByteArray> &names)
    {
        QList<xcb_intern_atom_cookie_t> cookies;
        for (const QByteArray &name : names)
            cookies.append(xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()));
        QList<xcb_atom_t> atoms;
        for (const xcb_intern_atom_cookie_t cookie : std::as_const(cookies)) {
            const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
            atoms.append(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
        }
        return atoms;
    }

    QStringList namesOf(const QList<xcb_atom_t> &atoms)
    {
        QList<xcb_get_atom_name_cookie_t> cookies;
        for (const xcb_atom_t atom : atoms)
            cookies.append(xcb_get_atom_name(m_connection, atom));
        QStringList names;
        for (const xcb_get_atom_name_cookie_t cookie : std::as_const(cookies)) {
            const Owned<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_connection, cookie, nullptr));
            // Every reply is taken, also after a failed one, so that none is left behind.
            if (reply)
                names.append(QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                                  xcb_get_atom_name_name_length(reply.get())));
        }
        return names;
    }

    // The next event that matches, read without blocking past the deadline; null once it has passed.
    Owned<xcb_generic_event_t> waitFor(const std::function<bool(const xcb_generic_event_t *)> &matches)
    {
        for (;;) {
            while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
                if (matches(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(m_connection))
                return nullptr;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - SteadyClock::now()).count();
            if (left <= 0)
                return nullptr;
            pollfd socket{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&socket, 1, int(left));
        }
    }

    Owned<xcb_get_property_reply_t> takeProperty()
    {
        return Owned<xcb_get_property_reply_t>(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr));
    }

    Answer convert(xcb_atom_t target)
    {
        xcb_convert_selection(m_connection, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        const Owned<xcb_generic_event_t> notified = waitFor([&](const xcb_generic_event_t *event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            return notify->requestor == m_window && notify->selection == m_selection && notify->target == target;
        });
        if (!notified)
            return Answer{true, std::nullopt, 0};
        if (reinterpret_cast<const xcb_selection_notify_event_t *>(notified.get())->property == XCB_ATOM_NONE)
            return Answer{};
        const Owned<xcb_get_property_reply_t> first = takeProperty();
        if (!first)
            return Answer{};
        const auto bytesOf = [](const xcb_get_property_reply_t *reply) {
            return QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                              xcb_get_property_value_length(reply));
        };
        if (first->type != m_incr)
            return Answer{false, bytesOf(first.get()), first->format};
        // Large data comes in pieces: each one is asked for by deleting the last, and an empty one ends it.
        QByteArray data;
        for (;;) {
            const Owned<xcb_generic_event_t> piece = waitFor([&](const xcb_generic_event_t *event) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                return change->window == m_window && change->atom == m_property
                    && change->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!piece)
                return Answer{true, std::nullopt, 0};
            const Owned<xcb_get_property_reply_t> reply = takeProperty();
            if (!reply)
                return Answer{};
            if (xcb_get_property_value_length(reply.get()) == 0)
                return Answer{false, data, reply->format};
            data.append(bytesOf(reply.get()));
        }
    }

    QByteArray m_selectionName;
    SteadyClock::time_point m_deadline;
    int m_screen = 0;
    xcb_connection_t *m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
};

} // namespace

X11SelectionReader::X11SelectionReader(QByteArray selection)
    : m_selection(std::move(selection))
{
    // A read asked for while an earlier one still waits for its owner starts at once all the same.
    m_pool.setMaxThreadCount(4);
}

X11SelectionReader::~X11SelectionReader()
{
    // Every read ends at its deadline.
    m_pool.waitForDone();
}

QFuture<std::optional<Pasteboard::Item>> X11SelectionReader::read(int deadlineMs)
{
    auto promise = std::make_shared<QPromise<std::optional<Pasteboard::Item>>>();
    QFuture<std::optional<Pasteboard::Item>> future = promise->future();
    promise->start();
    const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(deadlineMs);
    m_pool.start([promise, selection = m_selection, deadline] {
        promise->addResult(Session(selection, deadline).read());
        promise->finish();
    });
    return future;
}
