#pragma once
// One parser per file format turns a file into a `ParsedDocument`. Parsers keep no state and
// may run on any thread; each reads within `ParseLimits` (cancel, time limit, size caps). The
// shared sectioning rules (chapter patterns, the heading heuristic, merging body paragraphs,
// ordering by start) live here.

#include "Documents/Model/DocumentModel.h"
#include "Documents/Parsing/ParseLimits.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <memory>

class DocumentParser {
public:
    virtual ~DocumentParser() = default;
    /// The lower-case extensions the parser reads.
    virtual QStringList supportedExtensions() const = 0;
    /// True when the file's lower-case extension is one of `supportedExtensions`.
    bool canParse(const QString& path) const;
    /// Reads the file within `limits`; fails with `fileNotFound` when nothing is at the path,
    /// with "The file is empty" for a file of no bytes, and with the limits' errors.
    virtual std::expected<ParsedDocument, DocumentError> parse(const QString& path, ParseLimits& limits) const = 0;
    /// The same within the standard limits.
    std::expected<ParsedDocument, DocumentError> parse(const QString& path) const;
};

namespace DocumentSectioning {
/// A chapter section (level 1) when the paragraph matches one of the chapter patterns.
std::optional<DocumentSection> detectHeading(const QString& paragraph);
/// All capitals and longer than 3, or a numbered start not ending with "."; under 100.
bool isLikelyHeading(const QString& paragraph);
/// Runs of level-0 paragraphs become one paragraph each, joined by blank lines.
QList<DocumentSection> mergeParagraphSections(const QList<DocumentSection>& sections);
/// Stable ascending sort by start index (none counts as 0).
void sortSectionsByStart(QList<DocumentSection>& sections);

/// The text split at every "\n\n", empty pieces kept.
QStringList splitBlankLines(const QString& text);
/// The text split at every line-break character, each one a separator by itself.
QStringList splitLines(const QString& text);
/// Trims spaces and tabs (and other space separators) from both ends.
QString trimHorizontal(const QString& text);
/// A new section with a fresh id and the given fields.
DocumentSection section(std::optional<QString> title, const QString& content, qint64 level, SectionType type,
                        std::optional<qint64> start = std::nullopt, std::optional<qint64> end = std::nullopt);
/// The common shape of a parsed document: fresh id, now as both dates, counts of `text`.
ParsedDocument assemble(const QString& path, const QString& title, DocumentSourceType type, QList<DocumentSection> sections,
                        const QString& text);
/// The file name without its extension.
QString fileStem(const QString& path);
/// The whole file, or an error text.
std::expected<QByteArray, QString> readFile(const QString& path);
/// Checks what is at the path before it is opened: `fileNotFound` when nothing is there, the
/// empty-file error for no bytes, and, when `wholeInMemory`, an error for more bytes than the
/// limits read whole.
std::optional<DocumentError> checkFile(const QString& path, const ParseLimits& limits, bool wholeInMemory);
/// The whole file after `checkFile`: a parse error with the read error's text when it cannot be
/// read.
std::expected<QByteArray, DocumentError> readExisting(const QString& path, const ParseLimits& limits);
/// Text bytes decoded: by their byte-order mark when they have one (UTF-8, UTF-16, UTF-32),
/// else as UTF-8; none when they are not valid in that encoding.
std::optional<QString> decodeText(const QByteArray& bytes);
/// Checks the limits once every `every` calls of the returned function.
class Checkpoint {
public:
    explicit Checkpoint(const ParseLimits& limits, int every = 1024) : m_limits(limits), m_every(every) {}
    std::optional<DocumentError> operator()()
    {
        if (++m_count < m_every)
            return std::nullopt;
        m_count = 0;
        return m_limits.interrupted();
    }

private:
    const ParseLimits& m_limits;
    int m_every;
    int m_count = 0;
};
}
