#include "Documents/Parsing/DocumentParsers.h"

#include "Documents/Parsing/MarkupReader.h"

#include <algorithm>

using namespace DocumentSectioning;

std::optional<QString> HTMLParser::flatten(const QByteArray& bytes)
{
    ParseLimits limits;
    auto markup = MarkupReader::read(bytes, limits);
    if (!markup)
        return std::nullopt;
    return markup->text;
}

QString HTMLParser::paragraphText(const QString& text)
{
    // Six entities once more, as the page's own text is read: "&amp;lt;" in the markup reads as "<".
    QString out = text;
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    return out;
}

QList<DocumentSection> HTMLParser::bodySections(const MarkupText& markup, int deepestHeading, bool keepEmptyHeadings)
{
    QList<DocumentSection> sections;
    for (const MarkupText::Block& block : markup.blocks) {
        if (block.heading >= 1 && block.heading <= deepestHeading) {
            if (block.text.isEmpty() && !keepEmptyHeadings)
                continue;
            sections.append(section(block.text, block.text, block.heading, block.heading == 1 ? SectionType::chapter : SectionType::heading,
                                    block.start));
            continue;
        }
        // Every other block is body text, however short ("Yes.", "No."); page numbers of a book
        // are marked as such and never become blocks (MarkupReader).
        const QString text = block.paragraph ? paragraphText(block.text) : block.text;
        if (!text.trimmed().isEmpty())
            sections.append(section(std::nullopt, text, 0, SectionType::paragraph, block.start));
    }
    return sections;
}

QList<DocumentSection> HTMLParser::extractSections(const MarkupText& markup)
{
    const bool anyHeading = std::any_of(markup.blocks.begin(), markup.blocks.end(),
                                        [](const MarkupText::Block& b) { return b.heading >= 1 && b.heading <= 4; });
    if (anyHeading)
        return bodySections(markup, 4, true);
    QList<DocumentSection> sections;
    for (const QString& piece : splitBlankLines(markup.text)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            sections.append(section(std::nullopt, trimmed, 0, SectionType::paragraph));
    }
    if (sections.isEmpty())
        sections.append(section(std::nullopt, markup.text, 0, SectionType::paragraph));
    return sections;
}

std::expected<ParsedDocument, DocumentError> HTMLParser::parse(const QString& path, ParseLimits& limits) const
{
    const auto bytes = readExisting(path, limits);
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto markup = MarkupReader::read(*bytes, limits);
    if (!markup)
        return std::unexpected(markup.error());
    return assemble(path, markup->title.value_or(fileStem(path)), DocumentSourceType::html, extractSections(*markup), markup->text);
}
