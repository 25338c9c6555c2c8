#include "OKPrimaryButton.h"

OKPrimaryButton::OKPrimaryButton(const QString &title, std::function<void()> action, QWidget *parent)
    : OKProminentButton(title, 13, QFont::Medium, 36, parent)
    , m_action(std::move(action))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}
