#pragma once

#include "Core/Conversion/LastConversion.h"
#include "Core/Conversion/SourceReader.h"
#include "Core/Text/Rules/TextRun.h"

#include <QString>
#include <optional>

class AppSettings;

// The run cut out of a reading, and the text around it that goes with it to the service.
struct ExtractedRun
{
    TextRun::Extraction extraction;
    TextRun::Mode mode = TextRun::Mode::Latin;
    std::optional<QString> contextBefore;
    std::optional<QString> contextAfter;

    // The run (or, for the line scope, the line) before the caret; none when there is nothing to convert. The
    // settings name the target language and quality in the log.
    static std::optional<ExtractedRun> from(const SourceReader::Reading &reading, TextRun::Scope scope,
                                            const AppSettings &settings);
    // The cycle a written result starts, before the service has answered: what was typed and where.
    LastConversion cycleRecord(const SourceReader::Reading &reading) const;
};
