#pragma once

#include <QUrl>

class CloudKeychain;
class UserDefaults;

// What a cloud client talks to: the defaults store, the keychain and the service's origin. The shared
// instances use standard(); tests build one per simulated machine.
struct CloudEnvironment
{
    UserDefaults *defaults = nullptr;
    CloudKeychain *keychain = nullptr;
    QUrl baseUrl;

    static CloudEnvironment standard();
};
