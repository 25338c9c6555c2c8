/*
 * Parses version texts and orders them. parse() strips the text down to numbers and a label, or
 * returns nothing; the comparison goes by the numbers first and by the label only when those tie.
 */
#include "SoftwareVersion.h"

std::optional<SoftwareVersion> SoftwareVersion::parse(const QString &text)
{
    QString core = text.trimmed();
    if (core.startsWith(u'v') || core.startsWith(u'V'))
        core.remove(0, 1);
    // Build metadata ("+abc") never orders versions.
    core = core.section(u'+', 0, 0);
    SoftwareVersion version;
    // Build metadata is already gone, so a dash inside it makes no label: "1.2+a-b" is just 1.2.
    const qsizetype dash = core.indexOf(u'-');
    if (dash >= 0) {
        version.m_label = core.mid(dash + 1);
        core.truncate(dash);
        if (version.m_label.isEmpty())
            return std::nullopt;
    }
    const QStringList parts = core.split(u'.');
    for (const QString &part : parts) {
        // Nine digits keep each number well inside quint64. Empty text fails here too, as
        // splitting it gives one empty part.
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        version.m_numbers.append(part.toULongLong());
    }
    return version;
}

std::strong_ordering SoftwareVersion::operator<=>(const SoftwareVersion &other) const
{
    const qsizetype count = std::max(m_numbers.size(), other.m_numbers.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Past the end of the shorter list value() gives 0.
        const quint64 mine = m_numbers.value(i, 0);
        const quint64 theirs = other.m_numbers.value(i, 0);
        if (mine != theirs)
            return mine <=> theirs;
    }
    if (m_label.isEmpty() != other.m_label.isEmpty())
        return m_label.isEmpty() ? std::strong_ordering::greater : std::strong_ordering::less;
    const int order = QString::compare(m_label, other.m_label);
    return order <=> 0;
}
