/*
 * Writes the releases held in m_releases as an RSS 2.0 document, built anew in memory on each
 * call.
 */
#include "UpdateFeed.h"

#include <QXmlStreamWriter>

QByteArray UpdateFeed::xml() const
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("rss"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    writer.writeStartElement(QStringLiteral("channel"));
    writer.writeTextElement(QStringLiteral("title"), QStringLiteral("Velloq releases"));
    // Items keep the order of the list, and with no releases the channel holds only its title.
    // QXmlStreamWriter escapes reserved characters such as "&" in the values.
    for (const Release &release : m_releases) {
        writer.writeStartElement(QStringLiteral("item"));
        writer.writeTextElement(QStringLiteral("title"), QStringLiteral("Velloq ") + release.version);
        writer.writeTextElement(QStringLiteral("version"), release.version);
        writer.writeTextElement(QStringLiteral("link"), release.page);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return out;
}
