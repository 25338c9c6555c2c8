#pragma once

#include <QList>

typedef struct _XDisplay Display;

// Xlib's default error handler ends the process on any protocol error (a grab another program holds, a
// window that went away). The program's Xlib connections share one handler that records errors instead,
// so that the request that caused one can tell.
namespace X11Errors {

struct Failure
{
    unsigned long serial = 0;
    unsigned char requestCode = 0;
    unsigned char errorCode = 0;
};

// Installs the recording handler (once per process).
void install();
// The errors recorded for that connection since the last call, oldest first (at most 64 are kept).
QList<Failure> take(Display *display);

} // namespace X11Errors
