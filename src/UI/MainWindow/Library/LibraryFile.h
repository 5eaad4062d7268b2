#pragma once
// The items of the Library tab: every entry of the four export folders, every completed
// meeting and subtitle project, and every note's recording, as values (`LibraryFile`), with the rules that gather, filter, sort and group them
// (`LibraryItems`). The rules are pure: the clock's time, the locale and the reading of file
// contents are handed in.
//
// An item's id lasts: a file's is the name-based UUID of its path, a meeting's, subtitle project's
// or note's is its own id, so project links still match after the next gathering and the next
// launch. A subtitle project and a note are kept in stores of their own: the Library lists them,
// opens them in their tabs and never touches a file of theirs (a project's source video stays
// the user's).
//
// File contents are read through `LibraryContents`, once per path, modification date and size,
// and kept with the preview made from them: searching and drawing read no file twice.

#include "Store/Meeting.h"
#include "Subtitles/SubtitleProject.h"

#include <QDateTime>
#include <array>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

struct MeetingRecording;

enum class LibraryCategory { all, transcripts, subtitles, audio, voiceovers, meetings };
enum class LibrarySortOrder { dateDesc, dateAsc, nameAsc, nameDesc, sizeDesc, sizeAsc };

namespace LibraryCategories {
/// In chip order: All, Transcripts, Subtitles, Audio, Voiceovers, Meetings.
const QList<LibraryCategory>& all();
QString rawValue(LibraryCategory category);
}

namespace LibrarySortOrders {
const QList<LibrarySortOrder>& all();
/// "Newest First", "Oldest First", "Name A-Z", "Name Z-A", "Largest First", "Smallest First".
QString rawValue(LibrarySortOrder order);
}

class LibraryContents;

struct LibraryFile {
    QUuid id;
    QUrl url; ///< the file; a meeting's audio file, or "/" when it has none
    LibraryCategory category = LibraryCategory::transcripts;
    QDateTime modifiedDate;
    qint64 size = 0;
    std::optional<QUuid> meetingId;
    /// The title of a stored item (a meeting, a subtitle project, a note).
    std::optional<QString> meetingTitle;
    std::optional<QString> meetingSummaryPreview;
    /// The length of a stored item's audio, in seconds.
    std::optional<double> meetingDuration;
    /// A completed subtitle project (listed under Subtitles).
    std::optional<QUuid> subtitleProjectId;
    /// The persistent id of a note whose recording this is (listed under Audio).
    std::optional<qint64> noteId;
    /// A subtitle project's or a note's text (its segments, its transcript): copied, read aloud,
    /// searched.
    std::optional<QString> itemText;
    /// A sub-folder listed in an export folder (deleting it takes what it holds).
    bool isFolder = false;
    /// `url`'s path, kept when the item is gathered (empty: worked out from `url`).
    QString localPath;

    bool isMeeting() const { return category == LibraryCategory::meetings; }
    bool isSubtitleProject() const { return subtitleProjectId.has_value(); }
    bool isNoteRecording() const { return noteId.has_value(); }
    /// A meeting, subtitle project or note: kept in a store of its own and opened in its tab,
    /// never shown in the file manager or read as a file.
    bool isStoredItem() const { return isMeeting() || isSubtitleProject() || isNoteRecording(); }
    /// The absolute path of `url` ("/" for a meeting without audio): the key of its tags.
    QString path() const;
    /// The title for sorting and searching: the meeting's title, else the file name without its
    /// extension.
    QString displayName() const;
    /// The extension of the file name ("" for none; a leading dot starts no extension).
    QString extension() const;
    /// "12 min" under an hour, "1h 5m" from an hour; none without a positive duration.
    std::optional<QString> durationText() const;
    /// Transcripts and meetings, subtitle projects and notes with a text, and ".txt" files of any
    /// folder: copied and read aloud.
    bool hasText() const;
    /// Items whose preview is read from the file: transcripts, and ".txt" files of other folders.
    bool previewsContent() const;
    /// Items whose whole text the search reads: transcripts and subtitles.
    bool searchesContent() const;

    /// The id of the file at `path`: the same for the same path, run after run.
    static QUuid itemId(const QString& path);
    /// The first 80 characters (as a person counts them) and "...", or the text when shorter.
    static QString shortened(const QString& text);
    /// The date of an entry that has none: it sorts and groups last.
    static QDateTime earliestDate();

    bool operator==(const LibraryFile&) const = default;
};

/// The text of the library's files, read once per path, modification date and size. Main thread;
/// a long list of files not read yet is read on a few threads at once (`readAll`).
class LibraryContents {
public:
    /// The file's bytes, or none when it cannot be read. It may be called from several threads
    /// at once.
    using Reader = std::function<std::optional<QByteArray>(const QString& path)>;
    /// `reader`: default reads the file from disk.
    explicit LibraryContents(Reader reader = {});
    static LibraryContents& shared();

