#include "UI/MainWindow/Library/LibraryFile.h"

#include "Meetings/MeetingRecording.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <numeric>
#include <vector>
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

/// The bytes of the file `name` names, relative to the open folder `folder` (or AT_FDCWD).
/// Plain system calls: the search may read thousands of small files in one keystroke. Opening
/// does not wait (a pipe listed in a folder is read as empty) and reads regular files only.
std::optional<QByteArray> readAt(int folder, const QByteArray& name)
{
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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

std::optional<QByteArray> readWhole(const QString& path) { return readAt(AT_FDCWD, QFile::encodeName(path)); }

/// Every UTF-16 unit case-folded, as QChar folds it; built once.
const char16_t* foldTable()
{
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(0x10000);
        for (char32_t u = 0; u < 0x10000; ++u)
            t[u] = QChar::isSurrogate(u) ? char16_t(u) : QChar(char16_t(u)).toCaseFolded().unicode();
        return t;
    }();
    return table.data();
}

/// Whether `needle` (at least two units) stands in `text`, both already case-folded: the first
/// and last units are compared eight positions at a time, the rest only where both match.
bool containsFolded(const char16_t* text, qsizetype size, const char16_t* needle, qsizetype n)
{
    if (n > size)
        return false;
    const char16_t first = needle[0], last = needle[n - 1];
    auto rest = [&](qsizetype pos) { return std::memcmp(text + pos + 1, needle + 1, size_t(n - 2) * sizeof(char16_t)) == 0; };
    qsizetype pos = 0;
#ifdef __SSE2__
    const __m128i firsts = _mm_set1_epi16(short(first)), lasts = _mm_set1_epi16(short(last));
    for (; pos + n - 1 + 8 <= size; pos += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos + n - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, firsts), _mm_cmpeq_epi16(b, lasts))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (rest(pos + bit / 2))
                return true;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; pos + n <= size; ++pos)
        if (text[pos] == first && text[pos + n - 1] == last && rest(pos))
            return true;
    return false;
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
    if (!localPath.isEmpty())
        return localPath;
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
    if (isMeeting())
        return true;
    if (isStoredItem())
        return itemText && !itemText->trimmed().isEmpty();
    if (category == LibraryCategory::transcripts)
        return true;
    return extension().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

bool LibraryFile::previewsContent() const
{
    return !isStoredItem() && hasText();
}

bool LibraryFile::searchesContent() const
{
    return !isStoredItem() && (category == LibraryCategory::transcripts || category == LibraryCategory::subtitles);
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

LibraryContents::LibraryContents(Reader reader) : m_readsDisk(!reader), m_reader(reader ? std::move(reader) : Reader(&readWhole)) {}

LibraryContents& LibraryContents::shared()
{
    return SharedRegistry::get<LibraryContents>();
}

std::optional<QString> LibraryContents::readText(const QString& path) const
{
    if (const auto bytes = m_reader(path))
        return decodeUtf8(*bytes);
    return std::nullopt;
}

LibraryContents::Entry& LibraryContents::entry(const LibraryFile& file)
{
    Entry& e = m_entries[file.path()];
    if (!e.current(file)) {
        e = Entry{file.modifiedDate, file.size, readText(file.path()), std::nullopt, std::nullopt};
        ++m_reads;
    }
    return e;
}

void LibraryContents::readAll(const QList<const LibraryFile*>& files)
{
    QList<const LibraryFile*> missing;
    for (const LibraryFile* f : files) {
        const auto it = m_entries.constFind(f->path());
        if (it == m_entries.cend() || !it->current(*f))
            missing.append(f);
    }
    // A few files are read as they are asked for; many at once, on a few threads.
    constexpr qsizetype kTogether = 32;
    if (missing.size() < kTogether)
        return;
    static QThreadPool readers;
    static const bool sized = (readers.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4)), true);
    (void)sized;
    QThreadPool* pool = &readers;
    // Read for a search: the folded text is made there too.
    QList<std::pair<std::optional<QString>, std::optional<QString>>> texts(missing.size());
    QList<qsizetype> indices(missing.size());
    std::iota(indices.begin(), indices.end(), 0);
    // From the disk, each file is opened relative to its folder, opened once.
    QHash<QString, int> folders;
    QList<std::pair<int, QByteArray>> names(missing.size(), {-1, {}});
    if (m_readsDisk) {
        for (qsizetype i = 0; i < missing.size(); ++i) {
            const QString path = missing[i]->path();
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
            auto it = folders.find(folder);
            if (it == folders.end())
                it = folders.insert(folder, ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            names[i] = {*it, QFile::encodeName(path.mid(slash + 1))};
        }
    }
    QtConcurrent::blockingMap(pool, indices, [&](qsizetype i) {
        auto& [text, folded] = texts[i];
        if (names[i].first >= 0) {
            if (const auto bytes = readAt(names[i].first, names[i].second))
                text = decodeUtf8(*bytes);
        } else {
            text = readText(missing[i]->path());
        }
        if (text)
            folded = LibraryItems::TextFinder::folded(*text);
    });
    for (const int fd : std::as_const(folders))
        if (fd >= 0)
            ::close(fd);
    for (qsizetype i = 0; i < missing.size(); ++i) {
        const LibraryFile& f = *missing[i];
        m_entries.insert(f.path(), Entry{f.modifiedDate, f.size, std::move(texts[i].first), std::move(texts[i].second), std::nullopt});
        ++m_reads;
    }
}

