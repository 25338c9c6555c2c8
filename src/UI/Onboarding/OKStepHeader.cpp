#include "OKStepHeader.h"

#include "UI/Child.h"
#include "UI/Style/Styles.h"

#include <QLabel>
#include <QVBoxLayout>

OKStepHeader::OKStepHeader(const QString &title, const std::optional<QString> &body, QWidget *parent)
    : QWidget(parent)
    , m_title(Styles::label(this, 17, QFont::Bold))
    , m_body(Styles::label(this, 12))
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 6);
    stack->setSpacing(6);
    m_title->setAlignment(Qt::AlignHCenter);
    m_body->setAlignment(Qt::AlignHCenter);
    Styles::setColor(m_body, Styles::secondary(palette()));
    stack->addWidget(m_title);
    stack->addWidget(m_body);
    setTexts(title, body);
}

void OKStepHeader::setTexts(const QString &title, const std::optional<QString> &body)
{
    m_title->setText(title);
    m_body->setText(body.value_or(QString()));
    // A hidden widget takes no room and no spacing in the stack.
    m_body->setVisible(body.has_value());
}
