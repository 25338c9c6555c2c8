#pragma once

#include <QByteArray>
#include <QJsonValue>

// Compact JSON with the members of every object sorted by key, in one fixed text form, for documents whose
// exact text is stored and compared: "/" is written as "\/", control characters as \b \f \n \r \t or
// \u00xx, every other character as itself in UTF-8; whole numbers without a fraction.
namespace CanonicalJson {
QByteArray write(const QJsonValue &value);
} // namespace CanonicalJson
