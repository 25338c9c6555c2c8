#pragma once

#include <QStringList>
#include <optional>

// The two environment switches of the onboarding, read afresh on every call.
namespace OnboardingKitEnv {

// True when "ORVANE_ONBOARDING" or one of the further names holds exactly "1".
bool forced(const QStringList &legacy);

// The start page pinned by "ORVANE_ONBOARDING_PAGE" or one of the further names: the first whose whole value
// is a decimal integer with an optional sign that fits 64 bits. Not clamped.
std::optional<qint64> pinnedPage(const QStringList &legacy);

} // namespace OnboardingKitEnv
