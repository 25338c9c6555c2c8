/*
 * Keeps all settings in one JSON object in memory and writes the whole object to disk when a value
 * changes. The setters turn their value into JSON and go through put, which stores it, saves and
 * then emits changed; the typed readers look in memory only. m_mutex guards the values and the two
 * persist flags. Log lines are built under the lock but written after it is released, and changed
 * is emitted after that too.
 */
#include "UserDefaults.h"

#include "Support/DebugLog.h"
#include "Support/AppPaths.h"
#include "Support/IsoTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace {
// JSON has no type for bytes or dates, so each is stored as an object with one tagged member: the
// bytes 01 02 become {"$data": "AQI="}.
const QString dataTag = QStringLiteral("$data");
const QString dateTag = QStringLiteral("$date");

void logIfAny(const QString &message)
{
    if (!message.isEmpty())
        DebugLog::log(message);
}

// Returns the text inside a tagged object. The object must hold that one member and nothing else,
// so a date is not taken for data, nor an object with further members for either.
std::optional<QString> tagged(const QJsonValue &v, const QString &tag)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    if (o.size() != 1 || !o.value(tag).isString())
        return std::nullopt;
    return o.value(tag).toString();
}
} // namespace

UserDefaults &UserDefaults::standard()
{
    static UserDefaults instance(AppPaths::dataFile(QStringLiteral("defaults.json")));
    return instance;
}

UserDefaults::UserDefaults(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
    load();
}

void UserDefaults::load()
{
    QString message;
    {
        QMutexLocker lock(&m_mutex);
        // Emptied before anything can fail, so each way out below leaves either the file's content
        // or no values at all.
        m_values = {};
        m_persistBlocked = false;
        m_persistFailing = false;
        if (m_path.isEmpty())
            return;
        removeLeftoverTemporaries();
        QFile file(m_path);
        if (!file.exists())
            return;
        bool tooLarge = false;
        if (file.open(QIODevice::ReadOnly)) {
            // Sized before reading: a read bounded by the limit would reserve the whole limit for any file.
            tooLarge = file.size() > maxFileBytes;
            const QByteArray bytes = tooLarge ? QByteArray() : file.readAll();
            file.close();
            // Checked again on the bytes actually read, since the file may have grown after its
            // size was taken.
            tooLarge = tooLarge || bytes.size() > maxFileBytes;
            QJsonParseError error{};
            const QJsonDocument doc = tooLarge ? QJsonDocument() : QJsonDocument::fromJson(bytes, &error);
            // An empty file or a top-level array fails here too and is moved aside like broken
            // JSON.
            if (!tooLarge && error.error == QJsonParseError::NoError && doc.isObject()) {
                m_values = doc.object();
                return;
            }
        }
        // Never overwrite what the user had: keep the unreadable file beside the new one.
        const QString stem = m_path + QStringLiteral(".unreadable-") +
                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        QString movedAside = stem;
        // The stamp counts whole seconds, so a second file within the same second gets "-1", the
        // next "-2", up to "-999". QFile::rename does not overwrite, so if all of these are taken
        // it fails and saving is blocked instead.
        for (int n = 1; QFileInfo::exists(movedAside) && n < 1000; ++n)
            movedAside = stem + QLatin1Char('-') + QString::number(n);
        const QString what =
            tooLarge ? QStringLiteral("settings file over 4 MiB") : QStringLiteral("unreadable settings file");
        if (QFile::rename(m_path, movedAside)) {
            message = QStringLiteral("defaults: %1 — moved aside to %2, defaults apply").arg(what, movedAside);
        } else {
            // It stays where it is; changes are then kept in memory only so that it is not replaced.
            m_persistBlocked = true;
            message = QStringLiteral("defaults: %1 %2 could not be moved aside — defaults apply, changes are not "
                                     "saved")
                          .arg(what, m_path);
        }
    }
    DebugLog::log(message);
}

void UserDefaults::removeLeftoverTemporaries() const
{
    // A save writes "<name>.XXXXXX" beside the file and renames it over the file; a kill in between leaves
    // it behind where the file system offers no unnamed temporary files. Matched by hand: name filters load a
    // pattern engine, and this runs at every start.
    const QFileInfo target(m_path);
    const QString prefix = target.fileName() + QLatin1Char('.');
    const QDir folder = target.dir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // For "defaults.json" the prefix has 14 characters, so only names of 20 qualify, such as
        // "defaults.json.aB3xYz". The ".unreadable-" copies that load sets aside are longer and
        // therefore stay.
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QStringView suffix = QStringView(name).mid(prefix.size());
        if (std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }))
            QFile::remove(folder.filePath(name));
    }
}

void UserDefaults::reload()
{
    load();
}

