#pragma once

#include <QString>
#include <QStringList>

// Restores the exact capitalisation of the user's terms in a text.
namespace DictionaryCasing {

QString apply(const QString &text, const QStringList &terms);

} // namespace DictionaryCasing
