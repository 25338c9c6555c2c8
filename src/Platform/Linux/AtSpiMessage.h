#pragma once

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <QRectF>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

// One D-Bus message, unreferenced on every path.
struct AtSpiMessage
{
    DBusMessage *message = nullptr;
    explicit AtSpiMessage(DBusMessage *m = nullptr) : message(m) {}
    AtSpiMessage(AtSpiMessage &&other) noexcept : message(std::exchange(other.message, nullptr)) {}
    AtSpiMessage &operator=(AtSpiMessage &&other) noexcept
    {
        std::swap(message, other.message);
        return *this;
    }
    ~AtSpiMessage()
    {
        if (message)
            dbus_message_unref(message);
    }
    explicit operator bool() const { return message != nullptr; }
};

// A request to one of the accessible's interfaces, or nothing when libatspi has not told where it lives.
AtSpiMessage methodCall(AtspiAccessible *accessible, const char *interface, const char *method);

// Sends every request before waiting for the first answer: the wait of one round trip instead of one per
// request. Each answer is empty where its request failed or timed out.
std::vector<AtSpiMessage> callAll(AtspiAccessible *accessible, std::vector<AtSpiMessage> calls, int timeoutMs);

// The int32 inside a property's variant answer.
std::optional<qint32> variantInt(const AtSpiMessage &reply);

// A state set's answer ("au": 32 states a word) as bits by state number.
std::optional<quint64> stateWords(const AtSpiMessage &reply);

// A Component's extents answer: one (iiii) structure.
std::optional<QRectF> rectStruct(const AtSpiMessage &reply);
