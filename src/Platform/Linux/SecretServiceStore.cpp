/*
 * Stores, reads and removes secrets in the desktop keyring through blocking D-Bus calls to the
 * Secret Service. Each operation first checks that a session bus is configured and registers the
 * wire types; reading and storing also open an encrypted session that lasts until the operation
 * returns. Items are found by service and account, and locked ones are unlocked on the way, which
 * may show a prompt and hold the calling thread until it ends. Replies pass through answered(),
 * and bus or service errors through failure(), which logs them and turns them into a status.
 */
#include "SecretServiceStore.h"

#include "SecretServicePrompt.h"
#include "SecretServiceSession.h"

#include "Support/DebugLog.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>

#include <mutex>

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
// Stored on every item as the keyring library of the desktop does, so items written before read the same.
const QString kSchemaAttribute = QStringLiteral("xdg:schema");
const QString kSchema = QStringLiteral("app.velloq.GenericPassword");
const QString kContentType = QStringLiteral("application/octet-stream");
// The object path "/" stands for "none" in the service's replies: no prompt, but also no default
// collection or no item yet, so it is compared with those paths too.
const QString kNoPrompt = QStringLiteral("/");

using Attributes = QMap<QString, QString>;

// The service's secret on the wire: (session, IV, encrypted value, content type).
struct WireSecret
{
    // The session whose key encrypted the value; it has to be open still when the service handles
    // the secret.
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

// Has to stand at global scope, which is why the unnamed namespace is closed before it and opened
// again after it.
Q_DECLARE_METATYPE(WireSecret)

namespace {

// The order of the fields is the wire format. Qt also runs this operator at registration to work
// out the D-Bus signature, so both operators and the struct must change together.
QDBusArgument &operator<<(QDBusArgument &argument, const WireSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, WireSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// Has to run before a message carries a WireSecret or Attributes: Qt cannot marshal a type it does
// not know. The operations that use the bus therefore call it first.
void registerTypesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<WireSecret>();
        qDBusRegisterMetaType<Attributes>();
    });
}

bool busAvailable()
{
    // Without a session bus address there is no keyring to reach, and nothing should try to start a bus.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// Logs the error's name and text (never a secret: errors carry none). The bus's own errors (no service, no
// answer) mean the keyring cannot be reached; the service's mean it refused.
SecretStore::Status failure(const char *operation, const QString &name, const QString &message)
{
    DebugLog::log(QStringLiteral("keychain: secret service %1 error %2 %3")
                      .arg(QString::fromLatin1(operation), name, message));
    // For example, org.freedesktop.DBus.Error.ServiceUnknown gives Unavailable, while
    // org.freedesktop.Secret.Error.IsLocked gives Failed. A reply with the wrong number of
    // arguments has no error name and gives Failed as well.
    return name.startsWith(QLatin1String("org.freedesktop.DBus.Error.")) ? SecretStore::Status::Unavailable
                                                                         : SecretStore::Status::Failed;
}

SecretStore::Status failure(const char *operation, const QDBusMessage &reply)
{
    return failure(operation, reply.errorName(), reply.errorMessage());
}

// The type has to be checked along with the count: an error message can carry its text as an
// argument and would pass for a one-argument reply.
bool answered(const QDBusMessage &reply, int arguments)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == arguments;
}

// A list from the bus may still be packed in a QDBusArgument or already be a typed list; both are
// handled. An empty variant gives an empty list, which unlocked() relies on when no prompt was
// needed.
QList<QDBusObjectPath> pathsOf(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface, method);
}

// Runs the prompt a call answered with ("/" is none); whether it ended with the user's consent.
bool promptDone(const QDBusConnection &bus, const QDBusObjectPath &prompt, QDBusVariant *result = nullptr)
{
    if (prompt.path() == kNoPrompt)
        return true;
    const std::optional<QDBusVariant> answer = SecretServicePrompt::run(bus, prompt.path());
    if (answer && result)
        *result = *answer;
    return answer.has_value();
}

// The items that are unlocked now, after an unlock (which may prompt) of those that were locked.
QList<QDBusObjectPath> unlocked(const QDBusConnection &bus, const QList<QDBusObjectPath> &locked)
{
    QDBusMessage call = serviceCall(QStringLiteral("Unlock"));
    call << QVariant::fromValue(locked);
    const QDBusMessage reply = bus.call(call);
    // A failed call looks the same to callers as a refusal: nothing was unlocked.
    if (!answered(reply, 2))
        return {};
    // The reply lists what could be unlocked without asking, and a prompt for the rest. With two
    // locked items, one may come back at once and the other in the prompt's result; if the user
    // dismisses the prompt, the first is still returned.
    QList<QDBusObjectPath> done = pathsOf(reply.arguments().at(0));
    QDBusVariant prompted;
    if (promptDone(bus, qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)), &prompted))
        done += pathsOf(prompted.variant());
    return done;
}

