#pragma once

#include <QWidget>

class L10n;
class QLabel;

// A small status: a green dot and "granted", or an orange dot and "not granted", in the interface language.
class PermissionStatusBadge : public QWidget
{
    Q_OBJECT
public:
    PermissionStatusBadge(L10n &l10n, bool granted, QWidget *parent = nullptr);

    void setGranted(bool granted);
    bool isGranted() const { return m_granted; }
    QLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void retext();

    L10n &m_l10n;
    bool m_granted;
    QLabel *m_label;
};
