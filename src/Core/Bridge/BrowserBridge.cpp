#include "Core/Bridge/BrowserBridge.h"

BrowserBridge::BrowserBridge(quint16 port, QObject *parent) : QObject(parent), m_port(port) {}

BrowserBridge::~BrowserBridge() = default;

void BrowserBridge::start() {}

bool BrowserBridge::isListening() const
{
    return false;
}

bool BrowserBridge::mightServe(const QString &) const
{
    return false;
}

QCoro::Task<std::optional<QString>> BrowserBridge::keyboardOwner()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<BrowserBridge::PrecedingSource>> BrowserBridge::precedingSource(const QString &)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> BrowserBridge::precedingText(qsizetype, const QString &)
{
    co_return std::nullopt;
}

QCoro::Task<QList<FocusedText::UnderlineSpan>> BrowserBridge::underlineSpans(const QString &, qsizetype,
                                                                             const QString &)
{
    co_return {};
}
