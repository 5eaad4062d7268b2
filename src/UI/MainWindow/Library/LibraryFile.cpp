#include "UI/MainWindow/Library/LibraryFile.h"

#include "Meetings/MeetingRecording.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <numeric>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LibraryCategories {
const QList<LibraryCategory>& all()
{
    static const QList<LibraryCategory> list{LibraryCategory::all,   LibraryCategory::transcripts, LibraryCategory::subtitles,
                                             LibraryCategory::audio, LibraryCategory::voiceovers,  LibraryCategory::meetings};
    return list;
}

QString rawValue(LibraryCategory category)
{
    switch (category) {
    case LibraryCategory::all: return QStringLiteral("All");
    case LibraryCategory::transcripts: return QStringLiteral("Transcripts");
    case LibraryCategory::subtitles: return QStringLiteral("Subtitles");
    case LibraryCategory::audio: return QStringLiteral("Audio");
    case LibraryCategory::voiceovers: return QStringLiteral("Voiceovers");
    case LibraryCategory::meetings: return QStringLiteral("Meetings");
    }
    return {};
}
}

namespace LibrarySortOrders {
const QList<LibrarySortOrder>& all()
{
    static const QList<LibrarySortOrder> list{LibrarySortOrder::dateDesc, LibrarySortOrder::dateAsc,  LibrarySortOrder::nameAsc,
                                              LibrarySortOrder::nameDesc, LibrarySortOrder::sizeDesc, LibrarySortOrder::sizeAsc};
    return list;
}

QString rawValue(LibrarySortOrder order)
{
    switch (order) {
    case LibrarySortOrder::dateDesc: return QStringLiteral("Newest First");
    case LibrarySortOrder::dateAsc: return QStringLiteral("Oldest First");
    case LibrarySortOrder::nameAsc: return QStringLiteral("Name A-Z");
    case LibrarySortOrder::nameDesc: return QStringLiteral("Name Z-A");
    case LibrarySortOrder::sizeDesc: return QStringLiteral("Largest First");
    case LibrarySortOrder::sizeAsc: return QStringLiteral("Smallest First");
    }
    return {};
}
}

