#pragma once
// The document library's values: a parsed document, its sections, statistics and tags, the
// user's reading preferences and the errors of import and storage, with their stored JSON form.
// Decoding is strict: every required member must be there with the right kind, enumerations
// must name a case, dates are whole-second UTC ISO 8601 text; nothing is repaired or defaulted.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <expected>
#include <optional>

enum class SectionType { title, chapter, heading, paragraph, list, quote, code, footnote, reference, bibliography, tableOfContents, unknown };
enum class TagType { chapter, section, heading, person, organization, location, date, keyword, topic, references, bibliography, appendix, glossary, index, custom };
enum class DocumentSourceType { txt, rtf, markdown, html, pdf, docx, epub };

namespace DocumentEnums {
QList<SectionType> allSectionTypes();
QList<TagType> allTagTypes();
QList<DocumentSourceType> allSourceTypes();
QString rawValue(SectionType type);
QString rawValue(TagType type);
QString rawValue(DocumentSourceType type);
std::optional<SectionType> sectionType(const QString& raw);
std::optional<TagType> tagType(const QString& raw);
std::optional<DocumentSourceType> sourceType(const QString& raw);
QString displayName(SectionType type);
QString displayName(TagType type);
/// The symbol name of a section type ("book.pages", ...), for the icon table of the screens.
QString icon(SectionType type);
}

struct DocumentTag {
    QUuid id = QUuid::createUuid();
    QString name;
    TagType type = TagType::custom;
    std::optional<double> confidence;
    bool isUserDefined = false;
    /// Tags are one tag when their ids are.
    bool operator==(const DocumentTag& other) const { return id == other.id; }
};
size_t qHash(const DocumentTag& tag, size_t seed = 0);

struct DocumentSection {
    QUuid id = QUuid::createUuid();
    std::optional<QString> title;
    QString content;
    qint64 level = 0;
    SectionType type = SectionType::paragraph;
    std::optional<qint64> startIndex;
    std::optional<qint64> endIndex;
    QList<DocumentTag> tags;
    bool shouldSkipTTS = false;
    std::optional<QString> voiceOverride;
};

struct DocumentMetadata {
    std::optional<qint64> pageCount;
    qint64 wordCount = 0;
    qint64 characterCount = 0;
    std::optional<QString> language;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> modificationDate;
    QMap<QString, QString> customFields;
};

struct ParsedDocument {
    QUuid id = QUuid::createUuid();
    QString title;
    std::optional<QString> author;
    QDateTime createdAt;
    QDateTime importedAt;
    DocumentSourceType sourceType = DocumentSourceType::txt;
    std::optional<QString> sourcePath;
    QList<DocumentSection> sections;
    DocumentMetadata metadata;
    QList<DocumentTag> tags;

    /// Seconds at 150 words a minute over the sections that are read aloud.
    double estimatedReadingTime() const;
    /// "< 1 min", "12 min", "1h 5m".
    QString formattedReadingTime() const;
};

struct DocumentReadingSettings {
    bool skipReferences = true;
    bool skipBibliography = true;
    bool skipTableOfContents = true;
    bool skipIndex = true;
    bool skipFootnotes = false;
    bool skipCode = true;
    std::optional<QString> defaultVoice;
    std::optional<QString> headingVoice;
    std::optional<QString> quoteVoice;
    double pauseBetweenSections = 0.5;
    double pauseAfterHeadings = 1.0;
    float speechRate = 1.0f;
    /// The ranges of the reading settings sheet and its speed menu; decoding clamps into them.
    static constexpr double kMaxPauseBetweenSections = 2.0;
    static constexpr double kMaxPauseAfterHeadings = 3.0;
    static constexpr double kMinSpeechRate = 0.5;
    static constexpr double kMaxSpeechRate = 2.0;
    bool operator==(const DocumentReadingSettings&) const = default;
};

/// The errors of import and storage.
class DocumentError {
public:
    enum class Kind { parseError, storageError, unsupportedFormat, fileNotFound, accessDenied, invalidDocument, cancelled };
    static DocumentError parseError(const QString& message) { return {Kind::parseError, message}; }
    static DocumentError storageError(const QString& message) { return {Kind::storageError, message}; }
    static DocumentError unsupportedFormat() { return {Kind::unsupportedFormat, {}}; }
    static DocumentError fileNotFound() { return {Kind::fileNotFound, {}}; }
    static DocumentError accessDenied() { return {Kind::accessDenied, {}}; }
    static DocumentError invalidDocument() { return {Kind::invalidDocument, {}}; }
    /// The user stopped the import.
    static DocumentError cancelled() { return {Kind::cancelled, {}}; }
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    /// The text shown to the user.
    QString errorDescription() const;
    bool operator==(const DocumentError&) const = default;

private:
    DocumentError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind;
    QString m_message;
};

namespace DocumentText {
/// Runs of characters that are neither white space nor line breaks.
qint64 wordCount(const QString& text);
/// User-perceived characters.
qint64 characterCount(const QString& text);
}

/// The stored JSON form. Decoders give an error text naming the first member at fault.
namespace DocumentCodec {
QString uuidText(const QUuid& id);
QString dateText(const QDateTime& date);
std::optional<QDateTime> parseDate(const QString& text);

QJsonObject encode(const DocumentTag& tag);
QJsonObject encode(const DocumentSection& section);
QJsonObject encode(const DocumentMetadata& metadata);
QJsonObject encode(const ParsedDocument& document);
QJsonObject encode(const DocumentReadingSettings& settings);

std::expected<DocumentTag, QString> decodeTag(const QJsonValue& value);
std::expected<DocumentSection, QString> decodeSection(const QJsonValue& value);
std::expected<DocumentMetadata, QString> decodeMetadata(const QJsonValue& value);
std::expected<ParsedDocument, QString> decodeDocument(const QJsonValue& value);
std::expected<DocumentReadingSettings, QString> decodeSettings(const QJsonValue& value);

/// Pretty, sorted-key JSON bytes of a record; the parsed record of bytes.
QByteArray documentBytes(const ParsedDocument& document);
std::expected<ParsedDocument, QString> documentFromBytes(const QByteArray& bytes);
QByteArray settingsBytes(const DocumentReadingSettings& settings);
std::expected<DocumentReadingSettings, QString> settingsFromBytes(const QByteArray& bytes);
}
