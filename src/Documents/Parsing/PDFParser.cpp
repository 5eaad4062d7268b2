#include "Documents/Parsing/DocumentParsers.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include "Platform/UsableCores.h"
#include <system_error>
#include <thread>
#include <vector>

using namespace DocumentSectioning;

namespace {

QString fromUstring(const poppler::ustring& text)
{
    const poppler::byte_array utf8 = text.to_utf8();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

void quietPoppler()
{
    // poppler reports damaged files on stderr; the parse reports them itself.
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

} // namespace

QList<DocumentSection> PDFParser::extractSections(const QString& pageText)
{
    return extractSections(pageText, {});
}

QList<DocumentSection> PDFParser::extractSections(const QString& pageText, const QHash<QString, int>& headingLines)
{
    QList<DocumentSection> sections;
    QString paragraph;
    auto flush = [&] {
        if (paragraph.isEmpty())
            return;
        sections.append(section(std::nullopt, paragraph, 0, SectionType::paragraph));
        paragraph.clear();
    };
    QString text = pageText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& raw : splitLines(text)) {
        const QString line = trimHorizontal(raw);
        const auto known = headingLines.isEmpty() ? headingLines.cend() : headingLines.constFind(line.simplified());
        if (line.isEmpty()) {
            flush();
        } else if (known != headingLines.cend()) {
            flush();
            sections.append(section(line, line, *known, *known == 1 ? SectionType::chapter : SectionType::heading));
        } else if (auto chapter = detectHeading(line)) {
            flush();
            sections.append(*chapter);
        } else if (isLikelyHeading(line)) {
            flush();
            sections.append(section(line, line, 2, SectionType::heading));
        } else {
            if (!paragraph.isEmpty())
                paragraph += QLatin1Char(' ');
            paragraph += line;
        }
    }
    flush();
    return sections;
}

namespace {

/// The lines of a page set larger than its body text, by their simplified text: the largest
/// size is a level-1 heading (a title), the others level 2. Body text is the size most
/// characters of the page have.
QHash<QString, int> largeLines(poppler::page& page)
{
    struct Line {
        QString text;
        double size = 0;
        double baseline = 0;
    };
    QList<Line> lines;
    QHash<int, qint64> charactersBySize; // tenths of a point
    for (const poppler::text_box& box : page.text_list(poppler::page::text_list_include_font)) {
        const QString word = fromUstring(box.text());
        const double size = box.has_font_info() ? box.get_font_size() : 0;
        const double baseline = box.bbox().bottom();
        charactersBySize[int(size * 10)] += word.size();
        // Words on one baseline (within a third of their size) make one line.
        if (!lines.isEmpty() && std::abs(lines.last().baseline - baseline) <= std::max(1.0, size / 3)) {
            lines.last().text += QLatin1Char(' ') + word;
            lines.last().size = std::max(lines.last().size, size);
        } else {
            lines.append({word, size, baseline});
        }
    }
    int body = 0;
    qint64 most = -1;
    for (auto it = charactersBySize.cbegin(); it != charactersBySize.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            body = it.key();
        }
    const double bodySize = body / 10.0;
    double largest = 0;
    for (const Line& l : std::as_const(lines))
        largest = std::max(largest, l.size);
    QHash<QString, int> headings;
    if (bodySize <= 0)
        return headings;
    for (const Line& l : std::as_const(lines))
        if (l.size >= bodySize * 1.2)
            headings.insert(l.text.simplified(), l.size >= largest - 0.01 ? 1 : 2);
    return headings;
}

/// The text of a page as poppler lays it out for reading, without the form feed it ends with;
/// empty for a page that cannot be read.
QString pageText(poppler::document& pdf, int index)
{
    std::unique_ptr<poppler::page> page(pdf.create_page(index));
    if (!page)
        return {};
    QString text = fromUstring(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
    if (text.endsWith(QChar(u'\f')))
        text.chop(1);
    return text;
}

/// The text of every page, read by a few threads at once, each with a document of its own
/// (poppler's documents are not shared between threads): the text layout of a page is most of
/// an import's time, and pages are independent. Each thread takes the next page not yet taken,
/// and stops once the parse is interrupted or the text read passes the limit (the caller then
/// ends with that error, in page order, as a parse page by page would).
std::vector<QString> pageTexts(const QString& path, poppler::document& first, int pages, const ParseLimits& limits)
{
    std::vector<QString> texts(size_t(std::max(pages, 0)));
    const int threads = std::clamp(std::min(usableCores(), pages / 8), 1, 8);
    std::atomic<int> next{0};
    std::atomic<qint64> taken{0};
    // A page is taken only after the checks, so the pages read are always the first ones.
    auto work = [&](poppler::document& pdf) {
        while (!limits.interrupted() && taken.load() <= limits.maxTextLength) {
            const int index = next++;
            if (index >= pages)
                return;
            texts[size_t(index)] = pageText(pdf, index);
            taken += texts[size_t(index)].size();
        }
    };
    std::vector<std::unique_ptr<poppler::document>> documents;
    std::vector<std::jthread> helpers; // declared after the documents they read: joined first
    for (int t = 1; t < threads; ++t) {
        std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
        if (!pdf || pdf->is_locked())
            break; // the pages are read by the threads there are
        documents.push_back(std::move(pdf));
        try {
            helpers.emplace_back([&work, &pdf = *documents.back()] { work(pdf); });
        } catch (const std::system_error&) {
            break; // no thread to be had: the others read its pages
        }
    }
    work(first);
    helpers.clear(); // joins them
    return texts;
}

} // namespace

std::expected<ParsedDocument, DocumentError> PDFParser::parse(const QString& path, ParseLimits& limits) const
{
    if (auto problem = checkFile(path, limits, false))
        return std::unexpected(*problem);
    quietPoppler();
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!pdf || pdf->is_locked())
        return std::unexpected(DocumentError::parseError(QStringLiteral("Cannot open PDF")));
    const std::vector<std::string> keys = pdf->info_keys();
    auto has = [&](const char* key) { return std::find(keys.begin(), keys.end(), std::string(key)) != keys.end(); };
    const std::optional<QString> title = has("Title") ? std::optional<QString>(fromUstring(pdf->info_key("Title"))) : std::nullopt;
    const std::optional<QString> author = has("Author") ? std::optional<QString>(fromUstring(pdf->info_key("Author"))) : std::nullopt;