void UserDefaults::clear()
{
    QString message;
    {
        QMutexLocker lock(&m_mutex);
        m_values = {};
        message = persistLocked();
    }
    logIfAny(message);
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

void UserDefaults::remove(const QString &key)
{
    QString message;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_values.contains(key))
            return;
        m_values.remove(key);
        message = persistLocked();
    }
    logIfAny(message);
    // Emitted without the lock: a directly connected slot may read a setting, and locking the
    // non-recursive mutex twice on one thread would deadlock.
    emit changed(key);
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (v.isBool())
        return v.toBool();
    // A stored 1 reads as true and 0 as false, while 2 or 0.5 gives nothing.
    if (v.isDouble() && (v.toDouble() == 0.0 || v.toDouble() == 1.0))
        return v.toDouble() == 1.0;
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // JSON numbers are held as doubles, which are exact for whole numbers only up to 2^53, the
    // limit used here. So 3.5 or 1e300 gives nothing, and the cast below stays within the range of
    // qint64.
    if (std::floor(d) != d || std::abs(d) > 9.007199254740992e15)
        return std::nullopt;
    return qint64(d);
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> UserDefaults::stringListValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &e : v.toArray()) {
        // One entry of another kind voids the whole list: ["a", 1] gives nothing, while [] gives
        // an empty list.
        if (!e.isString())
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const auto text = tagged(m_values.value(key), dataTag);
    if (!text)
        return std::nullopt;
    // Damaged Base64 gives nothing rather than the bytes decoded up to the fault.
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QDateTime> UserDefaults::dateValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const auto text = tagged(m_values.value(key), dateTag);
    if (!text)
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    // Callers get UTC whatever offset the text has: 10:00+02:00 comes back as 08:00.
    return t.toUTC();
}

void UserDefaults::setBool(const QString &key, bool value) { put(key, value); }
void UserDefaults::setInteger(const QString &key, qint64 value) { put(key, double(value)); }
void UserDefaults::setDouble(const QString &key, double value) { put(key, value); }
void UserDefaults::setString(const QString &key, const QString &value) { put(key, value); }
void UserDefaults::setStringList(const QString &key, const QStringList &value)
{
    put(key, QJsonArray::fromStringList(value));
}
void UserDefaults::setData(const QString &key, const QByteArray &value)
{
    put(key, QJsonObject{{dataTag, QString::fromLatin1(value.toBase64())}});
}
void UserDefaults::setDate(const QString &key, const QDateTime &value)
{
    put(key, QJsonObject{{dateTag, value.toUTC().toString(Qt::ISODateWithMs)}});
}

QJsonObject UserDefaults::snapshot() const
{
    QMutexLocker lock(&m_mutex);
    return m_values;
}

void UserDefaults::put(const QString &key, const QJsonValue &value)
{
    QString message;
    {
        QMutexLocker lock(&m_mutex);
        // The same value again changes nothing on disk; listeners still hear of the assignment.
        const auto it = m_values.constFind(key);
        // Compared before the insert, which replaces the old value and may invalidate the
        // iterator.
        const bool same = it != m_values.constEnd() && *it == value;
        m_values.insert(key, value);
        if (!same)
            message = persistLocked();
    }
    logIfAny(message);
    emit changed(key);
}

// The caller must hold m_mutex, so saves reach the disk in the order of the changes. As the whole
// object is written, the first save that works after a failure also stores the changes made in
// between.
QString UserDefaults::persistLocked()
{
    if (m_path.isEmpty() || m_persistBlocked)
        return {};
    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
    QString failure;
    if (bytes.size() > maxFileBytes) {
        // The next start would refuse the file and lose everything in it; the last saved one stays.
        failure = QStringLiteral("they would exceed 4 MiB");
    } else {
        QSaveFile file(m_path);
        if (file.open(QIODevice::WriteOnly)) {
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            // commit runs only after a complete write. Without it QSaveFile discards its temporary
            // file and the previous settings file stays untouched.
            if (file.write(bytes) != bytes.size() || !file.commit())
                failure = file.errorString();
        } else {
            failure = file.errorString();
        }
    }
    // Reported once per streak: a read-only folder would otherwise add a line for every change.
    if (failure.isEmpty()) {
        // Two failed saves followed by two good ones log two lines: the first failure, and the
        // first success after it.
        if (!m_persistFailing)
            return {};
        m_persistFailing = false;
        return QStringLiteral("defaults: settings saved again to %1").arg(m_path);
    }
    if (m_persistFailing)
        return {};
    m_persistFailing = true;
    return QStringLiteral("defaults: cannot save settings to %1 (%2) — changes are kept until quit")
        .arg(m_path, failure);
}
