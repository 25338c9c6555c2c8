/*
 * Cuts and compares UTF-16 text so that differences of storage do not matter: compareEqual maps
 * no-break spaces and NULs to plain spaces and then leaves composed and decomposed letters to
 * canonicallyEqual.
 */
#include "FocusedTextSupport.h"

#include "Support/UserDefaults.h"

namespace FocusedTextSupport {

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    return a.toString().normalized(QString::NormalizationForm_C)
        == b.toString().normalized(QString::NormalizationForm_C);
}

QString sliceRepaired(QStringView text, qsizetype from, qsizetype to)
{
    // Bounds are clamped, so a slice past the end is shortened and one with to below from is
    // empty.
    from = qBound<qsizetype>(0, from, text.size());
    to = qBound<qsizetype>(from, to, text.size());
    QString result = text.sliced(from, to - from).toString();
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        if (c.isHighSurrogate()) {
            // A complete pair is stepped over whole, or its low half would be replaced as
            // unpaired.
            if (i + 1 < result.size() && result[i + 1].isLowSurrogate())
                ++i;
            else
                result[i] = QChar(0xFFFD);
        } else if (c.isLowSurrogate()) {
            result[i] = QChar(0xFFFD);
        }
    }
    return result;
}

QString comparisonForm(QStringView text)
{
    QString result = text.toString();
    result.replace(QChar(0x00A0), QChar(0x20));
    result.replace(QChar(0x0000), QChar(0x20));
    return result;
}

bool compareEqual(QStringView a, QStringView b)
{
    return canonicallyEqual(comparisonForm(a), comparisonForm(b));
}

bool testerMode()
{
    return UserDefaults::standard().boolValue(QStringLiteral("testerModeEnabled")).value_or(false);
}

} // namespace FocusedTextSupport
