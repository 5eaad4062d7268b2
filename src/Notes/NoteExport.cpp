#include "Notes/NoteExport.h"
#include "Platform/PrivateFile.h"

#include "Meetings/SrtTimestamp.h"
#include "Platform/TextUnits.h"

#include <QFileInfo>
#include <QLocale>
#include <QBuffer>
#include <cmath>

namespace {
const QString kLf = QStringLiteral("\n");

/// The lines of `text` without those that hold nothing but white space.
QString foldBlankLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), kLf).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            kept << line;
    return kept.join(QLatin1Char('\n'));
}

QString withoutArrows(QString text)
{
    while (text.contains(QStringLiteral("-->")))
        text.replace(QStringLiteral("-->"), QStringLiteral("->"));
    return text;
}
}

QString noteDateText(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    const QLocale locale;
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(local.time(), QLocale::ShortFormat);
}

QString noteMinutesSeconds(double seconds)
{
    const qint64 s = std::isfinite(seconds) && std::abs(seconds) < 9.0e15 ? qint64(std::trunc(seconds)) : 0;
    return QStringLiteral("%1:%2").arg(s / 60).arg(std::abs(s % 60), 2, 10, QLatin1Char('0'));
}

QString markdownExport(const Meeting& note)
{
    QString out = QStringLiteral("# ") + note.title + QStringLiteral("\n\n");
    out += QStringLiteral("**Date:** ") + noteDateText(note.createdAt) + kLf;
    if (note.duration > 0)
        out += QStringLiteral("**Duration:** ") + note.formattedDuration() + kLf;
    if (!note.tags.isEmpty())
        out += QStringLiteral("**Tags:** ") + note.tags.join(QStringLiteral(", ")) + kLf;
    out += kLf;
    if (!note.transcriptText.isEmpty())
        out += QStringLiteral("## Transcript\n\n") + note.transcriptText + QStringLiteral("\n\n");
    if (!note.notes.isEmpty())
        out += QStringLiteral("## Notes\n\n") + note.notes + QStringLiteral("\n\n");
    if (const auto summary = note.summary())
        out += summary->markdown();
    if (note.hasDiarization) {
        out += QStringLiteral("\n## Speaker Segments\n\n");
        for (const SyncDiarizedSegment& segment : note.speakerSegments())
            out += QStringLiteral("**") + segment.speaker.displayName + QStringLiteral("** (") + noteMinutesSeconds(segment.startTime)
                + QChar(0x2013) + noteMinutesSeconds(segment.endTime) + QStringLiteral(")\n") + segment.text + QStringLiteral("\n\n");
    }
    return out;
}

QString plainTextExport(const Meeting& note)
{
    QString out = note.title + kLf;
    out += QString(TextUnits::graphemeCount(note.title), QLatin1Char('=')) + QStringLiteral("\n\n");
    out += QStringLiteral("Date: ") + noteDateText(note.createdAt) + kLf;
    if (note.duration > 0)
        out += QStringLiteral("Duration: ") + note.formattedDuration() + kLf;
    out += kLf;
    if (!note.transcriptText.isEmpty())
        out += QStringLiteral("TRANSCRIPT\n") + note.transcriptText + QStringLiteral("\n\n");
    if (!note.notes.isEmpty())
        out += QStringLiteral("NOTES\n") + note.notes + QStringLiteral("\n\n");
    if (const auto summary = note.summary()) {
        out += QStringLiteral("SUMMARY\n") + summary->overview + kLf;
        if (!summary->keyPoints.isEmpty()) {
            out += QStringLiteral("\nKey Points:\n");
            for (const QString& point : summary->keyPoints)
                out += QChar(0x2022) + QLatin1Char(' ') + point + kLf;
        }
        if (!summary->actionItems.isEmpty()) {
            out += QStringLiteral("\nAction Items:\n");
            for (const auto& item : summary->actionItems)
                out += (item.isCompleted ? QStringLiteral("[DONE] ") : QStringLiteral("[TODO] ")) + item.task + kLf;
        }
    }
    return out;
}

QString srtCueText(const QString& text) { return withoutArrows(foldBlankLines(text)); }

QString vttCueText(const QString& text)
{
    QString folded = withoutArrows(foldBlankLines(text));
    folded.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;")).replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return folded;
}

QString srtExport(const Meeting& note)
{
    const QList<SyncDiarizedSegment> segments = note.speakerSegments();
    if (segments.isEmpty())
        return QStringLiteral("1\n00:00:00,000 --> ") + srtTimestamp(note.duration) + kLf + srtCueText(note.transcriptText) + QStringLiteral("\n\n");
    QString out;
    int number = 1;
    for (const SyncDiarizedSegment& segment : segments) {
        out += QString::number(number++) + kLf + srtTimestamp(segment.startTime) + QStringLiteral(" --> ") + srtTimestamp(segment.endTime) + kLf;
        out += srtCueText(QLatin1Char('[') + segment.speaker.displayName + QStringLiteral("] ") + segment.text) + QStringLiteral("\n\n");
    }
    return out;
}

QString vttExport(const Meeting& note)
{
    QString out = QStringLiteral("WEBVTT\n\n");
    const QList<SyncDiarizedSegment> segments = note.speakerSegments();
    if (segments.isEmpty())
        return out + QStringLiteral("00:00:00.000 --> ") + vttTimestamp(note.duration) + kLf + vttCueText(note.transcriptText) + QStringLiteral("\n\n");
    for (const SyncDiarizedSegment& segment : segments) {
        out += vttTimestamp(segment.startTime) + QStringLiteral(" --> ") + vttTimestamp(segment.endTime) + kLf;
        // The name sits inside the voice tag: it must not hold a line break either.
        const QString name = vttCueText(segment.speaker.displayName).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += QStringLiteral("<v ") + name + QLatin1Char('>') + vttCueText(segment.text) + QStringLiteral("\n\n");
    }
    return out;
}

QString noteExportBaseName(const QString& title)
{
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    return name;
}

const QList<NoteExportFormat>& noteExportFormats()
{
    static const QList<NoteExportFormat> formats{
        {QStringLiteral("Markdown"), QStringLiteral("md"), &markdownExport, false},
        {QStringLiteral("Plain Text"), QStringLiteral("txt"), &plainTextExport, false},
        {QStringLiteral("SRT Subtitles"), QStringLiteral("srt"), &srtExport, true},
        {QStringLiteral("VTT Subtitles"), QStringLiteral("vtt"), &vttExport, true},
    };
    return formats;
}

std::expected<void, QString> saveNoteExport(const QString& path, const QString& text, const NoteExportWriter& write)
{
    const QString name = QFileInfo(path).fileName();
    auto failed = [&](const QString& reason) { return std::unexpected(QStringLiteral("Could not save %1: %2").arg(name, reason)); };
    // The text is made whole in memory, then written privately in one piece.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QByteArray bytes = text.toUtf8();
    const bool written = write ? write(buffer, bytes) : buffer.write(bytes) == bytes.size();
    if (!written) {
        const QString reason = buffer.errorString().isEmpty() || buffer.errorString() == QLatin1String("Unknown error")
                                   ? QStringLiteral("the file could not be written")
                                   : buffer.errorString();
        return failed(reason);
    }
    if (const auto saved = PrivateFile::write(path, buffer.data()); !saved)
        return failed(saved.error());
    return {};
}
