#pragma once
// A note as a file: Markdown, plain text, SRT and WebVTT texts written byte for byte the same
// on every run, the export file's base name, the one date text of the notes screens, and the
// whole-file write behind the save dialog.
//
// Subtitle cues never carry what would break them: a blank line inside a text ends a cue for
// most players, and "-->" is the timing arrow. Cue texts (and speaker names) therefore fold
// blank lines into one line break and write "-->" as "->"; WebVTT then escapes "&", "<" and ">".
// Markdown and plain text carry the texts as they are.

#include "Store/Meeting.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <expected>
#include <functional>

class QIODevice;

/// `createdAt` in the user's locale, local time: "Jan 5, 2025 at 3:04 PM" in English.
QString noteDateText(const QDateTime& date);
/// Whole seconds as "m:ss" (minutes not limited to 59): 125.2 -> "2:05".
QString noteMinutesSeconds(double seconds);

QString markdownExport(const Meeting& note);
QString plainTextExport(const Meeting& note);
QString srtExport(const Meeting& note);
QString vttExport(const Meeting& note);

/// The title with "/" and then ":" replaced by "-"; an empty title gives an empty name.
QString noteExportBaseName(const QString& title);

/// A cue's text for SRT: blank lines folded, "-->" written "->".
QString srtCueText(const QString& text);
/// A cue's text for WebVTT: as for SRT, then "&", "<", ">" escaped.
QString vttCueText(const QString& text);

struct NoteExportFormat {
    QString menuTitle;  ///< "Markdown", "Plain Text", "SRT Subtitles", "VTT Subtitles"
    QString extension;  ///< "md", "txt", "srt", "vtt"
    QString (*build)(const Meeting&);
    bool isSubtitle = false;
};
/// The four formats in menu order.
const QList<NoteExportFormat>& noteExportFormats();

/// Writes `text` as UTF-8 to `path` whole (a temporary file, then renamed over the target), so
/// a failed write leaves an earlier file as it was. The error reads "Could not save <file
/// name>: <reason>". `write` replaces the byte writer (tests make it fail half way).
using NoteExportWriter = std::function<bool(QIODevice& device, const QByteArray& bytes)>;
std::expected<void, QString> saveNoteExport(const QString& path, const QString& text, const NoteExportWriter& write = {});
