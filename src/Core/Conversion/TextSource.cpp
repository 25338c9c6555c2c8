#include "TextSource.h"

QString textSourceName(TextSource source)
{
    switch (source) {
    case TextSource::ax:
        return QStringLiteral("ax");
    case TextSource::bridge:
        return QStringLiteral("bridge");
    case TextSource::buffer:
        break;
    }
    return QStringLiteral("buffer");
}
