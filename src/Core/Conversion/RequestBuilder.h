#pragma once

#include "Core/Conversion/CloudConvert.h"
#include "Core/Conversion/LastConversion.h"
#include "Core/Text/Rules/TextRun.h"

#include <QString>

class AppSettings;
class L10n;

// The service's request for a run, with the settings and the interface language of the moment.
class RequestBuilder
{
public:
    RequestBuilder(const AppSettings &settings, const L10n &l10n);

    // The request for the record's run; the candidates the record holds are asked to be left out. ascii: the
    // input source types Latin letters.
    CloudConvert::Request requestFor(const LastConversion &record, bool ascii) const;

    // The words the request and the usage events know the input source and the scope by.
    static QString imeName(bool ascii);
    static QString scopeName(TextRun::Scope scope);

private:
    const AppSettings &m_settings;
    const L10n &m_l10n;
};
