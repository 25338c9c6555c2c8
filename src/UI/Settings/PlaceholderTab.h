#pragma once

#include <QWidget>

// The content of a tab that has nothing to show yet: an empty card under the tab's header.
class PlaceholderTab : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderTab(QWidget *parent = nullptr);
};
