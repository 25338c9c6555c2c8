/*
 * Bundles pointers to the process-wide stores with the origin; it owns neither store.
 */
#include "CloudEnvironment.h"

#include "CloudConfig.h"
#include "CloudKeychain.h"
#include "Support/UserDefaults.h"

CloudEnvironment CloudEnvironment::standard()
{
    return CloudEnvironment{&UserDefaults::standard(), &CloudKeychain::standard(), CloudConfig::baseURL()};
}
