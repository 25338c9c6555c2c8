#pragma once

#include <QWidget>
#include <optional>

class QLabel;

// The closing page's header: a green check-mark badge, a large title and, when given, a paragraph.
class OKReadyHeader : public QWidget
{
    Q_OBJECT
public:
    OKReadyHeader(const QString &title, const std::optional<QString> &body, QWidget *parent = nullptr);

    void setTexts(const QString &title, const std::optional<QString> &body);
    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }

private:
    QLabel *m_title;
    QLabel *m_body;
};
