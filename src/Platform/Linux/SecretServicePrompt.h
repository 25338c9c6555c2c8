#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <optional>

// A Secret Service prompt (unlocking a keyring, confirming a change) run to its end: the calling thread waits
// in an event loop of its own until the prompt's Completed signal arrives or the keyring leaves the bus.
class SecretServicePrompt : public QObject
{
    Q_OBJECT
public:
    // The prompt's result; nothing when the user dismissed it or the prompt could not be shown.
    static std::optional<QDBusVariant> run(const QDBusConnection &bus, const QString &path);

private slots:
    void completed(bool dismissed, const QDBusVariant &result);

private:
    SecretServicePrompt() = default;

    QEventLoop m_loop;
    bool m_completed = false;
    bool m_dismissed = true;
    QDBusVariant m_result;
};
