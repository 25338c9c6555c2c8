#include "RequestBuilder.h"

#include "Core/AppSettings.h"
#include "Support/AppLanguage.h"
#include "Support/L10n.h"

RequestBuilder::RequestBuilder(const AppSettings &settings, const L10n &l10n) : m_settings(settings), m_l10n(l10n) {}

CloudConvert::Request RequestBuilder::requestFor(const LastConversion &record, bool ascii) const
{
    CloudConvert::Request request;
    request.run = record.original;
    request.mode = record.mode;
    request.context = record.context;
    request.contextAfter = record.contextAfter;
    request.targetLanguage = m_settings.targetLanguage();
    request.uiLanguage = m_l10n.language().code();
    request.quality = m_settings.conversionQuality();
    request.speed = m_settings.conversionSpeed();
    request.share = m_settings.improveDataSharing();
    request.targetApp = record.targetBundleID;
    request.underline = QStringLiteral("none");
    request.ime = imeName(ascii);
    request.exclude = record.candidates;
    return request;
}

QString RequestBuilder::imeName(bool ascii)
{
    return ascii ? QStringLiteral("ascii") : QStringLiteral("kana");
}

QString RequestBuilder::scopeName(TextRun::Scope scope)
{
    return scope == TextRun::Scope::Line ? QStringLiteral("line") : QStringLiteral("run");
}
