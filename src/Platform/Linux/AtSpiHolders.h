#pragma once

#include <atspi/atspi.h>
#include <memory>

// What libatspi and GLib hand over is held by one owner that releases it on every path.
template <auto release> struct ReleaseWith
{
    template <typename T> void operator()(T *pointer) const { release(pointer); }
};

inline void freeArray(GArray *array)
{
    g_array_free(array, TRUE);
}

inline void freeEvent(AtspiEvent *event)
{
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// A referenced GObject: an accessible, one of its interfaces, a state set, a match rule, a listener.
template <typename T> using Unref = std::unique_ptr<T, ReleaseWith<g_object_unref>>;
// Memory libatspi allocated for the caller: a string, a rectangle, a range.
template <typename T> using Freed = std::unique_ptr<T, ReleaseWith<g_free>>;
// An array of matches, each element of it referenced as well.
using MatchArray = std::unique_ptr<GArray, ReleaseWith<freeArray>>;
// An event a listener is handed; the listener owns it.
using HeldEvent = std::unique_ptr<AtspiEvent, ReleaseWith<freeEvent>>;
// A main-loop source of the caller's.
using SourceRef = std::unique_ptr<GSource, ReleaseWith<g_source_unref>>;

// A reference of the caller's own to an accessible someone else holds.
inline Unref<AtspiAccessible> referenced(AtspiAccessible *accessible)
{
    return Unref<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(accessible)));
}

// Frees a GError on every path.
struct HeldError
{
    GError *error = nullptr;
    HeldError() = default;
    HeldError(const HeldError &) = delete;
    HeldError &operator=(const HeldError &) = delete;
    ~HeldError() { g_clear_error(&error); }
    operator GError **() { return &error; }
    bool failed() const { return error != nullptr; }
};