    /// The file's whole text when it is UTF-8, else none.
    const std::optional<QString>& text(const LibraryFile& file);
    /// The same text with every UTF-16 unit case-folded (what the search looks through), or
    /// none; made once per text.
    const std::optional<QString>& foldedText(const LibraryFile& file);
    /// The row's preview: a meeting's summary preview; for items that preview their content,
    /// the text trimmed and shortened, none when empty or not UTF-8.
    std::optional<QString> previewText(const LibraryFile& file);
    /// The row's main line: a meeting's title ("Untitled Meeting" without one), else the
    /// preview, else the file name without its extension.
    QString displayTitle(const LibraryFile& file);
    /// Reads every file of `files` whose text is not known yet (on a few threads when there
    /// are many), so that what follows finds them read.
    void readAll(const QList<const LibraryFile*>& files);
    /// Keeps only what the items in `files` use.
    void retain(const QList<LibraryFile>& files);
    /// Files read since this was made.
    int reads() const { return m_reads; }

private:
    struct Entry {
        QDateTime modified;
        qint64 size = -1;
        std::optional<QString> text;
        std::optional<QString> folded;
        std::optional<std::optional<QString>> preview;
        bool current(const LibraryFile& file) const { return size == file.size && modified == file.modifiedDate; }
    };
    Entry& entry(const LibraryFile& file);
    std::optional<QString> readText(const QString& path) const;

    bool m_readsDisk;
    Reader m_reader;
    QHash<QString, Entry> m_entries;
    int m_reads = 0;
};

namespace LibraryItems {
/// A search for one text in others, ignoring case as QString's case-insensitive search does
/// (each UTF-16 unit case-folded), made once per search text and quick over long texts.
class TextFinder {
public:
    explicit TextFinder(const QString& needle);
    bool foundIn(QStringView text) const;
    /// The same over a text already case-folded (`LibraryContents::foldedText`), or over the
    /// text itself when `needsOriginal`.
    bool foundInFolded(QStringView folded) const;
    /// A needle of surrogate pairs is looked for in the original text (QString's own search).
    bool needsOriginal() const { return m_qtSearch; }
    /// `text` with every UTF-16 unit case-folded.
    static QString folded(QStringView text);

private:
    QString m_needle; ///< case-folded
    bool m_qtSearch = false; ///< a needle of surrogate pairs: QString's own search
    std::array<quint16, 256> m_skip{};
};

/// The entries of base/"Transcripts", "Subtitles", "Audio" and "Voiceovers" in that order (each
/// in the order the folder lists them; hidden entries and sub-folders too), then the completed
/// meetings, the completed subtitle projects and the notes whose recording exists, each in store
/// order.
QList<LibraryFile> gather(const QString& baseDirectory, const QList<MeetingRecording>& meetings,
                          const QList<SubtitleProject>& subtitleProjects = {}, const std::vector<Meeting>& notes = {});
/// The stored part of `gather`: the completed meetings, the completed subtitle projects and the
/// notes whose recording exists, each in store order.
QList<LibraryFile> storedItems(const QList<MeetingRecording>& meetings, const QList<SubtitleProject>& subtitleProjects, const std::vector<Meeting>& notes);

struct Filter {
    LibraryCategory category = LibraryCategory::all;
    QSet<QUuid> selectedTags;
    QString searchText;
    LibrarySortOrder sortOrder = LibrarySortOrder::dateDesc;
};
/// The ids of the tags a path carries (tags no longer in the tag list left out).
using TagsOf = std::function<QSet<QUuid>(const QString& path)>;

/// Whether the item matches the search text: its name, its summary preview, or (transcripts and
/// subtitles) its whole text contains it, ignoring case.
bool matchesSearch(const LibraryFile& file, const QString& searchText, LibraryContents& contents);
/// The items of `files` that match the search text, in their order; the texts the search needs
/// are read first, all together.
QList<LibraryFile> searched(const QList<LibraryFile>& files, const QString& searchText, LibraryContents& contents);
/// Category, then every selected tag, then the search, then the order (stable).
QList<LibraryFile> filtered(const QList<LibraryFile>& files, const Filter& filter, const TagsOf& tagsOf, LibraryContents& contents,
                            const QLocale& locale);
void sort(QList<LibraryFile>& files, LibrarySortOrder order, const QLocale& locale);

struct DayGroup {
    QString label; ///< "TODAY", "YESTERDAY" or "MARCH 3, 2026"
    QList<LibraryFile> files;
    bool operator==(const DayGroup&) const = default;
};
/// The label of a day: "TODAY", "YESTERDAY", else "MMMM d, yyyy" in the locale, upper case.
QString dayLabel(const QDateTime& date, const QDateTime& now, const QLocale& locale);
/// The items by day of modification (local time), latest day first, items in their order.
QList<DayGroup> grouped(const QList<LibraryFile>& files, const QDateTime& now, const QLocale& locale);
}
