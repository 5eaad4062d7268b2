#include "Subtitles/SubtitleExport.h"

#include "Base/DebugConsole.h"
#include "Base/FileSaveManager.h"
#include "Meetings/SrtTimestamp.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/PrettyJson.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <cmath>

namespace {
qint64 millis(double seconds) { return wholeMilliseconds(seconds); }
}

QString SubtitleExport::srtTimestamp(double seconds)
{
    return ::srtTimestamp(seconds);
}

QString SubtitleExport::vttTimestamp(double seconds)
{
    QString text = srtTimestamp(seconds);
    text[text.size() - 4] = QLatin1Char('.');
    return text;
}

QString SubtitleExport::assTimestamp(double seconds)
{
    const qint64 ms = millis(seconds);
    const qint64 s = ms / 1000;
    const qint64 cs = (ms % 1000) / 10;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(s / 3600)
        .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(cs, 2, 10, QLatin1Char('0'));
}

QString SubtitleExport::timeText(double seconds)
{
    const qint64 ms = millis(seconds);
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2.%3")
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) / 10, 2, 10, QLatin1Char('0'));
}

QString SubtitleExport::srtText(const SubtitleProject& project)
{
    QString out;
    int index = 1;
    for (const TranscriptionSegment& s : project.segments) {
        out += QString::number(index++) + QLatin1Char('\n');
        out += srtTimestamp(s.startTime) + QStringLiteral(" --> ") + srtTimestamp(s.endTime) + QLatin1Char('\n');
        out += s.text + QStringLiteral("\n\n");
    }
    return out;
}

QString SubtitleExport::vttText(const SubtitleProject& project)
{
    QString out = QStringLiteral("WEBVTT\n\n");
    for (const TranscriptionSegment& s : project.segments) {
        out += vttTimestamp(s.startTime) + QStringLiteral(" --> ") + vttTimestamp(s.endTime) + QLatin1Char('\n');
        out += s.text + QStringLiteral("\n\n");
    }
    return out;
}

QString SubtitleExport::assText(const SubtitleProject& project)
{
    QString out = QStringLiteral("[Script Info]\nTitle: ") + project.title + QStringLiteral(
        "\nScriptType: v4.00+\nCollisions: Normal\nPlayDepth: 0\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
        "MarginV, Encoding\n"
        "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    for (const TranscriptionSegment& s : project.segments)
        out += QStringLiteral("Dialogue: 0,") + assTimestamp(s.startTime) + QLatin1Char(',') + assTimestamp(s.endTime)
            + QStringLiteral(",Default,,0,0,0,,") + s.text + QLatin1Char('\n');
    return out;
}

QString SubtitleExport::jsonText(const SubtitleProject& project)
{
    QJsonArray array;
    for (const TranscriptionSegment& s : project.segments) {
        if (!std::isfinite(s.startTime) || !std::isfinite(s.endTime) || !std::isfinite(s.confidence))
            return QStringLiteral("[]");
        array.append(s.toJson());
    }
    return QString::fromUtf8(PrettyJson::write(array, TranscriptionSegment::keyOrder()));
}

QString SubtitleExport::text(const SubtitleProject& project, SubtitleFormat format)
{
    switch (format) {
    case SubtitleFormat::srt: return srtText(project);
    case SubtitleFormat::vtt: return vttText(project);
    case SubtitleFormat::ass: return assText(project);
    case SubtitleFormat::json: return jsonText(project);
    }
    return {};
}

QString SubtitleExport::proposedFileName(const SubtitleProject& project, SubtitleFormat format)
{
    QString base = project.title;
    if (project.sourceURL) {
        const QString name = project.sourceName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        base = dot > 0 ? name.left(dot) : name;
    }
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    return base + QLatin1Char('.') + SubtitleFormats::fileExtension(format);
}

std::optional<QString> SubtitleExport::exportProject(const SubtitleProject& project, SubtitleFormat format,
                                                     const ChoosePath& choose, const std::function<void(const QString&)>& reveal)
{
    const QString content = text(project, format);
    const QString folder = FileSaveManager::shared().subfolder(QStringLiteral("Subtitles"));
    const auto path = choose ? choose(QDir(folder).filePath(proposedFileName(project, format))) : std::nullopt;
    if (!path || path->isEmpty())
        return std::nullopt;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 || !file.commit()) {
        DebugConsole::shared().log(QStringLiteral("Save failed: ") + file.errorString(), DebugConsole::LogLevel::error, QStringLiteral("FileSave"));
        return std::nullopt;
    }
    FileSaveManager::shared().setLastSavedURL(*path);
    DebugConsole::shared().log(QStringLiteral("Saved to: ") + *path, DebugConsole::LogLevel::success, QStringLiteral("FileSave"));
    if (reveal)
        reveal(*path);
    else
        FileManagerReveal::reveal(*path);
    return *path;
}