    QString fullText;
    QList<DocumentSection> sections;
    const int pages = pdf->pages();
    std::vector<QString> texts = pageTexts(path, *pdf, pages, limits);
    bool firstText = true;
    for (int index = 0; index < pages; ++index) {
        if (auto stopped = limits.interrupted())
            return std::unexpected(*stopped);
        const QString text = std::exchange(texts[size_t(index)], QString());
        if (text.isEmpty())
            continue;
        if (auto tooLong = limits.takeText(text.size()))
            return std::unexpected(*tooLong);
        fullText += text;
        QHash<QString, int> headings;
        if (firstText) {
            // The first page with text usually opens with the document's title: in a larger
            // size, or as the title its information names. It is a section of its own, not the
            // start of the first paragraph.
            if (std::unique_ptr<poppler::page> page(pdf->create_page(index)); page)
                headings = largeLines(*page);
            if (title && !title->trimmed().isEmpty())
                headings.insert(title->simplified(), 1);
            firstText = false;
        }
        const QList<DocumentSection> pageSections = extractSections(text, headings);
        const QString trimmed = text.trimmed();
        if (pageSections.isEmpty() && !trimmed.isEmpty())
            sections.append(section(QStringLiteral("Page %1").arg(index + 1), trimmed, 0, SectionType::paragraph));
        else
            sections.append(pageSections);
    }
    if (sections.isEmpty())
        sections.append(section(std::nullopt, fullText, 0, SectionType::paragraph));

    std::optional<QDateTime> created;
    if (has("CreationDate")) {
        const time_t t = pdf->info_date_t("CreationDate");
        if (t > 0)
            created = QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC);
    }
    ParsedDocument document = assemble(path, title.value_or(fileStem(path)), DocumentSourceType::pdf, sections, fullText);
    document.author = author;
    if (created) {
        document.createdAt = *created;
        document.metadata.creationDate = *created;
    }
    document.metadata.pageCount = pages;
    return document;
}