const std::optional<QString>& LibraryContents::text(const LibraryFile& file)
{
    return entry(file).text;
}

const std::optional<QString>& LibraryContents::foldedText(const LibraryFile& file)
{
    Entry& e = entry(file);
    if (e.text && !e.folded)
        e.folded = LibraryItems::TextFinder::folded(*e.text);
    return e.folded;
}

std::optional<QString> LibraryContents::previewText(const LibraryFile& file)
{
    if (file.isStoredItem())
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
    if (file.isStoredItem()) {
        if (file.meetingTitle && !file.meetingTitle->isEmpty())
            return *file.meetingTitle;
        return file.isMeeting() ? QStringLiteral("Untitled Meeting") : file.isNoteRecording() ? QStringLiteral("Untitled Note") : QStringLiteral("Untitled Subtitles");
    }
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

QList<LibraryFile> gather(const QString& baseDirectory, const QList<MeetingRecording>& meetings, const QList<SubtitleProject>& subtitleProjects,
                          const std::vector<Meeting>& notes)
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
            file.localPath = path;
            file.category = category;
            const QDateTime modified = entry.lastModified();
            // Kept in UTC: dates are compared at every search, and local times compare slowly.
            file.modifiedDate = modified.isValid() ? modified.toUTC() : LibraryFile::earliestDate();
            file.isFolder = entry.isDir();
            file.size = file.isFolder ? 0 : entry.size();
            files.append(std::move(file));
        }
    }
    files.append(storedItems(meetings, subtitleProjects, notes));
    return files;
}

namespace {
/// Whether the name or the summary preview matches: what needs no file read.
bool matchesWithoutContent(const LibraryFile& file, const TextFinder& finder)
{
    return finder.foundIn(file.displayName()) || (file.meetingSummaryPreview && finder.foundIn(*file.meetingSummaryPreview)) ||
           (file.itemText && finder.foundIn(*file.itemText));
}

bool matches(const LibraryFile& file, const TextFinder& finder, LibraryContents& contents)
{
    if (matchesWithoutContent(file, finder))
        return true;
    if (!file.searchesContent())
        return false;
    if (finder.needsOriginal()) {
        const std::optional<QString>& text = contents.text(file);
        return text && finder.foundInFolded(*text);
    }
    const std::optional<QString>& folded = contents.foldedText(file);
    return folded && finder.foundInFolded(*folded);
}
}