// Keeps the reply next to the lists, so that callers can tell a failed search from one that found
// nothing: both lists are empty in either case.
struct Search
{
    QDBusMessage reply;
    QList<QDBusObjectPath> unlocked;
    QList<QDBusObjectPath> locked;
};

// Matched by service and account only, so an item another program put under the same pair is found too.
Search search(const QDBusConnection &bus, const QString &service, const QString &account)
{
    QDBusMessage call = serviceCall(QStringLiteral("SearchItems"));
    call << QVariant::fromValue(Attributes{{QStringLiteral("service"), service}, {QStringLiteral("account"), account}});
    Search found{bus.call(call), {}, {}};
    if (answered(found.reply, 2)) {
        found.unlocked = pathsOf(found.reply.arguments().at(0));
        found.locked = pathsOf(found.reply.arguments().at(1));
    }
    return found;
}

// The default keyring's path, made (which may prompt) when the session has none.
std::optional<QDBusObjectPath> defaultCollection(const QDBusConnection &bus, QDBusMessage *error)
{
    // The alias "default" names the collection new items go to; the answer is "/" when none has
    // it.
    QDBusMessage alias = serviceCall(QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage reply = bus.call(alias);
    // error must point to a message. It is filled only when a call failed; after a dismissed
    // prompt it stays as it was, and store() tells the two cases apart by its type.
    if (!answered(reply, 1)) {
        *error = reply;
        return std::nullopt;
    }
    const QDBusObjectPath path = qvariant_cast<QDBusObjectPath>(reply.arguments().at(0));
    if (path.path() != kNoPrompt)
        return path;
    QDBusMessage create = serviceCall(QStringLiteral("CreateCollection"));
    // The second argument gives the new collection the alias "default", so the next ReadAlias
    // finds it.
    create << QVariantMap{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Default keyring")}}
           << QStringLiteral("default");
    const QDBusMessage made = bus.call(create);
    if (!answered(made, 2)) {
        *error = made;
        return std::nullopt;
    }
    QDBusObjectPath collection = qvariant_cast<QDBusObjectPath>(made.arguments().at(0));
    QDBusVariant prompted;
    // The service answers with either the collection or a prompt. With a prompt the path is "/" at
    // first, and the real one arrives as the prompt's result.
    if (collection.path() == kNoPrompt
        && promptDone(bus, qvariant_cast<QDBusObjectPath>(made.arguments().at(1)), &prompted))
        collection = qvariant_cast<QDBusObjectPath>(prompted.variant());
    if (collection.path() == kNoPrompt)
        return std::nullopt;
    return collection;
}

std::optional<SecretServiceSession> openSession(const QDBusConnection &bus, const char *operation,
                                                SecretStore::Status *status)
{
    QString error;
    std::optional<SecretServiceSession> session = SecretServiceSession::open(bus, &error);
    if (!session) {
        // open() joins the error's name and text with a space, and a D-Bus error name has none, so
        // the first space parts them again. A plain sentence is split after its first word, which
        // has no bus prefix and so gives Failed; the log line joins the halves again.
        const qsizetype space = error.indexOf(QLatin1Char(' '));
        *status = failure(operation, error.left(space), space < 0 ? QString() : error.mid(space + 1));
    }
    return session;
}

// Shared by add() and update(). The secret is encrypted before the collection is looked up, and
// session stays in scope to the end, so it is still open when CreateItem runs, even after prompts.
SecretStore::Status store(const QString &service, const QString &account, const QByteArray &data)
{
    if (!busAvailable())
        return SecretStore::Status::Unavailable;
    registerTypesOnce();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Replaced by openSession() when no session could be opened.
    SecretStore::Status status = SecretStore::Status::Failed;
    const std::optional<SecretServiceSession> session = openSession(bus, "store", &status);
    if (!session)
        return status;
    const std::optional<SecretServiceSession::Sealed> sealed = session->seal(data);
    if (!sealed)
        return SecretStore::Status::Failed;
    QDBusMessage error;
    const std::optional<QDBusObjectPath> collection = defaultCollection(bus, &error);
    // An error message means a call failed and gets logged; otherwise the keyring was not created,
    // for instance because the prompt was dismissed.
    if (!collection)
        return error.type() == QDBusMessage::ErrorMessage ? failure("store", error) : SecretStore::Status::Failed;

    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), QString(service + QLatin1Char(' ') + account)},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
         QVariant::fromValue(Attributes{{QStringLiteral("service"), service},
                                        {QStringLiteral("account"), account},
                                        {kSchemaAttribute, kSchema}})},
    };
    const WireSecret secret{session->path(), sealed->iv, sealed->value, kContentType};
    // A lambda because the same call may be sent twice: a locked collection refuses the first one.
    const auto create = [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, collection->path(), kCollectionInterface,
                                                           QStringLiteral("CreateItem"));
        // Storing under the same attributes replaces the existing item's secret.
        call << properties << QVariant::fromValue(secret) << true;
        return bus.call(call);
    };
    QDBusMessage reply = create();
    // Unlocking may prompt. The call is repeated once, and only if the collection was unlocked;
    // otherwise the first error is the one reported.
    if (reply.errorName() == QLatin1String("org.freedesktop.Secret.Error.IsLocked")
        && !unlocked(bus, {*collection}).isEmpty())
        reply = create();
    if (!answered(reply, 2))
        return failure("store", reply);
    QDBusObjectPath item = qvariant_cast<QDBusObjectPath>(reply.arguments().at(0));
    QDBusVariant prompted;
    // As with a new collection, "/" means the item comes with the prompt's result. If the prompt
    // is dismissed the path stays "/" and the status is Failed.
    if (item.path() == kNoPrompt && promptDone(bus, qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)), &prompted))
        item = qvariant_cast<QDBusObjectPath>(prompted.variant());
    return item.path() == kNoPrompt ? SecretStore::Status::Failed : SecretStore::Status::Success;
}

} // namespace

