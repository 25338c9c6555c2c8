#pragma once

#include <QAbstractButton>

// A pull-down pill: a rounded, lightly filled button showing a title and a chevron; a click anywhere on it
// (text and chevron included) sends clicked(). A title longer than the pill is cut at the tail with an
// ellipsis; the chevron keeps its place at the right edge.
class PulldownPill : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PulldownPill(const QString &title = {}, QWidget *parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString &title) { setText(title); }

    // The title as drawn at the current width (elided when it does not fit).
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int titleWidth() const;
};