TextFinder::TextFinder(const QString& needle)
{
    const char16_t* fold = foldTable();
    for (QChar ch : needle) {
        if (ch.isSurrogate())
            m_qtSearch = true;
        m_needle.append(QChar(fold[ch.unicode()]));
    }
    if (m_qtSearch) {
        m_needle = needle;
        return;
    }
    // Horspool's shifts by the low byte of a folded unit (the smallest of the units sharing one).
    const qsizetype n = m_needle.size();
    m_skip.fill(quint16(std::min<qsizetype>(n, 0xFFFF)));
    for (qsizetype i = 0; i + 1 < n; ++i)
        m_skip[m_needle[i].unicode() & 0xFF] = quint16(std::min<qsizetype>(n - 1 - i, 0xFFFF));
}

bool TextFinder::foundIn(QStringView text) const
{
    if (m_qtSearch)
        return text.contains(m_needle, Qt::CaseInsensitive);
    const qsizetype n = m_needle.size();
    if (n == 0)
        return true;
    const qsizetype size = text.size();
    if (n > size)
        return false;
    const char16_t* fold = foldTable();
    const char16_t* h = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* needle = reinterpret_cast<const char16_t*>(m_needle.utf16());
    const char16_t last = needle[n - 1];
    for (qsizetype pos = 0; pos + n <= size;) {
        const char16_t end = fold[h[pos + n - 1]];
        if (end == last) {
            qsizetype j = n - 2;
            while (j >= 0 && fold[h[pos + j]] == needle[j])
                --j;
            if (j < 0)
                return true;
        }
        pos += m_skip[end & 0xFF];
    }
    return false;
}

QString TextFinder::folded(QStringView text)
{
    const char16_t* fold = foldTable();
    QString out(text.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    const char16_t* from = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight units at a time while they are ASCII, where folding is lower-casing A to Z.
    const __m128i high = _mm_set1_epi16(short(0xFF80)), zero = _mm_setzero_si128();
    const __m128i beforeA = _mm_set1_epi16('A' - 1), afterZ = _mm_set1_epi16('Z' + 1), caseBit = _mm_set1_epi16(0x20);
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF) {
            for (qsizetype j = i; j < i + 8; ++j)
                to[j] = fold[from[j]];
            continue;
        }
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(v, beforeA), _mm_cmplt_epi16(v, afterZ));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_add_epi16(v, _mm_and_si128(upper, caseBit)));
    }
#endif
    for (; i < size; ++i)
        to[i] = fold[from[i]];
    return out;
}

bool TextFinder::foundInFolded(QStringView folded) const
{
    if (m_qtSearch)
        return folded.contains(m_needle, Qt::CaseInsensitive);
    const qsizetype n = m_needle.size();
    if (n <= 1)
        return n == 0 || folded.contains(m_needle.front());
    return containsFolded(reinterpret_cast<const char16_t*>(folded.utf16()), folded.size(), reinterpret_cast<const char16_t*>(m_needle.utf16()), n);
}

bool matchesSearch(const LibraryFile& file, const QString& searchText, LibraryContents& contents)
{
    return searchText.isEmpty() || matches(file, TextFinder(searchText), contents);
}

QList<LibraryFile> searched(const QList<LibraryFile>& files, const QString& searchText, LibraryContents& contents)
{
    if (searchText.isEmpty())
        return files;
    const TextFinder finder(searchText);
    // The texts the names and previews leave to be looked at are read together first.
    QList<const LibraryFile*> toRead;
    for (const LibraryFile& f : files)
        if (f.searchesContent() && !matchesWithoutContent(f, finder))
            toRead.append(&f);
    contents.readAll(toRead);
    QList<LibraryFile> out;
    for (const LibraryFile& f : files)
        if (matches(f, finder, contents))
            out.append(f);
    return out;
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
    QList<LibraryFile> kept;
    for (const LibraryFile& file : files) {
        if (filter.category != LibraryCategory::all && file.category != filter.category)
            continue;
        if (!filter.selectedTags.isEmpty()) {
            const QSet<QUuid> carried = tagsOf ? tagsOf(file.path()) : QSet<QUuid>();
            if (!std::all_of(filter.selectedTags.begin(), filter.selectedTags.end(), [&](const QUuid& id) { return carried.contains(id); }))
                continue;
        }
        kept.append(file);
    }
    QList<LibraryFile> out = searched(kept, filter.searchText, contents);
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
