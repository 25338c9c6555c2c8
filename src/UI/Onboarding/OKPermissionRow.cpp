#include "OKPermissionRow.h"

#include "OKProminentButton.h"
#include "OKSymbolView.h"
#include "OKTheme.h"
#include "UI/Child.h"
#include "UI/Style/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

class OKPermissionRow::Tile : public QWidget
{
public:
    explicit Tile(OKPermissionRow &row)
        : m_row(row)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_row.tileColour());
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    OKPermissionRow &m_row;
};

OKPermissionRow::OKPermissionRow(const QString &icon, const Texts &texts, bool granted, std::function<void()> action,
                                 QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_tile(child<Tile>(this, *this))
    , m_symbol(child<OKSymbolView>(m_tile, icon, 15.0, OKTheme::accent()))
    , m_title(Styles::label(this, 13, QFont::DemiBold))
    , m_body(Styles::label(this, 11))
    , m_grant(child<OKProminentButton>(this, QString(), 11, QFont::Normal, 22))
    , m_grantedLabel(Styles::label(this, 11, QFont::Bold, false))
{
    auto *tileLayout = child<QHBoxLayout>(m_tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(m_symbol, 0, Qt::AlignCenter);

    auto *row = child<QHBoxLayout>(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto *texts_ = nestedLayout<QVBoxLayout>(row);
    texts_->setSpacing(2);
    texts_->addWidget(m_title);
    texts_->addWidget(m_body);
    Styles::setColor(m_body, Styles::secondary(palette()));
    row->addSpacing(6);
    row->addWidget(m_grant, 0, Qt::AlignVCenter);
    row->addWidget(m_grantedLabel, 0, Qt::AlignVCenter);
    Styles::setColor(m_grantedLabel, OKTheme::green());
    m_grant->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_grant, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    setState(texts, granted);
}

void OKPermissionRow::setState(const Texts &texts, bool granted)
{
    m_granted = granted;
    m_title->setText(texts.title);
    m_body->setText(texts.body);
    m_grant->setText(texts.grantTitle);
    m_grant->updateGeometry();
    m_grantedLabel->setText(texts.grantedTitle);
    m_grant->setVisible(!granted);
    m_grantedLabel->setVisible(granted);
    m_symbol->setSymbol(granted ? QStringLiteral("checkmark") : m_icon, granted ? OKTheme::green() : OKTheme::accent());
    m_tile->update();
}

QColor OKPermissionRow::tileColour() const
{
    QColor c = m_granted ? OKTheme::green() : OKTheme::accent();
    c.setAlphaF(m_granted ? 0.15f : 0.14f);
    return c;
}

void OKPermissionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    OKTheme::paintRowBackground(p, QRectF(rect()), 10, palette());
}
