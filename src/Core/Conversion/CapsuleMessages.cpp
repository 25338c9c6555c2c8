#include "CapsuleMessages.h"

#include "Core/AppSettings.h"
#include "Core/Conversion/CaretHUD.h"
#include "Core/Conversion/TargetUnderline.h"
#include "Support/L10n.h"

CapsuleMessages::CapsuleMessages(CaretHUD &hud, TargetUnderline &underline, L10n &l10n, AppSettings &settings)
    : m_hud(hud), m_underline(underline), m_l10n(l10n), m_settings(settings)
{
}

void CapsuleMessages::show(const QString &key, const CaretPlace &place, bool belowUnderline)
{
    m_hud.show(m_l10n.string(key), place.caretRect, place.caretSource, place.windowRect,
               belowUnderline ? m_underline.lastPanelFrame() : std::nullopt);
}

void CapsuleMessages::showWithoutPlace(const QString &key)
{
    show(key, CaretPlace{}, false);
}

void CapsuleMessages::showWorking(const CaretPlace &place)
{
    if (m_settings.showHUD())
        m_hud.showWorking(m_l10n.string(QStringLiteral("toast.converting")), place.caretRect, place.caretSource,
                          place.windowRect, m_underline.lastPanelFrame());
}

void CapsuleMessages::finish()
{
    m_hud.finish();
}

void CapsuleMessages::hide()
{
    m_hud.hide();
}
