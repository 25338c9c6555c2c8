#include "SettingsTabFactory.h"

#include "DictionaryTab.h"
#include "GeneralTab.h"
#include "PlaceholderTab.h"
#include "UI/Child.h"

SettingsTabFactory SettingsTabFactory::standard()
{
    SettingsTabFactory factory;
    factory.set(SettingsTab::general, [](const SettingsServices &s, QWidget *parent) -> QWidget * {
        return child<GeneralTab>(parent, s.settings, s.l10n, s.tracker, s.tap);
    });
    factory.set(SettingsTab::dictionary, [](const SettingsServices &s, QWidget *parent) -> QWidget * {
        return child<DictionaryTab>(parent, s.vocabulary, s.l10n);
    });
    return factory;
}

void SettingsTabFactory::set(SettingsTab tab, Maker maker)
{
    m_makers.insert(tab, std::move(maker));
}

QWidget *SettingsTabFactory::make(SettingsTab tab, const SettingsServices &services, QWidget *parent) const
{
    const auto found = m_makers.constFind(tab);
    if (found == m_makers.constEnd())
        return child<PlaceholderTab>(parent);
    return (*found)(services, parent);
}
