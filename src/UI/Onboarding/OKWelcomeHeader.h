#pragma once

#include <QWidget>

class QLabel;

// The first page's header: the application icon, a large title and a paragraph that wraps.
class OKWelcomeHeader : public QWidget
{
    Q_OBJECT
public:
    OKWelcomeHeader(const QString &title, const QString &body, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &body);
    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }

private:
    QLabel *m_title;
    QLabel *m_body;
};
