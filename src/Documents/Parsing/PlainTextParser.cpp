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

std::expected<ParsedDocument, DocumentError> PlainTextParser::parse(const QString& path) const
{
    const auto bytes = readExisting(path);
    if (!bytes)
        return std::unexpected(bytes.error().kind() == DocumentError::Kind::fileNotFound
                                   ? bytes.error()
                                   : DocumentError::parseError(QStringLiteral("Unable to read file encoding")));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(*bytes); // every byte is a Latin-1 character
    return assemble(path, fileStem(path), DocumentSourceType::txt, extractSections(text), text);
}
