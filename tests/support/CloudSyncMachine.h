#pragma once

#include "CloudMemoryKeychain.h"
#include "CloudStandin.h"
#include "Core/AppSettings.h"
#include "Core/Cloud/CloudAccount.h"
#include "Core/Cloud/CloudEnvironment.h"
#include "Core/Cloud/CloudSync.h"
#include "Core/Cloud/SharedVocabulary.h"
#include "FakeLoginItem.h"
#include "Support/UserDefaults.h"

#include <QTest>
#include <memory>

// One simulated machine of a user: its own defaults, keychain, settings store, account and both sync
// objects, all talking to one stand-in service.
struct CloudSyncMachine
{
    CloudSyncMachine(CloudStandin &standin, FakeLoginItem &loginItem)
        : environment{&defaults, &keychain, standin.baseUrl()}, settings(defaults, loginItem)
    {
        rebuild();
    }

    // Makes the account and sync objects anew, as a restart would (the stores stay).
    void rebuild()
    {
        vocabulary.reset();
        sync.reset();
        account = std::make_unique<CloudAccount>(environment);
        sync = std::make_unique<CloudSync>(environment, settings, *account);
        vocabulary = std::make_unique<SharedVocabulary>(environment, *account);
    }

    void storeToken(const QString &token, const QString &email)
    {
        keychain.set(token, QStringLiteral("cloudToken"));
        keychain.set(email, QStringLiteral("cloudEmail"));
        keychain.set(QStringLiteral("free"), QStringLiteral("cloudTier"));
    }

    void start()
    {
        vocabulary->start();
        sync->start();
    }

    UserDefaults defaults{QString()};
    CloudMemoryKeychain keychain;
    CloudEnvironment environment;
    AppSettings settings;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<CloudSync> sync;
    std::unique_ptr<SharedVocabulary> vocabulary;
};

// Lets queued network work finish: returns once no request has reached the service for a few turns of
// the event loop and no document is syncing.
inline void settleCloud(CloudStandin &standin, std::initializer_list<const VersionedDocument *> documents)
{
    int quiet = 0;
    qsizetype seen = standin.requests().size();
    for (int i = 0; i < 400 && quiet < 6; ++i) {
        QTest::qWait(5);
        bool busy = false;
        for (const VersionedDocument *d : documents)
            busy = busy || d->status() == VersionedDocument::Status::syncing;
        const qsizetype now = standin.requests().size();
        quiet = (busy || now != seen) ? 0 : quiet + 1;
        seen = now;
    }
}
