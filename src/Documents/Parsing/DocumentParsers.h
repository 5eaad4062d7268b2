#pragma once
// The seven parsers, one per format, and the factory that picks one by extension.

#include "Documents/Parsing/DocumentParser.h"

#include <QStringList>
#include <memory>
#include <vector>

/// Blank-line paragraphs with chapter and heading detection.
class PlainTextParser : public DocumentParser {
public:
    QStringList supportedExtensions() const override { return {QStringLiteral("txt")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path) const override;
    /// The sections of a decoded text.
    static QList<DocumentSection> extractSections(const QString& text);
};

/// ATX headings, quotes, list items, fenced code and paragraphs, inline markup removed.
class MarkdownParser : public DocumentParser {
public:
    QStringList supportedExtensions() const override { return {QStringLiteral("md"), QStringLiteral("markdown")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path) const override;
    static QList<DocumentSection> extractSections(const QString& text);
    static QString stripMarkdownFormatting(const QString& text);
    static std::optional<QString> firstHeadingContent(const QList<DocumentSection>& sections);
};

/// Text of an RTF file with each character's point size.
struct RtfText {
    QString text;
    std::vector<double> pointSizes; ///< one per UTF-16 unit of `text`
};

/// Blank-line blocks classified by the point size of their first character.
class RTFParser : public DocumentParser {
public:
    QStringList supportedExtensions() const override { return {QStringLiteral("rtf")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path) const override;
    /// The plain text and sizes of RTF bytes; none when the bytes are not RTF.
    static std::optional<RtfText> read(const QByteArray& bytes);
    static QList<DocumentSection> extractSections(const RtfText& text);
};

/// Page by page; every line tested for a heading.
class PDFParser : public DocumentParser {
public:
    QStringList supportedExtensions() const override { return {QStringLiteral("pdf")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path) const override;
    static QList<DocumentSection> extractSections(const QString& pageText);
};

/// Text with the size and weight of each character, as the HTML and Word readers give it.
struct StyledText {
    struct Font {
        double pointSize = 12;
        bool bold = false;
    };
    QString text;
    std::vector<std::optional<Font>> fonts; ///< one per UTF-16 unit of `text`
};

/// Headings h1 to h4 and paragraphs from the markup; the page's text otherwise.
class HTMLParser : public DocumentParser {
public:
    QStringList supportedExtensions() const override { return {QStringLiteral("html"), QStringLiteral("htm")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path) const override;
    /// The page's text as a reader shows it (libxml2's parser, no network): blocks end lines.
    static std::optional<QString> flatten(const QByteArray& bytes);
    static QList<DocumentSection> extractSections(const QString& markup, const QString& text);
    static std::optional<QString> extractTitle(const QString& markup);
};

/// Word documents: blank-line blocks classified by size and weight.
class DOCXParser : public DocumentParser {
public:
    QStringList supportedExtensions() const override { return {QStringLiteral("docx")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path) const override;
    /// The text of word/document.xml: each paragraph (w:p) ends with one line feed, w:tab is a
    /// tab, w:br and w:cr a line feed; sizes from the run, its style chain, the paragraph's style
    /// chain and the document defaults, in that order.
    static std::expected<StyledText, QString> read(const QString& path);
    static QList<DocumentSection> extractSections(const StyledText& text);
};

/// EPUB books: container, package, spine, then headings and paragraphs of each chapter.
class EPUBParser : public DocumentParser {
public:
    QStringList supportedExtensions() const override { return {QStringLiteral("epub")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path) const override;
    static QList<DocumentSection> extractSections(const QString& chapter);
    /// The <p> sections of markup: tags removed, six entities decoded, at least 6 characters.
    static QList<DocumentSection> paragraphSections(const QString& markup);
};

namespace DocumentParserFactory {
/// A new parser for the path's lower-case extension, or none.
std::unique_ptr<DocumentParser> parser(const QString& path);
/// The MIME types the file picker offers, with glob patterns for Markdown.
QStringList supportedMimeTypes();
QStringList supportedNameFilters();
}
