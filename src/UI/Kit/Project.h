#pragma once
// A project of the user: a name, a description and the ids of the library items, meetings,
// subtitle projects and voices linked to it. Stored one file each, as one compact JSON object
// with its keys in field order and dates as seconds since 2001-01-01 00:00 UTC.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct Project {
    QUuid id = QUuid::createUuid();
    QString name;
    QString description;
    QDateTime createdAt;
    QDateTime updatedAt;
    QList<QUuid> linkedLibraryItems;
    QList<QUuid> linkedMeetings;
    QList<QUuid> linkedSubtitles;
    QList<QUuid> linkedVoices;

    /// The file's bytes: compact, keys in field order, "/" written "\/".
    QByteArray encode() const;
    /// All nine keys required (any order, others ignored); UUIDs in either case; dates numbers.
    static std::optional<Project> decode(const QByteArray& bytes);
    /// "<ID in upper case>.json".
    QString fileName() const;

    bool operator==(const Project& other) const = default;
};
