#include "TypingBuffer.h"

#include "Support/Graphemes.h"

#include <algorithm>

namespace {
constexpr size_t reservedUnits = 8 * 1024;
constexpr size_t reservedLengths = 2 * 1024;
} // namespace

TypingBuffer::TypingBuffer()
{
    m_units.reserve(reservedUnits);
    m_lengths.reserve(reservedLengths);
}

void TypingBuffer::compact()
{
    if (m_firstUnit > 0) {
        m_units.erase(m_units.begin(), m_units.begin() + qsizetype(m_firstUnit));
        m_firstUnit = 0;
    }
    if (m_firstLength > 0) {
        m_lengths.erase(m_lengths.begin(), m_lengths.begin() + qsizetype(m_firstLength));
        m_firstLength = 0;
    }
}

void TypingBuffer::append(QStringView character)
{
    if (character.isEmpty())
        return;
    if (m_units.size() + size_t(character.size()) > m_units.capacity() || m_lengths.size() == m_lengths.capacity())
        compact();
    for (QChar c : character)
        m_units.push_back(c.unicode());
    m_lengths.push_back(quint32(character.size()));
    if (count() > capacity)
        dropFirst();
}

void TypingBuffer::dropFirst()
{
    if (isEmpty())
        return;
    m_firstUnit += m_lengths[m_firstLength];
    ++m_firstLength;
}

void TypingBuffer::removeLast()
{
    if (isEmpty())
        return;
    const size_t length = m_lengths.back();
    m_lengths.pop_back();
    m_units.resize(m_units.size() - length);
}

void TypingBuffer::clear()
{
    m_units.clear();
    m_lengths.clear();
    m_firstUnit = 0;
    m_firstLength = 0;
}

void TypingBuffer::set(QStringView text)
{
    clear();
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    const qsizetype clusters = bounds.size() - 1;
    for (qsizetype i = qMax<qsizetype>(0, clusters - capacity); i < clusters; ++i)
        append(text.sliced(bounds[i], bounds[i + 1] - bounds[i]));
}

QString TypingBuffer::text() const
{
    return QString(reinterpret_cast<const QChar *>(m_units.data() + m_firstUnit), qsizetype(m_units.size() - m_firstUnit));
}

QStringList TypingBuffer::characters() const
{
    QStringList result;
    result.reserve(count());
    size_t unit = m_firstUnit;
    for (size_t i = m_firstLength; i < m_lengths.size(); ++i) {
        result.append(QString(reinterpret_cast<const QChar *>(m_units.data() + unit), m_lengths[i]));
        unit += m_lengths[i];
    }
    return result;
}
