/*
 * Builds one card with three rows and a footer note: the first two rows carry a fixed badge, the
 * third carries chips that show the trigger shortcut. The constructor makes the widgets, and
 * refresh fills in their texts and the chips. refresh runs again on a language change and when the
 * settings report a new trigger key.
 */
#include "PrivacyTab.h"

#include "FooterNote.h"
#include "KeyComboChips.h"
#include "RowDivider.h"
#include "SettingsCard.h"
#include "SettingsRow.h"
#include "Core/AppSettings.h"
#include "Core/TriggerShortcut.h"
#include "Support/L10n.h"
#include "UI/Child.h"
#include "UI/FollowLanguage.h"
#include "UI/Style/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor kAlwaysGreen(5, 150, 105);

// "Always" on a faint green capsule.
class AlwaysOnBadge : public QWidget
{
public:
    explicit AlwaysOnBadge(QWidget *parent = nullptr) : QWidget(parent), m_label(Styles::label(this, 11, QFont::Bold, false))
    {
        auto *layout = child<QHBoxLayout>(this);
        layout->setContentsMargins(8, 3, 8, 3);
        layout->addWidget(m_label);
        Styles::setColor(m_label, kAlwaysGreen);
        // Fixed in both directions, so a wide or tall row cannot stretch the capsule beyond its
        // size hint.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setText(const QString &text) { m_label->setText(text); }
    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = kAlwaysGreen;
        fill.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF r = QRectF(rect());
        // A radius of half the height makes the ends half circles: a badge 20 pixels high gets a
        // radius of 10.
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    QLabel *m_label;
};

} // namespace

// The chips start as a child of the tab because no card or row exists yet; the third row's layout
// takes them over in the loop below.
PrivacyTab::PrivacyTab(AppSettings &settings, L10n &l10n, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_l10n(l10n), m_chips(child<KeyComboChips>(this))
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto *card = child<SettingsCard>(this);
    // Rounds 0 and 1 make a new badge each and round 2 uses the chips. Dividers go in before
    // rounds 1 and 2, so the card ends up as row, divider, row, divider, row.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            card->add(child<RowDivider>(card));
        QWidget *control = m_chips;
        if (i < 2) {
            control = child<AlwaysOnBadge>(card);
            // The header does not know AlwaysOnBadge, so the list holds plain widgets and refresh
            // casts them back unchecked. Nothing but an AlwaysOnBadge may go into it.
            m_badges.append(control);
        }
        auto *row = child<SettingsRow>(card, control);
        m_rows.append(row);
        card->add(row);
    }
    stack->addWidget(card);
    m_footer = child<FooterNote>(this);
    stack->addWidget(m_footer);
    stack->addStretch(1);

    connect(&settings, &AppSettings::triggerKeyChanged, this, &PrivacyTab::refresh);
    followLanguage(l10n, this, [this] { refresh(); });
}

void PrivacyTab::refresh()
{
    const auto text = [this](const char *key) { return m_l10n.string(QString::fromLatin1(key)); };
    // Title and subtitle keys in the order the constructor appended the rows. A further promise
    // needs an entry here and a higher bound in both loops.
    const char *const keys[3][2] = {{"priv.buffer", "priv.bufferSub"},
                                    {"priv.secure", "priv.secureSub"},
                                    {"priv.trigger", "priv.triggerSub"}};
    for (int i = 0; i < 3; ++i) {
        m_rows[i]->setTitle(text(keys[i][0]));
        m_rows[i]->setSubtitle(text(keys[i][1]));
    }
    for (QWidget *badge : std::as_const(m_badges))
        static_cast<AlwaysOnBadge *>(badge)->setText(text("priv.alwaysBadge"));
    // The promise names the key that really sends text: the stored trigger, Option+Space when it is unreadable.
    const TriggerShortcut trigger =
        TriggerShortcut::fromStorage(m_settings.triggerKey()).value_or(TriggerShortcut::defaultRunTrigger());
    m_chips->setParts(trigger.chips());
    m_footer->setText(text("priv.footer"));
}
