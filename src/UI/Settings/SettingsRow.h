#pragma once

#include <QFont>
#include <QWidget>
#include <optional>

class QLabel;

// One row of a card: a title (and an optional smaller subtitle under it) on the left, at least 180 points
// wide, and a control on the right. The texts wrap rather than being cut.
class SettingsRow : public QWidget
{
    Q_OBJECT
public:
    SettingsRow(QWidget *control, QFont::Weight titleWeight = QFont::Normal, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const std::optional<QString> &subtitle);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *control() const { return m_control; }

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_control;
};
