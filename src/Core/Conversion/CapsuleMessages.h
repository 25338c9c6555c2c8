#pragma once

#include "Core/Conversion/CaretPlace.h"

#include <QString>

class AppSettings;
class CaretHUD;
class L10n;
class TargetUnderline;

// The capsule's texts during and after a press, by their string key, placed beside the caret and clear of the
// underline's panel. Main thread only.
class CapsuleMessages
{
public:
    CapsuleMessages(CaretHUD &hud, TargetUnderline &underline, L10n &l10n, AppSettings &settings);

    void show(const QString &key, const CaretPlace &place, bool belowUnderline);
    void showWithoutPlace(const QString &key);
    // The working capsule, when the settings show the capsule at all.
    void showWorking(const CaretPlace &place);
    void finish();
    void hide();

private:
    CaretHUD &m_hud;
    TargetUnderline &m_underline;
    L10n &m_l10n;
    AppSettings &m_settings;
};
