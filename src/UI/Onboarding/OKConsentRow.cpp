#include "OKConsentRow.h"

#include "OKTheme.h"
#include "UI/Child.h"
#include "UI/Controls/Switch.h"
#include "UI/Style/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

OKConsentRow::OKConsentRow(const QString &title, const QString &body, Binding isOn, QWidget *parent)
    : QWidget(parent)
    , m_isOn(std::move(isOn))
    , m_title(Styles::label(this, 12, QFont::Medium))
    , m_body(Styles::label(this, 10))
    , m_switch(child<Switch>(this))
{
    auto *row = child<QHBoxLayout>(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto *texts = nestedLayout<QVBoxLayout>(row);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_body);
    Styles::setColor(m_body, Styles::secondary(palette()));
    row->addSpacing(6);
    row->addWidget(m_switch, 0, Qt::AlignTop);
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_isOn.set)
            m_isOn.set(on);
    });
    setTexts(title, body);
}

void OKConsentRow::setTexts(const QString &title, const QString &body)
{
    m_title->setText(title);
    m_body->setText(body);
    m_switch->setAccessibleName(title);
    if (m_isOn.get) {
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(m_isOn.get());
        m_switch->update();
    }
}

void OKConsentRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    OKTheme::paintRowBackground(p, QRectF(rect()), 10, palette());
}
