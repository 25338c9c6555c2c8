#pragma once

#include <QStringList>
#include <QWidget>
#include <optional>

class OKKeycap;
class OKSymbolView;
class QHBoxLayout;
class QLabel;

// A hint: an optional symbol, a keycap per key, then the label.
class OKHintRow : public QWidget
{
    Q_OBJECT
public:
    OKHintRow(const QStringList &keys, const std::optional<QString> &icon, const QString &label,
              QWidget *parent = nullptr);

    void setState(const QStringList &keys, const QString &label);
    QList<OKKeycap *> keycaps() const { return m_keycaps; }
    OKSymbolView *symbol() const { return m_symbol; }
    QLabel *label() const { return m_label; }

private:
    QHBoxLayout *m_row;
    OKSymbolView *m_symbol = nullptr;
    QList<OKKeycap *> m_keycaps;
    QStringList m_keys;
    QLabel *m_label;
};
