/*
 * Copies ten application settings into a payload of optional fields, writes the payload as
 * canonical JSON and reads it back, then assigns it to the settings store. The key names occur in
 * both blob and decode and must stay identical, since a key misspelt in one of them would be
 * ignored as unknown or absent. Adding a synced setting means extending from, apply, blob and
 * decode together. Absence survives the round trip: a field without a value writes no key, and a
 * missing key leaves the field without a value.
 */
#include "SyncPayload.h"

#include "CanonicalJson.h"
#include "Core/AppSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A field of the object: absent or null give nothing; false when present with another type.
bool readText(const QJsonObject &object, const char *key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Both cases leave out untouched, so a field of a fresh payload stays empty and still counts
    // as a success. An explicit null is handled like a missing key.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readBool(const QJsonObject &object, const char *key, std::optional<bool> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    // There is no conversion between types: the number 1 or the text "true" is refused, not read
    // as true.
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

// Leaving the key out, instead of writing null, keeps the blob the same whether other fields are
// absent or were never known.
void put(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

void put(QJsonObject &object, const char *key, const std::optional<bool> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

} // namespace

// Takes a snapshot: later changes to the settings do not reach the payload, so it can be compared
// with another one or turned into a blob afterwards.
SyncPayload SyncPayload::from(const AppSettings &settings)
{
    SyncPayload payload;
    payload.languageCode = settings.languageCode();
    payload.conversionEnabled = settings.conversionEnabled();
    payload.targetLanguage = settings.targetLanguage();
    payload.conversionQuality = settings.conversionQuality();
    payload.conversionSpeed = settings.conversionSpeed();
    payload.triggerKey = settings.triggerKey();
    payload.lineTriggerKey = settings.lineTriggerKey();
    payload.showHUD = settings.showHUD();
    payload.soundEnabled = settings.soundEnabled();
    payload.improveDataSharing = settings.improveDataSharing();
    return payload;
}

void SyncPayload::apply(AppSettings &settings) const
{
    // Absence is itself a value for the language code, so it is handed on even when empty.
    // Applying the blob {"showHUD":true} therefore passes an empty language code and sets showHUD,
    // while the other eight settings keep their values.
    settings.setLanguageCode(languageCode);
    if (conversionEnabled)
        settings.setConversionEnabled(*conversionEnabled);
    if (targetLanguage)
        settings.setTargetLanguage(*targetLanguage);
    if (conversionQuality)
        settings.setConversionQuality(*conversionQuality);
    if (conversionSpeed)
        settings.setConversionSpeed(*conversionSpeed);
    if (triggerKey)
        settings.setTriggerKey(*triggerKey);
    if (lineTriggerKey)
        settings.setLineTriggerKey(*lineTriggerKey);
    if (showHUD)
        settings.setShowHUD(*showHUD);
    if (soundEnabled)
        settings.setSoundEnabled(*soundEnabled);
    if (improveDataSharing)
        settings.setImproveDataSharing(*improveDataSharing);
}

// The order of the put calls does not affect the text, because the writer sorts the keys. With
// showHUD true and everything else absent the result is {"showHUD":true}.
QString SyncPayload::blob() const
{
    QJsonObject object;
    put(object, "languageCode", languageCode);
    put(object, "conversionEnabled", conversionEnabled);
    put(object, "targetLanguage", targetLanguage);
    put(object, "conversionQuality", conversionQuality);
    put(object, "conversionSpeed", conversionSpeed);
    put(object, "triggerKey", triggerKey);
    put(object, "lineTriggerKey", lineTriggerKey);
    put(object, "showHUD", showHUD);
    put(object, "soundEnabled", soundEnabled);
    put(object, "improveDataSharing", improveDataSharing);
    return QString::fromUtf8(CanonicalJson::write(object));
}

std::optional<SyncPayload> SyncPayload::decode(const QString &blob)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(blob.toUtf8(), &error);
    // An empty object passes and gives a payload with no fields set; an array at the top level is
    // valid JSON but fails here.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    SyncPayload payload;
    // The chain stops at the first field of a wrong type. Fields read before it are already filled
    // in, which is harmless because the local payload is then dropped and the caller gets nothing.
    const bool ok = readText(object, "languageCode", payload.languageCode) &&
                    readBool(object, "conversionEnabled", payload.conversionEnabled) &&
                    readText(object, "targetLanguage", payload.targetLanguage) &&
                    readText(object, "conversionQuality", payload.conversionQuality) &&
                    readText(object, "conversionSpeed", payload.conversionSpeed) &&
                    readText(object, "triggerKey", payload.triggerKey) &&
                    readText(object, "lineTriggerKey", payload.lineTriggerKey) &&
                    readBool(object, "showHUD", payload.showHUD) &&
                    readBool(object, "soundEnabled", payload.soundEnabled) &&
                    readBool(object, "improveDataSharing", payload.improveDataSharing);
    if (!ok)
        return std::nullopt;
    return payload;
}
