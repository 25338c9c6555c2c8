#pragma once

#include "Core/Cloud/Replacement.h"

#include <QList>
#include <QString>

// Rewrites the phrases of the enabled replacement rules into their expansions, longest phrase first.
namespace ReplacementEngine {

QString apply(const QString &text, const QList<Replacement> &rules);

} // namespace ReplacementEngine
