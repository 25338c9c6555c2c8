#pragma once

#include <QObject>
#include <functional>

class L10n;

// Runs update now and again whenever the interface language changes, while context lives. Views set their
// texts this way, so they change in place: nothing is rebuilt, and focus, selections and typed text survive.
void followLanguage(L10n &l10n, QObject *context, const std::function<void()> &update);
