#pragma once

#include <QColor>
#include <QLabel>
#include <optional>

// A small note under a card: 11-point text across the full width, in the tint when one is given, otherwise
// in the tertiary style. Plain text, wrapped.
class FooterNote : public QLabel
{
    Q_OBJECT
public:
    explicit FooterNote(std::optional<QColor> tint = std::nullopt, QWidget *parent = nullptr);

    void setTint(std::optional<QColor> tint);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColour();

    std::optional<QColor> m_tint;
    bool m_applying = false;
};
