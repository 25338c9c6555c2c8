#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

// Reads an update feed: an RSS 2.0 document whose channel has one item per release, each with a "version"
// element (in any namespace) and a "link" to the release's page. Items without a readable version, or whose
// link is not https or carries user info, are skipped: the updater only ever offers a page to open in the
// browser.
namespace UpdateFeedParser {

struct Release
{
    QString version;
    QUrl page;
};

struct Result
{
    bool readable = false; // false: not XML, or not a feed
    std::optional<Release> newest;
    QString error;
};

Result parse(const QByteArray &document);

} // namespace UpdateFeedParser
