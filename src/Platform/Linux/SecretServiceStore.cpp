// libsecret first: glib headers use names that Qt defines as macros.
#include <libsecret/secret.h>

#include "SecretServiceStore.h"

#include "Support/DebugLog.h"

namespace {

// Matched by service and account only, so an item another program put under the same pair is found too.
const SecretSchema *schema()
{
    static const SecretSchema s = {
        "app.velloq.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

bool busAvailable()
{
    // libsecret would otherwise try to autolaunch a bus, which can hang a headless session.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// Maps a libsecret error to a status and logs its code (never any secret: errors carry none).
SecretStore::Status statusOf(GError *error, const char *operation)
{
    const bool unavailable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR;
    DebugLog::log(QStringLiteral("keychain: secret service %1 error %2:%3 %4")
                      .arg(QString::fromLatin1(operation))
                      .arg(QString::fromUtf8(g_quark_to_string(error->domain)))
                      .arg(error->code)
                      .arg(QString::fromUtf8(error->message)));
    g_error_free(error);
    return unavailable ? SecretStore::Status::Unavailable : SecretStore::Status::Failed;
}

SecretStore::Status store(const QString &service, const QString &account, const QByteArray &data)
{
    if (!busAvailable())
        return SecretStore::Status::Unavailable;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    const QByteArray label = s + ' ' + a;
    SecretValue *value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    GError *error = nullptr;
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                          value, nullptr, &error, "service", s.constData(),
                                                          "account", a.constData(), nullptr);
    secret_value_unref(value);
    if (error)
        return statusOf(error, "store");
    return ok ? SecretStore::Status::Success : SecretStore::Status::Failed;
}

} // namespace

SecretStore::ReadResult SecretServiceStore::read(const QString &service, const QString &account)
{
    if (!busAvailable())
        return {Status::Unavailable, {}};
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", s.constData(),
                                                            "account", a.constData(), nullptr);
    if (error)
        return {statusOf(error, "lookup"), {}};
    if (!value)
        return {Status::NotFound, {}};
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    ReadResult result{Status::Success, QByteArray(bytes, qsizetype(length))};
    secret_value_unref(value);
    return result;
}

SecretStore::Status SecretServiceStore::update(const QString &service, const QString &account,
                                               const QByteArray &data)
{
    const ReadResult existing = read(service, account);
    if (existing.status != Status::Success)
        return existing.status;
    // Storing under the same attributes replaces the existing item's secret.
    return store(service, account, data);
}

SecretStore::Status SecretServiceStore::add(const QString &service, const QString &account, const QByteArray &data)
{
    return store(service, account, data);
}

SecretStore::Status SecretServiceStore::remove(const QString &service, const QString &account)
{
    if (!busAvailable())
        return Status::Unavailable;
    const QByteArray s = service.toUtf8();
    const QByteArray a = account.toUtf8();
    GError *error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(schema(), nullptr, &error, "service", s.constData(), "account", a.constData(), nullptr);
    if (error)
        return statusOf(error, "clear");
    return removed ? Status::Success : Status::NotFound;
}
