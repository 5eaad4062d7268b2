#pragma once
// The seven parsers, one per format, and the factory that picks one by extension.

#include "Documents/Parsing/DocumentParser.h"
#include "Documents/Parsing/MarkupReader.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

/// Blank-line paragraphs with chapter and heading detection.
class PlainTextParser : public DocumentParser {
public:
    using DocumentParser::parse;
    QStringList supportedExtensions() const override { return {QStringLiteral("txt")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path, ParseLimits& limits) const override;
    /// The sections of a decoded text.
    static QList<DocumentSection> extractSections(const QString& text);
};

/// CommonMark (cmark): headings, quotes, list items, code blocks and paragraphs, inline markup
/// removed.
class MarkdownParser : public DocumentParser {
public:
    using DocumentParser::parse;
    QStringList supportedExtensions() const override { return {QStringLiteral("md"), QStringLiteral("markdown")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path, ParseLimits& limits) const override;
    static QList<DocumentSection> extractSections(const QString& text);
    /// The readable text of a piece of Markdown: emphasis, code marks, links and images
    /// reduced to their text.
    static QString stripMarkdownFormatting(const QString& text);
    static std::optional<QString> firstHeadingContent(const QList<DocumentSection>& sections);
};

/// Text with the size and weight of its characters, as the RTF and Word readers give it, kept
/// as runs of one font each.
struct StyledText {
    struct Font {
        double pointSize = 12;
        bool bold = false;
        /// The paragraph's outline level in a Word document (0 for "Heading 1"), if it has one.
        std::optional<int> outlineLevel;
        bool operator==(const Font&) const = default;
    };
    struct Run {
        qint64 start; ///< UTF-16 position in `text` where the font begins
        Font font;
    };
    QString text;
    std::vector<Run> runs; ///< in order of `start`; each lasts until the next

    /// Appends `piece` in `font`, extending the last run when the font is the same.
    void append(const QString& piece, const Font& font);
    /// The font at a UTF-16 position of `text`; none past its end.
    std::optional<Font> fontAt(qint64 position) const;
};
using RtfText = StyledText;

/// Blank-line blocks classified by the point size of their first character.
class RTFParser : public DocumentParser {
public:
    using DocumentParser::parse;
    QStringList supportedExtensions() const override { return {QStringLiteral("rtf")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path, ParseLimits& limits) const override;
    /// The plain text and sizes of RTF bytes; none when the bytes are not RTF.
    static std::optional<RtfText> read(const QByteArray& bytes);
    static QList<DocumentSection> extractSections(const RtfText& text);
};

/// Page by page; every line tested for a heading; on the first page, lines set larger than the
/// body text (a title) are headings of their own.
class PDFParser : public DocumentParser {
public:
    using DocumentParser::parse;
    QStringList supportedExtensions() const override { return {QStringLiteral("pdf")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path, ParseLimits& limits) const override;
    static QList<DocumentSection> extractSections(const QString& pageText);
    /// The same, with lines known to be headings: their simplified text and their level.
    static QList<DocumentSection> extractSections(const QString& pageText, const QHash<QString, int>& headingLines);
};

/// Headings h1 to h4 and the blocks of text between them; the page's text otherwise.
class HTMLParser : public DocumentParser {
public:
    using DocumentParser::parse;
    QStringList supportedExtensions() const override { return {QStringLiteral("html"), QStringLiteral("htm")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path, ParseLimits& limits) const override;
    /// The page's text as a reader shows it (libxml2's parser, no network): blocks end lines.
    static std::optional<QString> flatten(const QByteArray& bytes);
    static QList<DocumentSection> extractSections(const MarkupText& markup);
    /// Headings h1 to h`deepestHeading` (empty ones only when `keepEmptyHeadings`) and every
    /// other block of at least 6 characters as a paragraph, in page order.
    static QList<DocumentSection> bodySections(const MarkupText& markup, int deepestHeading, bool keepEmptyHeadings);
    /// A paragraph's text with six entities decoded once more ("&amp;lt;" reads as "<").
    static QString paragraphText(const QString& text);
};

/// Word documents: paragraphs classified by their outline level (heading styles), else by
/// size and weight.
class DOCXParser : public DocumentParser {
public:
    using DocumentParser::parse;
    QStringList supportedExtensions() const override { return {QStringLiteral("docx")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path, ParseLimits& limits) const override;
    /// The text of word/document.xml: paragraphs (w:p) with text are separated by a blank line,
    /// w:tab is a tab, w:br and w:cr a line feed; sizes from the run, its style chain, the
    /// paragraph's style chain and the document defaults, in that order; the outline level from
    /// the paragraph or its style chain ("Title" counts as level 0).
    static std::expected<StyledText, QString> read(const QString& path, ParseLimits& limits);
    static std::expected<StyledText, QString> read(const QString& path);
    static QList<DocumentSection> extractSections(const StyledText& text);
};

/// EPUB books: container, package, spine, then headings and paragraphs of each chapter.
class EPUBParser : public DocumentParser {
public:
    using DocumentParser::parse;
    QStringList supportedExtensions() const override { return {QStringLiteral("epub")}; }
    std::expected<ParsedDocument, DocumentError> parse(const QString& path, ParseLimits& limits) const override;
    /// Headings h1 to h3 and the blocks between them; without any, the chapter's whole text.
    static QList<DocumentSection> extractSections(const MarkupText& chapter);
};

namespace DocumentParserFactory {
/// A new parser for the path's lower-case extension, or none.
std::unique_ptr<DocumentParser> parser(const QString& path);
/// The MIME types the file picker offers, with glob patterns for Markdown.
QStringList supportedMimeTypes();
QStringList supportedNameFilters();
}
