#pragma once

#include <QString>
#include <QStringView>

// Small text helpers shared by the focused-field readers and writers.
namespace FocusedTextSupport {

// Equal under Unicode canonical equivalence.
bool canonicallyEqual(QStringView a, QStringView b);
// Units [from, to) of text; an unpaired surrogate (half of a pair cut by the slice) becomes U+FFFD.
QString sliceRepaired(QStringView text, qsizetype from, qsizetype to);
// U+00A0 and U+0000 as plain spaces, the form in which caret text is compared.
QString comparisonForm(QStringView text);
// Equal once both are in comparison form, under canonical equivalence.
bool compareEqual(QStringView a, QStringView b);
// Whether the user asked for diagnostic lines that may quote typed text.
bool testerMode();

} // namespace FocusedTextSupport
