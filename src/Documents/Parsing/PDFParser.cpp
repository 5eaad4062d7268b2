#include "Documents/Parsing/DocumentParsers.h"

#include <QFileInfo>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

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
        if (line.isEmpty()) {
            flush();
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

std::expected<ParsedDocument, DocumentError> PDFParser::parse(const QString& path) const
{
    if (!QFileInfo(path).isFile())
        return std::unexpected(DocumentError::fileNotFound());
    quietPoppler();
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!pdf || pdf->is_locked())
        return std::unexpected(DocumentError::parseError(QStringLiteral("Cannot open PDF")));
    QString fullText;
    QList<DocumentSection> sections;
    const int pages = pdf->pages();
    for (int index = 0; index < pages; ++index) {
        std::unique_ptr<poppler::page> page(pdf->create_page(index));
        if (!page)
            continue;
        QString text = fromUstring(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
        // poppler ends every page's text with a form feed; it is no part of the page.
        if (text.endsWith(QChar(u'\f')))
            text.chop(1);
        if (text.isEmpty())
            continue;
        fullText += text;
        const QList<DocumentSection> pageSections = extractSections(text);
        const QString trimmed = text.trimmed();
        if (pageSections.isEmpty() && !trimmed.isEmpty())
            sections.append(section(QStringLiteral("Page %1").arg(index + 1), trimmed, 0, SectionType::paragraph));
        else
            sections.append(pageSections);
    }
    if (sections.isEmpty())
        sections.append(section(std::nullopt, fullText, 0, SectionType::paragraph));

    const std::vector<std::string> keys = pdf->info_keys();
    auto has = [&](const char* key) { return std::find(keys.begin(), keys.end(), std::string(key)) != keys.end(); };
    const std::optional<QString> title = has("Title") ? std::optional<QString>(fromUstring(pdf->info_key("Title"))) : std::nullopt;
    const std::optional<QString> author = has("Author") ? std::optional<QString>(fromUstring(pdf->info_key("Author"))) : std::nullopt;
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
