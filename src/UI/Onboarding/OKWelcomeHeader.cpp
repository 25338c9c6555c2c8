#include "OKWelcomeHeader.h"

#include "OKAppIcon.h"
#include "UI/Child.h"
#include "UI/Style/Styles.h"

#include <QLabel>
#include <QVBoxLayout>

OKWelcomeHeader::OKWelcomeHeader(const QString &title, const QString &body, QWidget *parent)
    : QWidget(parent)
    , m_title(Styles::label(this, 20, QFont::Bold))
    , m_body(Styles::label(this, 12))
{
    auto *stack = child<QVBoxLayout>(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addSpacing(10);
    stack->addWidget(child<OKAppIcon>(this, 92.0), 0, Qt::AlignHCenter);
    auto *texts = nestedLayout<QVBoxLayout>(stack);
    texts->setSpacing(8);
    m_title->setAlignment(Qt::AlignHCenter);
    m_body->setAlignment(Qt::AlignHCenter);
    Styles::setColor(m_body, Styles::secondary(palette()));
    texts->addWidget(m_title);
    texts->addWidget(m_body);
    stack->addSpacing(26);
    setTexts(title, body);
}

void OKWelcomeHeader::setTexts(const QString &title, const QString &body)
{
    m_title->setText(title);
    m_body->setText(body);
}
