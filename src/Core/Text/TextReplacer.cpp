#include "TextReplacer.h"

#include "Core/Text/FocusedText.h"

namespace TextReplacer {

QString methodName(Method method)
{
    switch (method) {
    case Method::accessibility:
        return QStringLiteral("accessibility");
    case Method::keyboard:
        return QStringLiteral("keyboard");
    case Method::aborted:
        return QStringLiteral("aborted");
    case Method::failed:
        break;
    }
    return QStringLiteral("failed");
}

QCoro::Task<Outcome> replace(QString original, QString with, qsizetype after, bool preferKeyboard, bool blind,
                             bool modelSafeSelection, bool retypeOnly, std::optional<QString> bundleID,
                             bool composing)
{
    Q_UNUSED(preferKeyboard)
    Q_UNUSED(blind)
    Q_UNUSED(modelSafeSelection)
    Q_UNUSED(retypeOnly)
    Q_UNUSED(bundleID)
    Q_UNUSED(composing)
    // Named first: g++ 12 destroys a capturing closure temporary twice inside a co_await expression.
    auto write = [original, with, after] { return FocusedText::replacePreceding(original, with, after); };
    const FocusedText::ReplaceOutcome result = co_await FocusedText::inBackground(std::move(write));
    switch (result) {
    case FocusedText::ReplaceOutcome::Replaced:
        co_return Outcome{Method::accessibility, false};
    case FocusedText::ReplaceOutcome::Mismatch:
        co_return Outcome{Method::aborted, false};
    case FocusedText::ReplaceOutcome::NotWritable:
        break;
    }
    co_return Outcome{Method::failed, false};
}

void scheduleComposingWatch(const QString &text, const std::optional<QString> &bundleID)
{
    Q_UNUSED(text)
    Q_UNUSED(bundleID)
}

} // namespace TextReplacer
