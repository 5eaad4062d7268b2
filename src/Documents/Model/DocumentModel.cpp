#include "Documents/Model/DocumentModel.h"

#include "Platform/PrettyJson.h"
#include "Platform/TextUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

struct SectionRow {
    SectionType type;
    const char* raw;
    const char* display;
    const char* icon;
};
constexpr SectionRow kSectionRows[] = {
    {SectionType::title, "title", "Title", "textformat.size.larger"},
    {SectionType::chapter, "chapter", "Chapter", "book.pages"},
    {SectionType::heading, "heading", "Heading", "text.alignleft"},
    {SectionType::paragraph, "paragraph", "Paragraph", "text.justify"},
    {SectionType::list, "list", "List", "list.bullet"},
    {SectionType::quote, "quote", "Quote", "quote.opening"},
    {SectionType::code, "code", "Code", "chevron.left.forwardslash.chevron.right"},
    {SectionType::footnote, "footnote", "Footnote", "note.text"},
    {SectionType::reference, "reference", "Reference", "link"},
    {SectionType::bibliography, "bibliography", "Bibliography", "books.vertical"},
    {SectionType::tableOfContents, "tableOfContents", "Table of Contents", "list.number"},
    {SectionType::unknown, "unknown", "Unknown", "doc.text"},
};
struct TagRow {
    TagType type;
    const char* raw;
    const char* display;
};
constexpr TagRow kTagRows[] = {
    {TagType::chapter, "chapter", "Chapter"}, {TagType::section, "section", "Section"},
    {TagType::heading, "heading", "Heading"}, {TagType::person, "person", "Person"},
    {TagType::organization, "organization", "Organization"}, {TagType::location, "location", "Location"},
    {TagType::date, "date", "Date"}, {TagType::keyword, "keyword", "Keyword"}, {TagType::topic, "topic", "Topic"},
    {TagType::references, "references", "References"}, {TagType::bibliography, "bibliography", "Bibliography"},
    {TagType::appendix, "appendix", "Appendix"}, {TagType::glossary, "glossary", "Glossary"},
    {TagType::index, "index", "Index"}, {TagType::custom, "custom", "Custom"},
};
struct SourceRow {
    DocumentSourceType type;
    const char* raw;
};
constexpr SourceRow kSourceRows[] = {
    {DocumentSourceType::txt, "txt"}, {DocumentSourceType::rtf, "rtf"}, {DocumentSourceType::markdown, "md"},
    {DocumentSourceType::html, "html"}, {DocumentSourceType::pdf, "pdf"}, {DocumentSourceType::docx, "docx"},
    {DocumentSourceType::epub, "epub"},
};

// Strict member readers: a missing member or one of another kind is an error.
using Fail = std::unexpected<QString>;

