#pragma once

#include "CloudMemoryKeychain.h"
#include "Core/AppSettings.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudEnvironment.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "Core/Cloud/TesterMode.h"
#include "Core/Text/Typing/TypingTracker.h"
#include "FakeDesktop.h"
#include "FakeEventTap.h"
#include "FakeLoginItem.h"
#include "Platform/InputSources.h"
#include "Support/UserDefaults.h"
#include "Support/L10n.h"
#include "UI/Settings/SettingsRouter.h"
#include "UI/Settings/SettingsServices.h"
#include "VirtualClock.h"

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

// One agent's worth of the services the windows use, over a defaults file of its own that survives a
// restart(): the settings store, the interface language, the vocabulary, tester mode, the typing tracker
// over a scripted event tap and desktop.
struct UiFixture
{
    UiFixture()
    {
        desktop.setTrusted(true);
        restart();
    }

    ~UiFixture()
    {
        AppSettings::setShared(nullptr);
    }

    // Builds every service anew over the same defaults file, as the next launch would.
    void restart()
    {
        tracker.reset();
        tester.reset();
        vocabulary.reset();
        account.reset();
        l10n.reset();
        AppSettings::setShared(nullptr);
        settings.reset();
        defaults.reset();

        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
        environment = CloudEnvironment{defaults.get(), &keychain, QUrl(QStringLiteral("http://127.0.0.1:9"))};
        settings = std::make_unique<AppSettings>(*defaults, loginItem);
        AppSettings::setShared(settings.get());
        l10n = std::make_unique<L10n>(*defaults);
        l10n->bootstrap();
        account = std::make_unique<CloudAccount>(environment);
        vocabulary = std::make_unique<SharedVocabulary>(environment, *account);
        tester = std::make_unique<TesterMode>(environment);
        tracker = std::make_unique<TypingTracker>(TypingTracker::Services{
            tap, desktop, desktop.accessibilityStatus(), *settings, desktop.workspace(), InputSources::shared(), clock});
        router = std::make_unique<SettingsRouter>();
    }

    SettingsServices services()
    {
        SettingsServices s{*settings, *l10n, *router, *vocabulary, *tester, *tracker, tap};
        s.account = account.get();
        s.cloud = &environment;
        return s;
    }

    QTemporaryDir folder;
    VirtualClock clock;
    FakeDesktop desktop;
    FakeEventTap tap;
    FakeLoginItem loginItem;
    CloudMemoryKeychain keychain;
    CloudEnvironment environment;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<L10n> l10n;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<SharedVocabulary> vocabulary;
    std::unique_ptr<TesterMode> tester;
    std::unique_ptr<TypingTracker> tracker;
    std::unique_ptr<SettingsRouter> router;
};