SecretStore::ReadResult SecretServiceStore::read(const QString &service, const QString &account)
{
    if (!busAvailable())
        return {Status::Unavailable, {}};
    registerTypesOnce();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const Search found = search(bus, service, account);
    if (!answered(found.reply, 2))
        return {failure("lookup", found.reply), {}};
    // Locked items are tried only when there is no unlocked one, so a read that can be answered
    // right away shows no unlock prompt.
    QList<QDBusObjectPath> items = found.unlocked;
    if (items.isEmpty() && !found.locked.isEmpty()) {
        items = unlocked(bus, found.locked);
        // The item is there but stays locked: reading it failed, it is not missing.
        if (items.isEmpty())
            return {failure("lookup", QStringLiteral("locked"), QStringLiteral("the keyring stayed locked")), {}};
    }
    // Reached with an empty list only when the search itself found nothing, locked or unlocked.
    if (items.isEmpty())
        return {Status::NotFound, {}};

    Status status = Status::Failed;
    const std::optional<SecretServiceSession> session = openSession(bus, "lookup", &status);
    if (!session)
        return {status, {}};
    // Several items may match the pair; the first one the service listed is read.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, items.first().path(), kItemInterface,
                                                       QStringLiteral("GetSecret"));
    // The service encrypts the secret for this session, so only its key can decrypt the reply.
    call << QVariant::fromValue(session->path());
    const QDBusMessage reply = bus.call(call);
    if (!answered(reply, 1))
        return {failure("lookup", reply), {}};
    const WireSecret secret = qdbus_cast<WireSecret>(reply.arguments().at(0).value<QDBusArgument>());
    const std::optional<QByteArray> data = session->unseal(secret.parameters, secret.value);
    if (!data)
        return {failure("lookup", QStringLiteral("undecryptable"), QStringLiteral("the secret did not decrypt")), {}};
    return {Status::Success, *data};
}

SecretStore::Status SecretServiceStore::update(const QString &service, const QString &account,
                                               const QByteArray &data)
{
    // Reading first keeps update() from creating an item: a missing one gives NotFound, and a
    // keyring that stayed locked gives Failed, before anything is written. A locked item is
    // unlocked by this read, with any prompt it needs.
    const ReadResult existing = read(service, account);
    if (existing.status != Status::Success)
        return existing.status;
    return store(service, account, data);
}

// Does not look for an existing item: store() asks the service to replace one with the same
// attributes, so adding a pair twice overwrites the first secret.
SecretStore::Status SecretServiceStore::add(const QString &service, const QString &account, const QByteArray &data)
{
    return store(service, account, data);
}

SecretStore::Status SecretServiceStore::remove(const QString &service, const QString &account)
{
    if (!busAvailable())
        return Status::Unavailable;
    registerTypesOnce();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const Search found = search(bus, service, account);
    if (!answered(found.reply, 2))
        return failure("clear", found.reply);
    // Unlike read(), this goes for every match, so locked items are unlocked even when unlocked
    // ones were found. Those that stay locked are left out.
    QList<QDBusObjectPath> items = found.unlocked;
    if (!found.locked.isEmpty())
        items += unlocked(bus, found.locked);
    // Nothing to delete means either that nothing matched, or that the matches stayed locked,
    // which counts as a failure.
    if (items.isEmpty())
        return found.locked.isEmpty() ? Status::NotFound : Status::Failed;
    bool removed = false;
    for (const QDBusObjectPath &item : std::as_const(items)) {
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(kService, item.path(), kItemInterface, QStringLiteral("Delete")));
        // An error ends the loop; items deleted before it stay deleted.
        if (!answered(reply, 1))
            return failure("clear", reply);
        // promptDone() has to come first: with removed on the left, a true value would skip the
        // call, and the prompt that confirms the next item's deletion would not be shown.
        removed = promptDone(bus, qvariant_cast<QDBusObjectPath>(reply.arguments().at(0))) || removed;
    }
    // One deleted item is enough for Success. If the user dismissed the prompt for each of them,
    // the result is Failed.
    return removed ? Status::Success : Status::Failed;
}
