#pragma once

#include "OKProminentButton.h"

#include <functional>

// The footer's main button: spans the width it is given, 36 points high.
class OKPrimaryButton : public OKProminentButton
{
    Q_OBJECT
public:
    OKPrimaryButton(const QString &title, std::function<void()> action, QWidget *parent = nullptr);

    void setAction(std::function<void()> action) { m_action = std::move(action); }

private:
    std::function<void()> m_action;
};
