#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// The last characters the user typed, oldest first, at most `capacity` user-perceived characters.
// Storage is reserved up front and reused, so appending, dropping and clearing cost no allocation.
class TypingBuffer
{
public:
    static constexpr qsizetype capacity = 600;

    TypingBuffer();

    // Appends one character (one grapheme cluster); the oldest is dropped beyond capacity.
    void append(QStringView character);
    void removeLast();
    void clear();
    // Replaces the content with the last `capacity` characters of text.
    void set(QStringView text);

    qsizetype count() const { return qsizetype(m_lengths.size() - m_firstLength); }
    bool isEmpty() const { return count() == 0; }
    QString text() const;
    QStringList characters() const;

private:
    void dropFirst();
    void compact();

    std::vector<char16_t> m_units; // m_units[m_firstUnit, m_units.size()) is the text
    size_t m_firstUnit = 0;
    std::vector<quint32> m_lengths; // UTF-16 length of each character, from m_firstLength on
    size_t m_firstLength = 0;
};
