#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class Switch;

// A consent with its explanation and a switch bound to a value held elsewhere: the switch shows the value
// and writes each flip straight through.
class OKConsentRow : public QWidget
{
    Q_OBJECT
public:
    struct Binding
    {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    OKConsentRow(const QString &title, const QString &body, Binding isOn, QWidget *parent = nullptr);

    // New texts, and the switch read back from the binding.
    void setTexts(const QString &title, const QString &body);
    Switch *toggle() const { return m_switch; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Binding m_isOn;
    QLabel *m_title;
    QLabel *m_body;
    Switch *m_switch;
};
