#pragma once

#include <QString>
#include <optional>

class AppSettings;

// The content of the settings document: ten of the thirteen settings. Absent fields are left out of the
// blob; when decoding, other keys are ignored, null counts as absent and a value of another JSON type makes
// the whole decoding fail.
struct SyncPayload
{
    std::optional<QString> languageCode;
    std::optional<bool> conversionEnabled;
    std::optional<QString> targetLanguage;
    std::optional<QString> conversionQuality;
    std::optional<QString> conversionSpeed;
    std::optional<QString> triggerKey;
    std::optional<QString> lineTriggerKey;
    std::optional<bool> showHUD;
    std::optional<bool> soundEnabled;
    std::optional<bool> improveDataSharing;

    static SyncPayload from(const AppSettings &settings);
    // Assigns through the store's own setters: languageCode always, the others when present.
    void apply(AppSettings &settings) const;

    // Compact JSON with sorted keys; equal settings always give the same text.
    QString blob() const;
    static std::optional<SyncPayload> decode(const QString &blob);

    bool operator==(const SyncPayload &) const = default;
};
