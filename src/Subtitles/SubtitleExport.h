#pragma once
// A subtitle project written as SubRip, WebVTT, ASS or a JSON list of its segments, byte for
// byte, and the export that saves it where the user chooses and shows it in the file manager.
// Times are first rounded to whole milliseconds, so 2.57 s is 00:00:02,570 and 0:00:02.57.

#include "Subtitles/SubtitleProject.h"

#include <QString>
#include <functional>
#include <optional>

namespace SubtitleExport {
QString srtText(const SubtitleProject& project);
QString vttText(const SubtitleProject& project);
QString assText(const SubtitleProject& project);
QString jsonText(const SubtitleProject& project);
QString text(const SubtitleProject& project, SubtitleFormat format);

QString srtTimestamp(double seconds);  ///< "00:00:01,500"
QString vttTimestamp(double seconds);  ///< "00:00:01.500"
QString assTimestamp(double seconds);  ///< "0:00:01.50" (centiseconds cut)
QString timeText(double seconds);      ///< "%02d:%02d.%02d" with total minutes: "123:04.50"

/// The proposed file name: the source file's name without its last extension, else the title;
/// "/" (which would make a path) becomes "-"; then "." and the format's extension.
QString proposedFileName(const SubtitleProject& project, SubtitleFormat format);

/// Asks where to save (given the proposed path in the save folder; none when cancelled).
using ChoosePath = std::function<std::optional<QString>(const QString& proposedPath)>;
/// Builds the text, asks for the path, writes it whole and reveals it. Returns the saved path,
/// or none when cancelled or when writing failed (logged).
std::optional<QString> exportProject(const SubtitleProject& project, SubtitleFormat format, const ChoosePath& choose,
                                     const std::function<void(const QString&)>& reveal = {});
}
