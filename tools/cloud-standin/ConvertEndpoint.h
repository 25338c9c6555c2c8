#pragma once

#include "CloudStandin.h"
#include "Corrector.h"

// The conversion address: reads the request body the agent sends and answers with the corrector's
// candidates and a timing block.
class ConvertEndpoint
{
public:
    explicit ConvertEndpoint(QString dictionaryFolder = QStringLiteral("/usr/share/hunspell"));

    CloudStandin::Reply answer(const QByteArray &body, const QString &tier);

private:
    Corrector m_corrector;
};
