#include "AtSpiMessage.h"

AtSpiMessage methodCall(AtspiAccessible *accessible, const char *interface, const char *method)
{
    AtspiApplication *application = accessible ? accessible->parent.app : nullptr;
    if (!application || !application->bus || !application->bus_name || !accessible->parent.path)
        return AtSpiMessage();
    return AtSpiMessage(dbus_message_new_method_call(application->bus_name, accessible->parent.path, interface, method));
}

std::vector<AtSpiMessage> callAll(AtspiAccessible *accessible, std::vector<AtSpiMessage> calls, int timeoutMs)
{
    std::vector<AtSpiMessage> replies(calls.size());
    AtspiApplication *application = accessible ? accessible->parent.app : nullptr;
    if (!application || !application->bus)
        return replies;
    std::vector<DBusPendingCall *> pending(calls.size(), nullptr);
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] && !dbus_connection_send_with_reply(application->bus, calls[i].message, &pending[i], timeoutMs))
            pending[i] = nullptr;
    }
    for (size_t i = 0; i < calls.size(); ++i) {
        if (!pending[i])
            continue;
        dbus_pending_call_block(pending[i]);
        AtSpiMessage reply(dbus_pending_call_steal_reply(pending[i]));
        dbus_pending_call_unref(pending[i]);
        if (reply && dbus_message_get_type(reply.message) == DBUS_MESSAGE_TYPE_METHOD_RETURN)
            replies[i] = std::move(reply);
    }
    return replies;
}

std::optional<qint32> variantInt(const AtSpiMessage &reply)
{
    DBusMessageIter iter;
    DBusMessageIter variant;
    if (!reply || !dbus_message_iter_init(reply.message, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
        return std::nullopt;
    dbus_message_iter_recurse(&iter, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_INT32)
        return std::nullopt;
    dbus_int32_t value = 0;
    dbus_message_iter_get_basic(&variant, &value);
    return qint32(value);
}

std::optional<quint64> stateWords(const AtSpiMessage &reply)
{
    DBusMessageIter iter;
    DBusMessageIter array;
    if (!reply || !dbus_message_iter_init(reply.message, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY)
        return std::nullopt;
    dbus_message_iter_recurse(&iter, &array);
    quint64 bits = 0;
    for (int word = 0; word < 2 && dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_UINT32; ++word) {
        dbus_uint32_t value = 0;
        dbus_message_iter_get_basic(&array, &value);
        bits |= quint64(value) << (32 * word);
        dbus_message_iter_next(&array);
    }
    return bits;
}

std::optional<QRectF> rectStruct(const AtSpiMessage &reply)
{
    DBusMessageIter iter;
    DBusMessageIter fields;
    if (!reply || !dbus_message_iter_init(reply.message, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT)
        return std::nullopt;
    dbus_message_iter_recurse(&iter, &fields);
    dbus_int32_t values[4] = {0, 0, 0, 0};
    for (dbus_int32_t &value : values) {
        if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32)
            return std::nullopt;
        dbus_message_iter_get_basic(&fields, &value);
        dbus_message_iter_next(&fields);
    }
    return QRectF(values[0], values[1], values[2], values[3]);
}
