#include "UserDefaults.h"

#include "Support/DebugLog.h"
#include "Support/AppPaths.h"
#include "Support/IsoTime.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <cmath>

namespace {
const QString dataTag = QStringLiteral("$data");
const QString dateTag = QStringLiteral("$date");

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
        m_values = {};
        m_persistBlocked = false;
        if (m_path.isEmpty())
            return;
        QFile file(m_path);
        if (!file.exists())
            return;
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            file.close();
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            if (error.error == QJsonParseError::NoError && doc.isObject()) {
                m_values = doc.object();
                return;
            }
        }
        // Never overwrite what the user had: keep the unreadable file beside the new one.
        const QString stem = m_path + QStringLiteral(".unreadable-") +
                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        QString movedAside = stem;
        for (int n = 1; QFileInfo::exists(movedAside) && n < 1000; ++n)
            movedAside = stem + QLatin1Char('-') + QString::number(n);
        if (QFile::rename(m_path, movedAside)) {
            message = QStringLiteral("defaults: unreadable settings file — moved aside to %1, defaults apply")
                          .arg(movedAside);
        } else {
            // It stays where it is; changes are then kept in memory only so that it is not replaced.
            m_persistBlocked = true;
            message = QStringLiteral("defaults: unreadable settings file %1 could not be moved aside — defaults "
                                     "apply, changes are not saved")
                          .arg(m_path);
        }
    }
    DebugLog::log(message);
}

void UserDefaults::reload()
{
    load();
}

void UserDefaults::clear()
{
    {
        QMutexLocker lock(&m_mutex);
        m_values = {};
        persistLocked();
    }
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

void UserDefaults::remove(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_values.contains(key))
            return;
        m_values.remove(key);
        persistLocked();
    }
    emit changed(key);
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const QJsonValue v = m_values.value(key);
    if (v.isBool())
        return v.toBool();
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
    {
        QMutexLocker lock(&m_mutex);
        // The same value again changes nothing on disk; listeners still hear of the assignment.
        const auto it = m_values.constFind(key);
        const bool same = it != m_values.constEnd() && *it == value;
        m_values.insert(key, value);
        if (!same)
            persistLocked();
    }
    emit changed(key);
}

void UserDefaults::persistLocked()
{
    if (m_path.isEmpty() || m_persistBlocked)
        return;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    file.commit();
}
