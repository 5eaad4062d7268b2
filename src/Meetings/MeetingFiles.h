#pragma once
// File handling shared by the meeting stores and the recorder: private folders (0700), files
// written whole through a temporary file (0600), and unreadable files set aside under a new
// name so that no later save replaces them.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QJsonArray>
#include <expected>
#include <optional>

namespace MeetingFiles {
/// Writes `bytes` to `path` whole (temporary file, then rename) with owner-only permissions.
std::expected<void, QString> writeWhole(const QString& path, const QByteArray& bytes);
/// The JSON array stored in `path`: none when there is no file, else the array or why the file
/// cannot be read as one.
std::optional<std::expected<QJsonArray, QString>> readJsonArray(const QString& path);
/// Renames `path` to "<path>.unreadable-<seconds>" and returns the new path, or an error.
std::expected<QString, QString> setAside(const QString& path, const QDateTime& now);
}
