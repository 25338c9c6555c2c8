#pragma once

#include <QWidget>
#include <optional>

class QLabel;

// A page's header: a bold title and, when given, a paragraph under it; without one, nothing is left below
// the title.
class OKStepHeader : public QWidget
{
    Q_OBJECT
public:
    OKStepHeader(const QString &title, const std::optional<QString> &body, QWidget *parent = nullptr);

    void setTexts(const QString &title, const std::optional<QString> &body);
    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }

private:
    QLabel *m_title;
    QLabel *m_body;
};
