#include "SecretServicePrompt.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace {
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
} // namespace

std::optional<QDBusVariant> SecretServicePrompt::run(const QDBusConnection &bus, const QString &path)
{
    SecretServicePrompt waiter;
    QDBusConnection connection = bus;
    // Subscribed before the prompt is shown, so a quick answer is not missed.
    connection.connect(kService, path, kPromptInterface, QStringLiteral("Completed"), &waiter,
                       SLOT(completed(bool, QDBusVariant)));
    // A keyring that leaves the bus meanwhile never answers.
    QDBusServiceWatcher gone(kService, connection, QDBusServiceWatcher::WatchForUnregistration);
    connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &waiter.m_loop, &QEventLoop::quit);
    QDBusMessage prompt = QDBusMessage::createMethodCall(kService, path, kPromptInterface, QStringLiteral("Prompt"));
    prompt << QString(); // no parent window: the agent has none
    const QDBusMessage shown = connection.call(prompt);
    // The answer may have come while the call was out.
    if (shown.type() == QDBusMessage::ReplyMessage && !waiter.m_completed)
        waiter.m_loop.exec(QEventLoop::ExcludeUserInputEvents);
    connection.disconnect(kService, path, kPromptInterface, QStringLiteral("Completed"), &waiter,
                          SLOT(completed(bool, QDBusVariant)));
    if (shown.type() != QDBusMessage::ReplyMessage || waiter.m_dismissed)
        return std::nullopt;
    return waiter.m_result;
}

void SecretServicePrompt::completed(bool dismissed, const QDBusVariant &result)
{
    m_completed = true;
    m_dismissed = dismissed;
    m_result = result;
    m_loop.quit();
}
