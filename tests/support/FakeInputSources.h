#pragma once

#include "Platform/InputSources.h"

// Scripted keyboard input sources; installs itself as the shared one while alive.
class FakeInputSources final : public InputSources
{
public:
    FakeInputSources();
    ~FakeInputSources() override;

    std::optional<Source> current() const override { return currentSource; }
    QList<Source> enabled() const override { return enabledSources; }
    std::optional<QString> characterForKey(qint64 keyCode) const override;
    bool isSecureEventInputEnabled() const override { return secureInput; }

    // Switches the current source and emits the change notice.
    void select(const std::optional<Source> &source);

    std::optional<Source> currentSource = Source{QStringLiteral("xkb:us"), true};
    QList<Source> enabledSources{Source{QStringLiteral("xkb:us"), true}};
    bool secureInput = false;
};
