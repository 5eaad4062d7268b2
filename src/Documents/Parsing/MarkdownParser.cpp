#include "Documents/Parsing/DocumentParsers.h"

#include "Platform/IcuRegex.h"

#include <QFileInfo>
#include <QStringDecoder>

using namespace DocumentSectioning;

QString MarkdownParser::stripMarkdownFormatting(const QString& input)
{
    static const IcuRegex star = IcuRegex::must(QStringLiteral(R"((?<!\w)\*([^*]+)\*(?!\w))"));
    static const IcuRegex underscore = IcuRegex::must(QStringLiteral(R"((?<!\w)_([^_]+)_(?!\w))"));
    static const IcuRegex image = IcuRegex::must(QStringLiteral(R"(!\[([^\]]*)\]\([^)]+\))"));
    static const IcuRegex link = IcuRegex::must(QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))"));
    QString text = input;
    text.remove(QStringLiteral("**"));
    text.remove(QStringLiteral("__"));
    text = star.replaceAll(text, QStringLiteral("$1"));
    text = underscore.replaceAll(text, QStringLiteral("$1"));
    text.remove(QLatin1Char('`'));
    text.remove(QStringLiteral("~~"));
    text = image.replaceAll(text, QStringLiteral("$1"));
    text = link.replaceAll(text, QStringLiteral("$1"));
    return text.trimmed();
}

std::optional<QString> MarkdownParser::firstHeadingContent(const QList<DocumentSection>& sections)
{
    for (const DocumentSection& s : sections)
        if (s.type == SectionType::title || s.type == SectionType::chapter || s.type == SectionType::heading)
            return s.content;
    return std::nullopt;
}

QList<DocumentSection> MarkdownParser::extractSections(const QString& text)
{
    static const IcuRegex rule = IcuRegex::must(QStringLiteral(R"(^[-*_]{2,}\s*$)"));
    static const IcuRegex bullet = IcuRegex::must(QStringLiteral(R"(^[-*]\s+.+)"));
    static const IcuRegex numbered = IcuRegex::must(QStringLiteral(R"(^\s*\d+\.\s+.+)"));
    static const IcuRegex bulletMark = IcuRegex::must(QStringLiteral(R"(^[-*]\s+)"));
    static const IcuRegex numberMark = IcuRegex::must(QStringLiteral(R"(^\d+\.\s+)"));
    QList<DocumentSection> sections;
    QString paragraph, code;
    bool inCode = false;
    qint64 offset = 0;
    auto flush = [&] {
        if (paragraph.isEmpty())
            return;
        sections.append(section(std::nullopt, stripMarkdownFormatting(paragraph), 0, SectionType::paragraph, offset));
        paragraph.clear();
    };
    for (const QString& line : splitLines(text)) {
        const QString trimmed = trimHorizontal(line);
        if (line.startsWith(QStringLiteral("```"))) {
            if (inCode) {
                DocumentSection block = section(std::nullopt, code, 0, SectionType::code, offset);
                block.shouldSkipTTS = true;
                sections.append(block);
                code.clear();
            } else {
                flush();
            }
            inCode = !inCode;
        } else if (inCode) {
            if (!code.isEmpty())
                code += QLatin1Char('\n');
            code += line;
        } else if (line.startsWith(QLatin1Char('#'))) {
            flush();
            qsizetype level = 0;
            while (level < line.size() && line[level] == QLatin1Char('#'))
                ++level;
            const QString heading = stripMarkdownFormatting(trimHorizontal(line.mid(level)));
            sections.append(section(heading, heading, level, level == 1 ? SectionType::chapter : SectionType::heading, offset));
        } else if (line.startsWith(QLatin1Char('>'))) {
            flush();
            sections.append(section(std::nullopt, stripMarkdownFormatting(trimHorizontal(line.mid(1))), 0, SectionType::quote, offset));
        } else if (rule.matches(trimmed)) {
            flush();
        } else if (bullet.firstMatch(trimmed) || numbered.firstMatch(line)) {
            flush();
            const QString item = stripMarkdownFormatting(numberMark.replaceFirst(bulletMark.replaceFirst(trimmed, QString()), QString()));
            if (!item.isEmpty())
                sections.append(section(std::nullopt, item, 0, SectionType::list, offset));
        } else if (!trimmed.isEmpty()) {
            if (!paragraph.isEmpty())
                paragraph += QLatin1Char(' ');
            paragraph += trimmed;
        } else {
            flush();
        }
        offset += DocumentText::characterCount(line) + 1;
    }
    flush();
    // An opening fence that is never closed: its lines stay code and are kept.
    if (inCode && !code.isEmpty()) {
        DocumentSection block = section(std::nullopt, code, 0, SectionType::code, offset);
        block.shouldSkipTTS = true;
        sections.append(block);
    }
    return sections;
}

std::expected<ParsedDocument, DocumentError> MarkdownParser::parse(const QString& path) const
{
    const auto bytes = readExisting(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*bytes);
    if (utf8.hasError())
        return std::unexpected(DocumentError::parseError(QStringLiteral("The file is not valid UTF-8 text")));
    const QList<DocumentSection> sections = extractSections(text);
    const QString title = firstHeadingContent(sections).value_or(fileStem(path));
    return assemble(path, title, DocumentSourceType::markdown, sections, text);
}
