#pragma once

#include <QWidget>
#include <functional>

class OKProminentButton;
class OKSymbolView;
class QLabel;

// A permission with its reason: a tile with the permission's symbol and a button that asks for it; once
// granted, a green tile with a check mark and a green label instead of the button.
class OKPermissionRow : public QWidget
{
    Q_OBJECT
public:
    struct Texts
    {
        QString title;
        QString body;
        QString grantTitle;
        QString grantedTitle;
    };

    OKPermissionRow(const QString &icon, const Texts &texts, bool granted, std::function<void()> action,
                    QWidget *parent = nullptr);

    void setState(const Texts &texts, bool granted);
    bool granted() const { return m_granted; }
    OKSymbolView *symbol() const { return m_symbol; }
    OKProminentButton *grantButton() const { return m_grant; }
    QLabel *grantedLabel() const { return m_grantedLabel; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }
    // The tile's fill: faint accent while not granted, faint green once granted.
    QColor tileColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Tile;

    QString m_icon;
    bool m_granted = false;
    Tile *m_tile;
    OKSymbolView *m_symbol;
    QLabel *m_title;
    QLabel *m_body;
    OKProminentButton *m_grant;
    QLabel *m_grantedLabel;
};
