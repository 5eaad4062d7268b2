#include "Documents/Parsing/DocumentParsers.h"

#include <QFileInfo>
#include <QStringDecoder>

using namespace DocumentSectioning;

QList<DocumentSection> PlainTextParser::extractSections(const QString& text)
{
    QList<DocumentSection> sections;
    qint64 offset = 0;
    for (const QString& piece : splitBlankLines(text)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            const qint64 end = offset + DocumentText::characterCount(trimmed);
            if (auto chapter = detectHeading(trimmed)) {
                chapter->startIndex = offset;
                chapter->endIndex = end;
                sections.append(*chapter);
            } else if (isLikelyHeading(trimmed)) {
                sections.append(section(trimmed, trimmed, 2, SectionType::heading, offset, end));
            } else {
                sections.append(section(std::nullopt, trimmed, 0, SectionType::paragraph, offset, end));
            }
        }
        offset += DocumentText::characterCount(piece) + 2;
    }
    return sections;
}

std::expected<ParsedDocument, DocumentError> PlainTextParser::parse(const QString& path, ParseLimits& limits) const
{
    if (auto problem = checkFile(path, limits, true))
        return std::unexpected(*problem);
    const auto bytes = readFile(path);
    if (!bytes)
        return std::unexpected(DocumentError::parseError(QStringLiteral("Unable to read file encoding")));
    // Every byte is a Latin-1 character, so a file that is not UTF-8 still reads.
    const QString text = decodeText(*bytes).value_or(QString::fromLatin1(*bytes));
    if (auto tooLong = limits.takeText(text.size()))
        return std::unexpected(*tooLong);
    if (auto stopped = limits.interrupted())
        return std::unexpected(*stopped);
    return assemble(path, fileStem(path), DocumentSourceType::txt, extractSections(text), text);
}
