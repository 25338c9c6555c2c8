#pragma once

#include <QWidget>
#include <optional>

class AppIconView;
class TesterMode;

// The application icon of the settings sidebar with its hidden switch: eight clicks, each within 2 seconds
// of the one before, toggle tester mode; a red ring 4 points outside the icon shows while it is on. The ring
// never changes the icon's place in the layout.
class TesterModeIcon : public QWidget
{
    Q_OBJECT
public:
    TesterModeIcon(TesterMode &tester, int size, QWidget *parent = nullptr);

    // One click of the gesture (what a mouse press does).
    void click();
    int clicks() const { return m_clicks; }
    bool ringShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TesterMode &m_tester;
    int m_size;
    AppIconView *m_icon;
    int m_clicks = 0;
    // Milliseconds of the monotonic clock; none before the first click.
    std::optional<qint64> m_lastClickMs;
};
