#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// Typed persistent key-value settings. A key is absent, or holds a value of one kind; the typed readers
// answer nothing for an absent key and for a value of another kind, and contains() tells the two apart.
// Stored as one JSON file, replaced atomically on every write. Safe to use from any thread.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // A file larger than this is not read (it would freeze the program while it loads and on every write):
    // it is moved aside like a malformed one, and a document that would grow past it is not saved.
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    // The process's standard store: "defaults.json" in the application data folder.
    static UserDefaults &standard();

    // A store backed by the given file; an empty path keeps it in memory only.
    explicit UserDefaults(const QString &path, QObject *parent = nullptr);

    bool contains(const QString &key) const;
    void remove(const QString &key);

    // Booleans: a JSON Boolean, or the numbers 0 and 1.
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    // A list whose every entry is text.
    std::optional<QStringList> stringListValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QDateTime> dateValue(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void setData(const QString &key, const QByteArray &value);
    void setDate(const QString &key, const QDateTime &value);

    // Everything stored, as JSON (data and dates in their tagged form).
    QJsonObject snapshot() const;
    QString path() const { return m_path; }

    // Drops every value and rereads the file (tests).
    void reload();
    void clear();

signals:
    // After any write or removal, with the key; emitted on the writing thread.
    void changed(const QString &key);

private:
    void load();
    void put(const QString &key, const QJsonValue &value);
    // The log line to write once the lock is released, or nothing.
    [[nodiscard]] QString persistLocked();
    void removeLeftoverTemporaries() const;

    QString m_path;
    mutable QMutex m_mutex;
    QJsonObject m_values;
    bool m_persistBlocked = false;
    // A failed save is logged once per streak of failures.
    bool m_persistFailing = false;
};
