#include "ConversionController.h"

#include "Core/AppSettings.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Keychain.h"
#include "Core/TriggerShortcut.h"
#include "Platform/InputSources.h"

namespace {


constexpr int maxInputSources = 12;

// An unparsable text falls back to the default trigger, so it counts as the default too.
bool isDefaultTrigger(const QString &text, quint64 defaultModifiers)
{
    const std::optional<TriggerShortcut> shortcut = TriggerShortcut::fromStorage(text);
    return !shortcut || (shortcut->keyCode == TriggerShortcut::spaceKeyCode && shortcut->modifiers == defaultModifiers);
}

} // namespace

QVariantMap ConversionController::environmentProps()
{
    const InputSources &sources = InputSources::shared();
    QStringList ids;
    const QList<InputSources::Source> enabled = sources.enabled();
    for (int i = 0; i < enabled.size() && i < maxInputSources; ++i) {
        if (!enabled[i].id.isEmpty())
            ids.append(enabled[i].id);
    }
    const std::optional<InputSources::Source> current = sources.current();
    const AppSettings &settings = AppSettings::shared();

    return {
        {QStringLiteral("inputSources"), ids.join(QLatin1Char(','))},
        {QStringLiteral("currentInput"),
         current && !current->id.isEmpty() ? current->id : QStringLiteral("?")},
        {QStringLiteral("triggerDefault"), isDefaultTrigger(settings.triggerKey(), TriggerShortcut::option)},
        {QStringLiteral("lineTriggerDefault"),
         isDefaultTrigger(settings.lineTriggerKey(), TriggerShortcut::shift | TriggerShortcut::option)},
        {QStringLiteral("quality"), settings.conversionQuality()},
        {QStringLiteral("speed"), settings.conversionSpeed()},
        {QStringLiteral("target"), settings.targetLanguage()},
        {QStringLiteral("showHUD"), settings.showHUD()},
        {QStringLiteral("vocabCount"), qint64(SharedVocabulary::shared().terms().size())},
        {QStringLiteral("signedIn"), Keychain::get(QStringLiteral("cloudToken")).has_value()},
    };
}