std::expected<QJsonObject, QString> object(const QJsonValue& value, const char* what)
{
    if (!value.isObject())
        return Fail(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
    return value.toObject();
}

std::expected<QJsonValue, QString> required(const QJsonObject& o, const char* key)
{
    const auto it = o.constFind(QLatin1String(key));
    if (it == o.constEnd() || it->isNull() || it->isUndefined())
        return Fail(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
    return *it;
}

std::expected<QString, QString> text(const QJsonObject& o, const char* key)
{
    auto v = required(o, key);
    if (!v)
        return Fail(v.error());
    if (!v->isString())
        return Fail(QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    return v->toString();
}

std::expected<std::optional<QString>, QString> optionalText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::optional<QString>();
    if (!v.isString())
        return Fail(QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    return std::optional<QString>(v.toString());
}

std::expected<double, QString> number(const QJsonObject& o, const char* key)
{
    auto v = required(o, key);
    if (!v)
        return Fail(v.error());
    if (!v->isDouble())
        return Fail(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(key)));
    return v->toDouble();
}

std::expected<qint64, QString> wholeNumber(const QJsonValue& v, const char* key)
{
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::trunc(d) || std::fabs(d) > 9.2e18)
        return Fail(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
    return qint64(d);
}

std::expected<qint64, QString> integer(const QJsonObject& o, const char* key)
{
    auto v = required(o, key);
    if (!v)
        return Fail(v.error());
    return wholeNumber(*v, key);
}

std::expected<std::optional<qint64>, QString> optionalInteger(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::optional<qint64>();
    auto n = wholeNumber(v, key);
    if (!n)
        return Fail(n.error());
    return std::optional<qint64>(*n);
}

std::expected<bool, QString> boolean(const QJsonObject& o, const char* key)
{
    auto v = required(o, key);
    if (!v)
        return Fail(v.error());
    if (!v->isBool())
        return Fail(QStringLiteral("\"%1\" is not a boolean").arg(QLatin1String(key)));
    return v->toBool();
}

std::expected<QDateTime, QString> dateValue(const QJsonValue& v, const char* key)
{
    if (!v.isString())
        return Fail(QStringLiteral("\"%1\" is not a date").arg(QLatin1String(key)));
    auto d = DocumentCodec::parseDate(v.toString());
    if (!d)
        return Fail(QStringLiteral("\"%1\" is not an ISO 8601 date").arg(QLatin1String(key)));
    return *d;
}

std::expected<QDateTime, QString> date(const QJsonObject& o, const char* key)
{
    auto v = required(o, key);
    if (!v)
        return Fail(v.error());
    return dateValue(*v, key);
}

std::expected<std::optional<QDateTime>, QString> optionalDate(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::optional<QDateTime>();
    auto d = dateValue(v, key);
    if (!d)
        return Fail(d.error());
    return std::optional<QDateTime>(*d);
}

std::expected<QUuid, QString> uuid(const QJsonObject& o, const char* key)
{
    auto t = text(o, key);
    if (!t)
        return Fail(t.error());
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QUuid id(*t);
    if (!form.match(*t).hasMatch() || (id.isNull() && *t != QStringLiteral("00000000-0000-0000-0000-000000000000")))
        return Fail(QStringLiteral("\"%1\" is not a UUID").arg(QLatin1String(key)));
    return id;
}

std::expected<QJsonArray, QString> array(const QJsonObject& o, const char* key)
{
    auto v = required(o, key);
    if (!v)
        return Fail(v.error());
    if (!v->isArray())
        return Fail(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    return v->toArray();
}

std::expected<QList<DocumentTag>, QString> tags(const QJsonObject& o)
{
    auto list = array(o, "tags");
    if (!list)
        return Fail(list.error());
    QList<DocumentTag> out;
    for (const QJsonValue& v : *list) {
        auto tag = DocumentCodec::decodeTag(v);
        if (!tag)
            return Fail(tag.error());
        out.append(*tag);
    }
    return out;
}

QJsonArray encodeTags(const QList<DocumentTag>& tags)
{
    QJsonArray out;
    for (const DocumentTag& tag : tags)
        out.append(DocumentCodec::encode(tag));
    return out;
}

template <typename T>
void put(QJsonObject& o, const char* key, const std::optional<T>& value)
{
    if (value)
        o.insert(QLatin1String(key), *value);
}

#define TRY(var, expr)              \
    auto var = (expr);              \
    if (!var)                       \
        return Fail(var.error());

std::expected<QJsonValue, QString> parseBytes(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Fail(error.errorString());
    if (!doc.isObject())
        return Fail(QStringLiteral("not a JSON object"));
    return QJsonValue(doc.object());
}

} // namespace

QList<SectionType> DocumentEnums::allSectionTypes()
{
    QList<SectionType> out;
    for (const auto& row : kSectionRows)
        out.append(row.type);
    return out;
}
QList<TagType> DocumentEnums::allTagTypes()
{
    QList<TagType> out;
    for (const auto& row : kTagRows)
        out.append(row.type);
    return out;
}
QList<DocumentSourceType> DocumentEnums::allSourceTypes()
{
    QList<DocumentSourceType> out;
    for (const auto& row : kSourceRows)
        out.append(row.type);
    return out;
}
QString DocumentEnums::rawValue(SectionType type) { return QLatin1String(kSectionRows[int(type)].raw); }
QString DocumentEnums::rawValue(TagType type) { return QLatin1String(kTagRows[int(type)].raw); }
QString DocumentEnums::rawValue(DocumentSourceType type) { return QLatin1String(kSourceRows[int(type)].raw); }
QString DocumentEnums::displayName(SectionType type) { return QLatin1String(kSectionRows[int(type)].display); }
QString DocumentEnums::displayName(TagType type) { return QLatin1String(kTagRows[int(type)].display); }
QString DocumentEnums::icon(SectionType type) { return QLatin1String(kSectionRows[int(type)].icon); }
std::optional<SectionType> DocumentEnums::sectionType(const QString& raw)
{
    for (const auto& row : kSectionRows)
        if (raw == QLatin1String(row.raw))
            return row.type;
    return std::nullopt;
}
std::optional<TagType> DocumentEnums::tagType(const QString& raw)
{
    for (const auto& row : kTagRows)
        if (raw == QLatin1String(row.raw))
            return row.type;
    return std::nullopt;
}
std::optional<DocumentSourceType> DocumentEnums::sourceType(const QString& raw)
{
    for (const auto& row : kSourceRows)
        if (raw == QLatin1String(row.raw))
            return row.type;
    return std::nullopt;
}

size_t qHash(const DocumentTag& tag, size_t seed) { return qHash(tag.id, seed); }

double ParsedDocument::estimatedReadingTime() const
{
    double seconds = 0;
    for (const DocumentSection& section : sections)
        if (!section.shouldSkipTTS)
            seconds += double(DocumentText::wordCount(section.content)) / 150.0 * 60.0;
    return seconds;
}

QString ParsedDocument::formattedReadingTime() const
{
    const qint64 s = qint64(estimatedReadingTime());
    if (s >= 3600)
        return QStringLiteral("%1h %2m").arg(s / 3600).arg((s % 3600) / 60);
    if (s < 60)
        return QStringLiteral("< 1 min");
    return QStringLiteral("%1 min").arg(s / 60);
}

QString DocumentError::errorDescription() const
{
    switch (m_kind) {
    case Kind::parseError: return QStringLiteral("Failed to parse document: ") + m_message;
    case Kind::storageError: return QStringLiteral("Storage error: ") + m_message;
    case Kind::unsupportedFormat: return QStringLiteral("This file format is not supported");
    case Kind::fileNotFound: return QStringLiteral("File not found");
    case Kind::accessDenied: return QStringLiteral("Access to file denied");
    case Kind::invalidDocument: return QStringLiteral("Invalid or corrupted document");
    case Kind::cancelled: return QStringLiteral("The import was cancelled");
    }
    return {};
}

qint64 DocumentText::wordCount(const QString& text)
{
    qint64 words = 0;
    bool inWord = false;
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        const bool space = QChar::isSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (space)
            inWord = false;
        else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

qint64 DocumentText::characterCount(const QString& text) { return TextUnits::graphemeCount(text); }

QString DocumentCodec::uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString DocumentCodec::dateText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> DocumentCodec::parseDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime d = QDateTime::fromString(text, Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d.toUTC();
}

QJsonObject DocumentCodec::encode(const DocumentTag& tag)
{
    QJsonObject o{{"id", uuidText(tag.id)}, {"name", tag.name}, {"type", DocumentEnums::rawValue(tag.type)}, {"isUserDefined", tag.isUserDefined}};
    put(o, "confidence", tag.confidence);
    return o;
}

QJsonObject DocumentCodec::encode(const DocumentSection& s)
{
    QJsonObject o{{"id", uuidText(s.id)}, {"content", s.content}, {"level", double(s.level)}, {"type", DocumentEnums::rawValue(s.type)},
                  {"tags", encodeTags(s.tags)}, {"shouldSkipTTS", s.shouldSkipTTS}};
    put(o, "title", s.title);
    if (s.startIndex)
        o.insert("startIndex", double(*s.startIndex));
    if (s.endIndex)
        o.insert("endIndex", double(*s.endIndex));
    put(o, "voiceOverride", s.voiceOverride);
    return o;
}

QJsonObject DocumentCodec::encode(const DocumentMetadata& m)
{
    QJsonObject fields;
    for (auto it = m.customFields.cbegin(); it != m.customFields.cend(); ++it)
        fields.insert(it.key(), it.value());
    QJsonObject o{{"wordCount", double(m.wordCount)}, {"characterCount", double(m.characterCount)}, {"customFields", fields}};
    if (m.pageCount)
        o.insert("pageCount", double(*m.pageCount));
    put(o, "language", m.language);
    if (m.creationDate)
        o.insert("creationDate", dateText(*m.creationDate));
    if (m.modificationDate)
        o.insert("modificationDate", dateText(*m.modificationDate));
    return o;
}

QJsonObject DocumentCodec::encode(const ParsedDocument& d)
{
    QJsonArray sections;
    for (const DocumentSection& s : d.sections)
        sections.append(encode(s));
    QJsonObject o{{"id", uuidText(d.id)}, {"title", d.title}, {"createdAt", dateText(d.createdAt)}, {"importedAt", dateText(d.importedAt)},
                  {"sourceType", DocumentEnums::rawValue(d.sourceType)}, {"sections", sections}, {"metadata", encode(d.metadata)},
                  {"tags", encodeTags(d.tags)}};
    put(o, "author", d.author);
    put(o, "sourcePath", d.sourcePath);
    return o;
}

QJsonObject DocumentCodec::encode(const DocumentReadingSettings& s)
{
    QJsonObject o{{"skipReferences", s.skipReferences}, {"skipBibliography", s.skipBibliography}, {"skipTableOfContents", s.skipTableOfContents},
                  {"skipIndex", s.skipIndex}, {"skipFootnotes", s.skipFootnotes}, {"skipCode", s.skipCode},
                  {"pauseBetweenSections", s.pauseBetweenSections}, {"pauseAfterHeadings", s.pauseAfterHeadings},
                  {"speechRate", double(s.speechRate)}};
    put(o, "defaultVoice", s.defaultVoice);
    put(o, "headingVoice", s.headingVoice);
    put(o, "quoteVoice", s.quoteVoice);
    return o;
}

std::expected<DocumentTag, QString> DocumentCodec::decodeTag(const QJsonValue& value)
{
    TRY(o, object(value, "tag"));
    TRY(id, uuid(*o, "id"));
    TRY(name, text(*o, "name"));
    TRY(typeText, text(*o, "type"));
    const auto type = DocumentEnums::tagType(*typeText);
    if (!type)
        return Fail(QStringLiteral("unknown tag type"));
    std::optional<double> confidence;
    const QJsonValue c = o->value("confidence");
    if (!c.isUndefined() && !c.isNull()) {
        if (!c.isDouble())
            return Fail(QStringLiteral("\"confidence\" is not a number"));
        confidence = c.toDouble();
    }
    TRY(user, boolean(*o, "isUserDefined"));
    DocumentTag tag;
    tag.id = *id;
    tag.name = *name;
    tag.type = *type;
    tag.confidence = confidence;
    tag.isUserDefined = *user;
    return tag;
}

std::expected<DocumentSection, QString> DocumentCodec::decodeSection(const QJsonValue& value)
{
    TRY(o, object(value, "section"));
    DocumentSection s;
    TRY(id, uuid(*o, "id"));
    TRY(title, optionalText(*o, "title"));
    TRY(content, text(*o, "content"));
    TRY(level, integer(*o, "level"));
    TRY(typeText, text(*o, "type"));
    const auto type = DocumentEnums::sectionType(*typeText);
    if (!type)
        return Fail(QStringLiteral("unknown section type"));
    TRY(start, optionalInteger(*o, "startIndex"));
    TRY(end, optionalInteger(*o, "endIndex"));
    TRY(sectionTags, tags(*o));
    TRY(skip, boolean(*o, "shouldSkipTTS"));
    TRY(voice, optionalText(*o, "voiceOverride"));
    s.id = *id;
    s.title = *title;
    s.content = *content;
    s.level = *level;
    s.type = *type;
    s.startIndex = *start;
    s.endIndex = *end;
    s.tags = *sectionTags;
    s.shouldSkipTTS = *skip;
    s.voiceOverride = *voice;
    return s;
}

std::expected<DocumentMetadata, QString> DocumentCodec::decodeMetadata(const QJsonValue& value)
{
    TRY(o, object(value, "metadata"));
    DocumentMetadata m;
    TRY(pages, optionalInteger(*o, "pageCount"));
    TRY(words, integer(*o, "wordCount"));
    TRY(characters, integer(*o, "characterCount"));
    TRY(language, optionalText(*o, "language"));
    TRY(created, optionalDate(*o, "creationDate"));
    TRY(modified, optionalDate(*o, "modificationDate"));
    TRY(fieldsValue, required(*o, "customFields"));
    if (!fieldsValue->isObject())
        return Fail(QStringLiteral("\"customFields\" is not an object"));
    const QJsonObject fields = fieldsValue->toObject();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        if (!it->isString())
            return Fail(QStringLiteral("a custom field is not text"));
        m.customFields.insert(it.key(), it->toString());
    }
    m.pageCount = *pages;
    m.wordCount = *words;
    m.characterCount = *characters;
    m.language = *language;
    m.creationDate = *created;
    m.modificationDate = *modified;
    return m;
}

std::expected<ParsedDocument, QString> DocumentCodec::decodeDocument(const QJsonValue& value)
{
    TRY(o, object(value, "document"));
    ParsedDocument d;
    TRY(id, uuid(*o, "id"));
    TRY(title, text(*o, "title"));
    TRY(author, optionalText(*o, "author"));
    TRY(created, date(*o, "createdAt"));
    TRY(imported, date(*o, "importedAt"));
    TRY(sourceText, text(*o, "sourceType"));
    const auto source = DocumentEnums::sourceType(*sourceText);
    if (!source)
        return Fail(QStringLiteral("unknown source type"));
    TRY(path, optionalText(*o, "sourcePath"));
    TRY(sectionList, array(*o, "sections"));
    for (const QJsonValue& v : *sectionList) {
        TRY(section, decodeSection(v));
        d.sections.append(*section);
    }
    TRY(metaValue, required(*o, "metadata"));
    TRY(meta, decodeMetadata(*metaValue));
    TRY(documentTags, tags(*o));
    d.id = *id;
    d.title = *title;
    d.author = *author;
    d.createdAt = *created;
    d.importedAt = *imported;
    d.sourceType = *source;
    d.sourcePath = *path;
    d.metadata = *meta;
    d.tags = *documentTags;
    return d;
}

std::expected<DocumentReadingSettings, QString> DocumentCodec::decodeSettings(const QJsonValue& value)
{
    TRY(o, object(value, "reading settings"));
    DocumentReadingSettings s;
    TRY(references, boolean(*o, "skipReferences"));
    TRY(bibliography, boolean(*o, "skipBibliography"));
    TRY(contents, boolean(*o, "skipTableOfContents"));
    TRY(index, boolean(*o, "skipIndex"));
    TRY(footnotes, boolean(*o, "skipFootnotes"));
    TRY(code, boolean(*o, "skipCode"));
    TRY(defaultVoice, optionalText(*o, "defaultVoice"));
    TRY(headingVoice, optionalText(*o, "headingVoice"));
    TRY(quoteVoice, optionalText(*o, "quoteVoice"));
    TRY(between, number(*o, "pauseBetweenSections"));
    TRY(after, number(*o, "pauseAfterHeadings"));
    TRY(rate, number(*o, "speechRate"));
    s.skipReferences = *references;
    s.skipBibliography = *bibliography;
    s.skipTableOfContents = *contents;
    s.skipIndex = *index;
    s.skipFootnotes = *footnotes;
    s.skipCode = *code;
    s.defaultVoice = *defaultVoice;
    s.headingVoice = *headingVoice;
    s.quoteVoice = *quoteVoice;
    // Values outside what the reading settings sheet can set (1e308 would become an infinite
    // float, written back as null) are brought into its ranges.
    s.pauseBetweenSections = std::clamp(*between, 0.0, DocumentReadingSettings::kMaxPauseBetweenSections);
    s.pauseAfterHeadings = std::clamp(*after, 0.0, DocumentReadingSettings::kMaxPauseAfterHeadings);
    s.speechRate = float(std::clamp(*rate, DocumentReadingSettings::kMinSpeechRate, DocumentReadingSettings::kMaxSpeechRate));
    return s;
}

QByteArray DocumentCodec::documentBytes(const ParsedDocument& document) { return PrettyJson::encode(encode(document)); }
QByteArray DocumentCodec::settingsBytes(const DocumentReadingSettings& settings) { return PrettyJson::encode(encode(settings)); }

std::expected<ParsedDocument, QString> DocumentCodec::documentFromBytes(const QByteArray& bytes)
{
    TRY(value, parseBytes(bytes));
    return decodeDocument(*value);
}

std::expected<DocumentReadingSettings, QString> DocumentCodec::settingsFromBytes(const QByteArray& bytes)
{
    TRY(value, parseBytes(bytes));
    return decodeSettings(*value);
}
