#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The stand-in's update feed: an RSS channel with one item per release, each naming its version and the
// address of its release page.
class UpdateFeed
{
public:
    struct Release
    {
        QString version;
        QString page;
    };

    void setReleases(QList<Release> releases) { m_releases = std::move(releases); }
    const QList<Release> &releases() const { return m_releases; }

    QByteArray xml() const;

private:
    QList<Release> m_releases;
};
