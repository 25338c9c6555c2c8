// The four questions asked of the page's extension, and how each reply is read.
#include "Core/Bridge/BrowserBridge.h"
#include "Support/InBackground.h"

#include "Core/Bridge/BridgeReply.h"
#include "Support/DebugLog.h"

#include <QJsonArray>

namespace {

constexpr double focusTimeout = 0.3;
constexpr double readTimeout = 0.6;

bool isTrue(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

bool answered(const std::optional<QJsonObject> &reply)
{
    return reply && isTrue(*reply, "ok");
}

QJsonObject ofType(const QString &type)
{
    return {{QStringLiteral("type"), type}};
}

QJsonObject targetRects(qsizetype chars, qsizetype trailing)
{
    return {{QStringLiteral("type"), QStringLiteral("targetRects")},
            {QStringLiteral("chars"), qint64(chars)},
            {QStringLiteral("trailing"), qint64(trailing)}};
}

// The focused element's frame on screen, read off the main thread because accessibility calls block.
std::optional<QRectF> focusedElementFrame()
{
    const FocusedText::Element systemWide = FocusedText::systemWide();
    if (!systemWide)
        return std::nullopt;
    const FocusedText::Element focused = FocusedText::focusedElement(systemWide);
    if (!focused)
        return std::nullopt;
    return FocusedText::elementFrame(focused);
}

} // namespace

QCoro::Task<std::optional<QString>> BrowserBridge::keyboardOwner()
{
    const QStringList named = namedPrefixes();
    for (const QString &prefix : named) {
        const QJsonObject payload = ofType(QStringLiteral("focusState"));
        const std::optional<QJsonObject> reply = co_await request(payload, prefix, focusTimeout);
        if (answered(reply) && isTrue(*reply, "focused"))
            co_return prefix;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<BrowserBridge::PrecedingSource>> BrowserBridge::precedingSource(const QString &bundleID)
{
    const QJsonObject payload = ofType(QStringLiteral("precedingText"));
    const std::optional<QJsonObject> reply = co_await request(payload, bundleID, readTimeout);
    if (!answered(reply))
        co_return std::nullopt;
    const std::optional<quint64> revision = BridgeReply::revision(reply->value(QLatin1String("revision")));
    if (isTrue(*reply, "composing"))
        co_return PrecedingSource{QString(), true, revision};
    const QJsonValue text = reply->value(QLatin1String("text"));
    if (!text.isString() || text.toString().isEmpty())
        co_return std::nullopt;
    co_return PrecedingSource{BridgeReply::normalised(text.toString()), false, revision};
}

QCoro::Task<std::optional<QString>> BrowserBridge::precedingText(qsizetype utf16Count, const QString &bundleID)
{
    const QJsonObject payload = targetRects(utf16Count, 0);
    const std::optional<QJsonObject> reply = co_await request(payload, bundleID, readTimeout);
    if (!answered(reply))
        co_return std::nullopt;
    const QJsonValue text = reply->value(QLatin1String("text"));
    if (!text.isString())
        co_return std::nullopt;
    co_return BridgeReply::normalised(text.toString());
}

QCoro::Task<QList<FocusedText::UnderlineSpan>> BrowserBridge::underlineSpans(const QString &run,
                                                                             qsizetype trailingUTF16,
                                                                             const QString &bundleID)
{
    using FocusedText::UnderlineSpan;
    const QString expected = run; // the caller's string need not outlive the first suspension
    const QJsonObject payload = targetRects(expected.size() + trailingUTF16, trailingUTF16);
    const std::optional<QJsonObject> reply = co_await request(payload, bundleID, readTimeout);
    if (!answered(reply))
        co_return {};
    if (isTrue(*reply, "composing")) {
        DebugLog::log(QStringLiteral("bridge: client reports composing — no underline"));
        co_return {};
    }

    const QJsonValue textValue = reply->value(QLatin1String("text"));
    if (!textValue.isString()) {
        DebugLog::log(QStringLiteral("bridge: client answered unavailable"));
        co_return {};
    }
    const QString got = BridgeReply::normalised(textValue.toString());
    const QString want = BridgeReply::normalised(expected);
    if (got != want) {
        DebugLog::log(QStringLiteral("bridge: text mismatch got=%1 want=%2 firstDiff=%3")
                          .arg(got.size())
                          .arg(want.size())
                          .arg(BridgeReply::firstDifference(got, want)));
        DebugLog::logUserText(QStringLiteral("bridge: got=\"%1\" want=\"%2\"")
                                  .arg(BridgeReply::forLog(textValue.toString(), 4000), expected));
        co_return {};
    }

    const QJsonValue rectsValue = reply->value(QLatin1String("rects"));
    if (!rectsValue.isArray() || rectsValue.toArray().isEmpty())
        co_return {};
    QList<QRectF> rects;
    for (const QJsonValue &entry : rectsValue.toArray()) {
        const std::optional<QRectF> rect = BridgeReply::rectangle(entry);
        if (!rect)
            co_return {};
        rects.append(*rect);
    }
    QList<QRectF> lines = BridgeReply::groupLines(rects);
    if (lines.size() > BridgeReply::maxLines) {
        DebugLog::log(QStringLiteral("bridge: run spans %1 lines — showing the first %2")
                          .arg(lines.size())
                          .arg(BridgeReply::maxLines));
        lines.resize(BridgeReply::maxLines);
    }

    QList<UnderlineSpan> spans;
    if (reply->value(QLatin1String("coordSpace")) == QLatin1String("screen")) {
        for (const QRectF &line : lines)
            spans.append({line.left(), line.right(), line.bottom()});
        co_return spans;
    }

    // Page coordinates: anchor the page's element rectangle on the same element's frame on screen.
    const std::optional<QRectF> page = BridgeReply::rectangle(reply->value(QLatin1String("elementRect")));
    if (!page || page->width() <= 4)
        co_return {};
    const std::optional<QRectF> screen = co_await inBackground(&focusedElementFrame);
    if (!screen || screen->width() <= 4)
        co_return {};
    const double scale = screen->width() / page->width();
    if (scale < 0.4 || scale > 3) {
        DebugLog::log(QStringLiteral("bridge: implausible scale %1").arg(BridgeReply::formatScale(scale)));
        co_return {};
    }
    for (const QRectF &line : lines) {
        spans.append({screen->left() + scale * (line.left() - page->left()),
                      screen->left() + scale * (line.right() - page->left()),
                      screen->top() + scale * (line.bottom() - page->top())});
    }
    co_return spans;
}