namespace {
QString lastComponent(const QString& path)
{
    if (path == QLatin1String("/"))
        return QStringLiteral("/");
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

/// The position of the extension's dot in a file name, or -1 (a leading dot starts none).
qsizetype extensionDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < name.size() - 1 ? dot : -1;
}

std::optional<QByteArray> readWhole(const QString& path)
{
    // Plain system calls: the search may read thousands of small files in one keystroke.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (true) {
        if (got == bytes.size())
            bytes.resize(bytes.size() + 4096); // the file grew since fstat
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // A byte-order mark is not part of the text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}
}

QString LibraryFile::path() const
{
    QString p = url.toLocalFile();
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.isEmpty() ? QStringLiteral("/") : p;
}

QString LibraryFile::displayName() const
{
    if (meetingTitle)
        return *meetingTitle;
    const QString name = lastComponent(path());
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

QString LibraryFile::extension() const
{
    const QString name = lastComponent(path());
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

std::optional<QString> LibraryFile::durationText() const
{
    if (!meetingDuration || !(*meetingDuration > 0))
        return std::nullopt;
    const qint64 s = qint64(*meetingDuration);
    const qint64 m = (s % 3600) / 60;
    if (s < 3600)
        return QStringLiteral("%1 min").arg(m);
    return QStringLiteral("%1h %2m").arg(s / 3600).arg(m);
}

bool LibraryFile::hasText() const
{
    if (category == LibraryCategory::transcripts || isMeeting())
        return true;
    return extension().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

bool LibraryFile::previewsContent() const
{
    return !isMeeting() && hasText();
}

bool LibraryFile::searchesContent() const
{
    return category == LibraryCategory::transcripts || category == LibraryCategory::subtitles;
}

QUuid LibraryFile::itemId(const QString& path)
{
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    return QUuid::createUuidV5(urlNamespace, QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

QString LibraryFile::shortened(const QString& text)
{
    constexpr qsizetype limit = 80;
    // Grapheme boundaries near the start do not depend on text far behind them.
    constexpr qsizetype window = 2048;
    const QString head = text.size() > window ? text.left(window) : text;
    qsizetype end = TextUnits::utf16IndexOfGrapheme(head, limit);
    if (head.size() < text.size() && end > window - 64)
        end = TextUnits::utf16IndexOfGrapheme(text, limit);
    if (end >= text.size())
        return text;
    return text.left(end) + QStringLiteral("...");
}

QDateTime LibraryFile::earliestDate()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0));
}

// ---- contents ----------------------------------------------------------------------------------

LibraryContents::LibraryContents(Reader reader) : m_reader(reader ? std::move(reader) : Reader(&readWhole)) {}

LibraryContents& LibraryContents::shared()
{
    return SharedRegistry::get<LibraryContents>();
}

LibraryContents::Entry& LibraryContents::entry(const LibraryFile& file)
{
    Entry& e = m_entries[file.path()];
    if (e.size != file.size || e.modified != file.modifiedDate) {
        e = Entry{file.modifiedDate, file.size, std::nullopt, std::nullopt};
        ++m_reads;
        if (const auto bytes = m_reader(file.path()))
            e.text = decodeUtf8(*bytes);
    }
    return e;
}

const std::optional<QString>& LibraryContents::text(const LibraryFile& file)
{
    return entry(file).text;
}

std::optional<QString> LibraryContents::previewText(const LibraryFile& file)
{
    if (file.isMeeting())
        return file.meetingSummaryPreview;
    if (!file.previewsContent())
        return std::nullopt;
    Entry& e = entry(file);
    if (!e.preview) {
        std::optional<QString> preview;
        if (e.text) {
            const QString trimmed = e.text->trimmed();
            if (!trimmed.isEmpty())
                preview = LibraryFile::shortened(trimmed);
        }
        e.preview = preview;
    }
    return *e.preview;
}

QString LibraryContents::displayTitle(const LibraryFile& file)
{
    if (file.isMeeting())
        return file.meetingTitle && !file.meetingTitle->isEmpty() ? *file.meetingTitle : QStringLiteral("Untitled Meeting");
    if (const auto preview = previewText(file))
        return *preview;
    return file.displayName();
}

void LibraryContents::retain(const QList<LibraryFile>& files)
{
    QSet<QString> used;
    for (const LibraryFile& f : files)
        if (f.previewsContent() || f.searchesContent())
            used.insert(f.path());
    m_entries.removeIf([&](const auto& it) { return !used.contains(it.key()); });
}

// ---- gathering, filtering, grouping ---------------------------------------------------------------

namespace LibraryItems {

QList<LibraryFile> gather(const QString& baseDirectory, const QList<MeetingRecording>& meetings)
{
    static const std::pair<const char*, LibraryCategory> folders[] = {
        {"Transcripts", LibraryCategory::transcripts},
        {"Subtitles", LibraryCategory::subtitles},
        {"Audio", LibraryCategory::audio},
        {"Voiceovers", LibraryCategory::voiceovers},
    };
    QList<LibraryFile> files;
    for (const auto& [name, category] : folders) {
        const QDir dir(QDir(baseDirectory).filePath(QString::fromLatin1(name)));
        const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo& entry : entries) {
            if (!entry.exists()) // a link to nothing has no date or size
                continue;
            LibraryFile file;
            const QString path = entry.absoluteFilePath();
            file.id = LibraryFile::itemId(path);
            file.url = QUrl::fromLocalFile(path);
            file.category = category;
            const QDateTime modified = entry.lastModified();
            file.modifiedDate = modified.isValid() ? modified : LibraryFile::earliestDate();
            file.isFolder = entry.isDir();
            file.size = file.isFolder ? 0 : entry.size();
            files.append(std::move(file));
        }
    }
    for (const MeetingRecording& meeting : meetings) {
        if (meeting.processingState != MeetingRecording::ProcessingState::completed)
            continue;
        LibraryFile file;
        file.id = meeting.id;
        file.url = meeting.audioURL && meeting.audioURL->isLocalFile() ? *meeting.audioURL : QUrl::fromLocalFile(QStringLiteral("/"));
        file.category = LibraryCategory::meetings;
        file.modifiedDate = meeting.createdAt;
        file.meetingId = meeting.id;
        file.meetingTitle = meeting.title;
        file.meetingDuration = meeting.duration;
        if (meeting.summary)
            file.meetingSummaryPreview = LibraryFile::shortened(meeting.summary->overview.trimmed());
        files.append(std::move(file));
    }
    return files;
}

bool matchesSearch(const LibraryFile& file, const QString& searchText, LibraryContents& contents)
{
    if (searchText.isEmpty())
        return true;
    if (file.displayName().contains(searchText, Qt::CaseInsensitive))
        return true;
    if (file.meetingSummaryPreview && file.meetingSummaryPreview->contains(searchText, Qt::CaseInsensitive))
        return true;
    if (!file.searchesContent())
        return false;
    const std::optional<QString>& text = contents.text(file);
    return text && text->contains(searchText, Qt::CaseInsensitive);
}

void sort(QList<LibraryFile>& files, LibrarySortOrder order, const QLocale& locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto byName = [&](bool ascending) {
        // Each name's collation key once, not per comparison.
        QList<std::pair<QCollatorSortKey, qsizetype>> keys;
        keys.reserve(files.size());
        for (qsizetype i = 0; i < files.size(); ++i)
            keys.append({collator.sortKey(files[i].displayName()), i});
        std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
            const int c = a.first.compare(b.first);
            return ascending ? c < 0 : c > 0;
        });
        QList<LibraryFile> out;
        out.reserve(files.size());
        for (const auto& k : keys)
            out.append(files[k.second]);
        files = std::move(out);
    };
    switch (order) {
    case LibrarySortOrder::dateDesc:
        std::stable_sort(files.begin(), files.end(), [](const LibraryFile& a, const LibraryFile& b) { return a.modifiedDate > b.modifiedDate; });
        break;
    case LibrarySortOrder::dateAsc:
        std::stable_sort(files.begin(), files.end(), [](const LibraryFile& a, const LibraryFile& b) { return a.modifiedDate < b.modifiedDate; });
        break;
    case LibrarySortOrder::nameAsc: byName(true); break;
    case LibrarySortOrder::nameDesc: byName(false); break;
    case LibrarySortOrder::sizeDesc:
        std::stable_sort(files.begin(), files.end(), [](const LibraryFile& a, const LibraryFile& b) { return a.size > b.size; });
        break;
    case LibrarySortOrder::sizeAsc:
        std::stable_sort(files.begin(), files.end(), [](const LibraryFile& a, const LibraryFile& b) { return a.size < b.size; });
        break;
    }
}

QList<LibraryFile> filtered(const QList<LibraryFile>& files, const Filter& filter, const TagsOf& tagsOf, LibraryContents& contents,
                            const QLocale& locale)
{
    QList<LibraryFile> out;
    for (const LibraryFile& file : files) {
        if (filter.category != LibraryCategory::all && file.category != filter.category)
            continue;
        if (!filter.selectedTags.isEmpty()) {
            const QSet<QUuid> carried = tagsOf ? tagsOf(file.path()) : QSet<QUuid>();
            if (!std::all_of(filter.selectedTags.begin(), filter.selectedTags.end(), [&](const QUuid& id) { return carried.contains(id); }))
                continue;
        }
        if (!matchesSearch(file, filter.searchText, contents))
            continue;
        out.append(file);
    }
    sort(out, filter.sortOrder, locale);
    return out;
}

QString dayLabel(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("TODAY");
    if (day == today.addDays(-1))
        return QStringLiteral("YESTERDAY");
    return locale.toString(day, QStringLiteral("MMMM d, yyyy")).toUpper();
}

QList<DayGroup> grouped(const QList<LibraryFile>& files, const QDateTime& now, const QLocale& locale)
{
    QList<DayGroup> groups;
    QList<QDate> days;
    QHash<QString, qsizetype> index;
    for (const LibraryFile& file : files) {
        const QString label = dayLabel(file.modifiedDate, now, locale);
        auto it = index.constFind(label);
        if (it == index.cend()) {
            it = index.insert(label, groups.size());
            groups.append({label, {}});
            days.append(file.modifiedDate.toLocalTime().date());
        }
        groups[*it].files.append(file);
    }
    QList<qsizetype> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return days[a] > days[b]; });
    QList<DayGroup> out;
    out.reserve(groups.size());
    for (qsizetype i : order)
        out.append(std::move(groups[i]));
    return out;
}

}
