/*
 * Streams through the XML once, gathering a version and a link per item and keeping the highest
 * usable pair in newest. An XML error, or a document without a channel or feed element, leaves
 * readable false and puts the reason in error. Callers have to test readable before they look at
 * newest.
 */
#include "UpdateFeedParser.h"

#include "SoftwareVersion.h"

#include <QXmlStreamReader>

namespace UpdateFeedParser {

Result parse(const QByteArray &document)
{
    Result result;
    QXmlStreamReader xml(document);
    // Entities could expand a small document into a huge one; a feed needs hardly any.
    xml.setEntityExpansionLimit(64);
    bool sawChannel = false;
    std::optional<SoftwareVersion> best;

    QString version;
    QString link;
    bool inItem = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == u"channel" || name == u"feed")
                sawChannel = true;
            else if (name == u"item" || name == u"entry") {
                inItem = true;
                // Cleared for each item, so one without a version or link cannot borrow them from
                // the item before.
                version.clear();
                link.clear();
            } else if (inItem && name == u"version") {
                version = xml.readElementText().trimmed();
            } else if (inItem && name == u"link") {
                // RSS puts the address in the text, Atom in "href".
                const QString href = xml.attributes().value(QStringLiteral("href")).toString();
                // Reading the text moves the reader on to the end tag, which is why href is
                // fetched first.
                const QString text = xml.readElementText().trimmed();
                link = href.isEmpty() ? text : href;
            }
        } else if (xml.isEndElement() && (xml.name() == u"item" || xml.name() == u"entry")) {
            inItem = false;
            const auto parsed = SoftwareVersion::parse(version);
            const QUrl page(link, QUrl::StrictMode);
            // A page with user info ("https://velloq.app@other.example/") only looks like ours.
            if (!parsed || !page.isValid() || page.scheme() != QStringLiteral("https") || page.host().isEmpty() ||
                !page.userInfo().isEmpty())
                continue;
            // Feed order does not matter, and of two equal versions the first one listed is kept.
            if (!best || *parsed > *best) {
                best = parsed;
                result.newest = Release{version, page};
            }
        }
    }
    // An error also ends the loop, so items read before a cut-off are dropped here rather than
    // offered.
    if (xml.hasError()) {
        result.error = xml.errorString();
        result.newest.reset();
        return result;
    }
    if (!sawChannel) {
        result.error = QStringLiteral("not an update feed");
        return result;
    }
    result.readable = true;
    return result;
}

} // namespace UpdateFeedParser
