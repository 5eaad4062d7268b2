#pragma once
// A coloured tag the user gives library files: a fixed id, a name and the raw value of its
// colour, kept as text so that a colour name this build does not know survives a rewrite.
//
// File form (an element of "tags.json"): {"id","name","colorName"}, the id as upper-case UUID
// text. All three keys are required when reading; other keys are ignored.

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

enum class FileTagColor { red, orange, yellow, green, blue, purple, pink, gray };

namespace FileTagColors {
/// Every colour in order: red, orange, yellow, green, blue, purple, pink, gray.
const QList<FileTagColor>& all();
/// "red", "orange", ...
QString rawValue(FileTagColor color);
/// The colour whose raw value is exactly `raw` (case-sensitive), or none.
std::optional<FileTagColor> fromRaw(const QString& raw);
/// The raw value with its first letter in upper case ("Red").
QString displayName(FileTagColor color);
/// The desktop's colour of that name.
QColor color(FileTagColor color);
}

struct FileTag {
    QUuid id = QUuid::createUuid();
    QString name;
    QString colorName;

    /// The colour shown: the one named by `colorName` exactly, else blue.
    FileTagColor color() const { return FileTagColors::fromRaw(colorName).value_or(FileTagColor::blue); }

    /// "Important" (red), "Work" (blue), "Personal" (green), "Archive" (gray), with ids made the
    /// first time this run asks for them.
    static const QList<FileTag>& defaultTags();

    QJsonObject toJson() const;
    static std::optional<FileTag> fromJson(const QJsonValue& value);

    bool operator==(const FileTag&) const = default;
};
