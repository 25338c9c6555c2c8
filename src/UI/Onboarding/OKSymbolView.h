#pragma once

#include <QColor>
#include <QWidget>

// One of the few symbols the onboarding draws ("keyboard", "checkmark", "arrow.down"), painted as lines so it
// looks the same whatever fonts the desktop has, at about the size of a glyph of the given point size.
class OKSymbolView : public QWidget
{
    Q_OBJECT
public:
    OKSymbolView(const QString &name, qreal pointSize, const QColor &colour, QWidget *parent = nullptr);

    void setSymbol(const QString &name, const QColor &colour);
    const QString &name() const { return m_name; }
    const QColor &colour() const { return m_colour; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_pointSize;
    QColor m_colour;
};
