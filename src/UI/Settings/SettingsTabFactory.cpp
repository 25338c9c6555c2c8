/*
 * Builds the content widget of a settings tab from a table of functions keyed by tab. standard()
 * fills the table with one function for each of the seven tabs, and make() looks the tab up and
 * calls its function with the services and the parent. The functions capture nothing: they read
 * the services when make() calls them, so one factory can be copied and used with different
 * services.
 */
#include "SettingsTabFactory.h"

#include "AboutTab.h"
#include "AccountTab.h"
#include "DictionaryTab.h"
#include "GeneralTab.h"
#include "PermissionsTab.h"
#include "PlaceholderTab.h"
#include "PrivacyTab.h"
#include "UsageTab.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudSync.h"
#include "Platform/Accessibility.h"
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
    factory.set(SettingsTab::privacy, [](const SettingsServices &s, QWidget *parent) -> QWidget * {
        return child<PrivacyTab>(parent, s.settings, s.l10n);
    });
    factory.set(SettingsTab::usage, [](const SettingsServices &s, QWidget *parent) -> QWidget * {
        // The services may carry no account, in which case the shared one stands in; the tab takes
        // a pointer, which is therefore never null here.
        CloudAccount &account = s.account ? *s.account : CloudAccount::shared();
        return child<UsageTab>(parent, s.cloud ? UsageTab::Source::of(*s.cloud) : UsageTab::Source::standard(),
                               s.router, s.l10n, &account);
    });
    factory.set(SettingsTab::permissions, [](const SettingsServices &s, QWidget *parent) -> QWidget * {
        return child<PermissionsTab>(parent, Accessibility::shared(), s.l10n);
    });
    factory.set(SettingsTab::account, [](const SettingsServices &s, QWidget *parent) -> QWidget * {
        return child<AccountTab>(parent, s.account ? *s.account : CloudAccount::shared(),
                                 s.sync ? *s.sync : CloudSync::shared(), s.l10n);
    });
    factory.set(SettingsTab::about, [](const SettingsServices &s, QWidget *parent) -> QWidget * {
        return child<AboutTab>(parent, s.settings, s.l10n, s.updater);
    });
    return factory;
}

void SettingsTabFactory::set(SettingsTab tab, Maker maker)
{
    // Inserting under a key that is already present replaces its maker, so a later set() overrides
    // one from standard().
    m_makers.insert(tab, std::move(maker));
}

QWidget *SettingsTabFactory::make(SettingsTab tab, const SettingsServices &services, QWidget *parent) const
{
    const auto found = m_makers.constFind(tab);
    if (found == m_makers.constEnd())
        return child<PlaceholderTab>(parent);
    return (*found)(services, parent);
}
