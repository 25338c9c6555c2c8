#include "SelectionOwner.h"

#include <chrono>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

SelectionOwner::SelectionOwner(const char *selection, QByteArray text, int answerAfterMs)
    : m_selection(selection)
    , m_text(std::move(text))
    , m_answerAfterMs(answerAfterMs)
    , m_thread([this] { serve(); })
{
    while (!m_ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

SelectionOwner::~SelectionOwner()
{
    m_stop = true;
    m_thread.join();
}

void SelectionOwner::serve()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        m_ready = true;
        return;
    }
    const Atom selection = XInternAtom(display, m_selection.constData(), False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, window, CurrentTime);
    XSync(display, False);
    m_owns = XGetSelectionOwner(display, selection) == window;
    m_ready = true;
    while (!m_stop) {
        if (m_answerAfterMs == never || !XPending(display)) {
            pollfd socket{ConnectionNumber(display), POLLIN, 0};
            poll(&socket, 1, 20);
            if (m_answerAfterMs == never)
                continue;
            if (!XPending(display))
                continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest)
            continue;
        ++m_requests;
        const XSelectionRequestEvent &request = event.xselectionrequest;
        std::this_thread::sleep_for(std::chrono::milliseconds(m_answerAfterMs));
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.time = request.time;
        answer.property = request.property == None ? request.target : request.property;
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8};
            XChangeProperty(display, request.requestor, answer.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(offered), 2);
        } else if (request.target == utf8) {
            XChangeProperty(display, request.requestor, answer.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(m_text.constData()), int(m_text.size()));
        } else {
            answer.property = None;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&answer));
        XFlush(display);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
