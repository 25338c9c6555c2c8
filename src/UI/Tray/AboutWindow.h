#pragma once

#include <QWidget>

class L10n;
class QLabel;
class QPushButton;

// The About window the tray menu opens: the agent's icon, name, version and build, tag line, copyright and
// its web site. Texts follow the interface language while it is open; Esc and Ctrl+W close it.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutWindow(L10n &l10n, QWidget *parent = nullptr);

    // "1.0.0 (1)": the version with the build number.
    static QString versionText();

    QLabel *versionLabel() const { return m_version; }
    QLabel *copyrightLabel() const { return m_copyright; }
    QPushButton *siteLink() const { return m_site; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    L10n &m_l10n;
    QLabel *m_tagline = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_copyright = nullptr;
    QPushButton *m_site = nullptr;
};
