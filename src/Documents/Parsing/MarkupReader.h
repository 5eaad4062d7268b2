#pragma once
// Web pages and book chapters (HTML and XHTML) read by libxml2's HTML parser in streaming
// mode: no tree is built, nothing is fetched, nesting of any depth is read, and the text comes
// out in one pass in time linear in the page. The page is decoded first by its byte-order mark,
// XML declaration or meta charset (UTF-8 when it names none, Windows-1252 when it is not valid
// UTF-8), so UTF-16 pages read as well as UTF-8 ones.

#include "Documents/Parsing/ParseLimits.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

struct MarkupText {
    /// A run of text between block boundaries (a paragraph, a heading, a list item, a cell...).
    struct Block {
        QString text;       ///< white space collapsed, trimmed
        qint64 start = 0;   ///< where it starts, in UTF-16 units of the markup: a block element's start tag
        int heading = 0;    ///< 1 to 6 inside h1 to h6, else 0
        bool paragraph = false; ///< inside a p element
    };
    /// The first title element's text, trimmed; none without one.
    std::optional<QString> title;
    /// The page as a reader shows it: the head, scripts, styles and a book's page-break markers
    /// (epub:type="pagebreak", role="doc-pagebreak": the printed page numbers) left out, block elements end
    /// lines, br is a line break, runs of white space are one space.
    QString text;
    /// Every text outside script and style elements (the head's title included), separated by
    /// single spaces.
    QString allText;
    QList<Block> blocks;
};

namespace MarkupReader {
/// Reads the page; an error only when the limits stop it or libxml2 cannot start.
std::expected<MarkupText, DocumentError> read(const QByteArray& bytes, ParseLimits& limits);
/// The page's characters, decoded as described above.
QString decode(const QByteArray& bytes);
/// End tags that close nothing ("</div>" with no div open) removed: HTML parsers look for their
/// element through every open one, so many of them deep inside a page would take time
/// quadratic in its size. A linear pass that counts the start tags seen per name.
QByteArray withoutStrayEndTags(const QByteArray& utf8);
}
