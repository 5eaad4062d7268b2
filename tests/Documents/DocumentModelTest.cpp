// The document values: reading time, word rule, the stored JSON form and its strict decoding.

#include "Documents/Model/DocumentModel.h"
#include "Platform/PrettyJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString words(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(QStringLiteral("word"));
    return list.join(QLatin1Char(' '));
}

ParsedDocument documentWith(QList<DocumentSection> sections)
{
    ParsedDocument d;
    d.title = QStringLiteral("T");
    d.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 250), Qt::UTC);
    d.importedAt = QDateTime(QDate(2025, 3, 2), QTime(10, 0), Qt::UTC);
    d.sections = std::move(sections);
    return d;
}

DocumentSection paragraph(const QString& content)
{
    DocumentSection s;
    s.content = content;
    return s;
}

} // namespace

TEST(DocumentModel, ReadingTimeTable)
{
    struct Row {
        int words;
        double seconds;
        const char* text;
    };
    const Row rows[] = {{0, 0, "< 1 min"}, {149, 59.6, "< 1 min"}, {150, 60, "1 min"}, {8999, 3599.6, "59 min"},
                        {9000, 3600, "1h 0m"}, {9150, 3660, "1h 1m"}};
    for (const Row& row : rows) {
        const ParsedDocument d = documentWith({paragraph(words(row.words))});
        EXPECT_NEAR(d.estimatedReadingTime(), row.seconds, 1e-9) << row.words;
        EXPECT_EQ(d.formattedReadingTime(), QString::fromUtf8(row.text)) << row.words;
    }
    DocumentSection skipped = paragraph(words(900));
    skipped.shouldSkipTTS = true;
    DocumentSection titled = paragraph(QString());
    titled.title = words(500);
    const ParsedDocument d = documentWith({skipped, titled});
    EXPECT_EQ(d.estimatedReadingTime(), 0);
    EXPECT_EQ(d.formattedReadingTime(), QStringLiteral("< 1 min"));
}

TEST(DocumentModel, WordRuleCountsRunsBetweenAnyWhiteSpace)
{
    EXPECT_EQ(DocumentText::wordCount(QStringLiteral("one  two\nthree\t\tfour")), 4);
    EXPECT_EQ(DocumentText::wordCount(QStringLiteral(" \n\t\r ")), 0);
    EXPECT_EQ(DocumentText::wordCount(QStringLiteral("a\u0085b\u2028c\u2029d\u00A0e")), 5);
    EXPECT_EQ(DocumentText::characterCount(QStringLiteral("a\r\nb")), 3);
}

TEST(DocumentModel, EnumerationsAndTags)
{
    EXPECT_EQ(DocumentEnums::allSectionTypes().size(), 12);
    EXPECT_EQ(DocumentEnums::allTagTypes().size(), 15);
    EXPECT_EQ(DocumentEnums::rawValue(DocumentSourceType::markdown), QStringLiteral("md"));
    EXPECT_EQ(DocumentEnums::sourceType(QStringLiteral("markdown")), std::nullopt);
    EXPECT_EQ(DocumentEnums::displayName(SectionType::tableOfContents), QStringLiteral("Table of Contents"));
    EXPECT_EQ(DocumentEnums::icon(SectionType::code), QStringLiteral("chevron.left.forwardslash.chevron.right"));
    EXPECT_EQ(DocumentEnums::displayName(TagType::references), QStringLiteral("References"));
    DocumentTag a;
    a.name = QStringLiteral("one");
    DocumentTag b = a;
    b.name = QStringLiteral("two");
    EXPECT_EQ(a, b);
    EXPECT_EQ(QSet<DocumentTag>({a, b}).size(), 1);
    EXPECT_EQ(DocumentError::parseError(QStringLiteral("x")).errorDescription(), QStringLiteral("Failed to parse document: x"));
    EXPECT_EQ(DocumentError::unsupportedFormat().errorDescription(), QStringLiteral("This file format is not supported"));
}

TEST(DocumentModel, RoundTripDropsFractionsOfSecondsAndOmitsEmptyOptionals)
{
    DocumentSection plain = paragraph(QStringLiteral("Hello / world"));
    DocumentSection full = paragraph(QStringLiteral("Body"));
    full.title = QStringLiteral("Heading");
    full.level = 2;
    full.type = SectionType::heading;
    full.startIndex = 4;
    full.endIndex = 9;
    full.voiceOverride = QStringLiteral("kokoro:af_heart");
    DocumentTag tag;
    tag.name = QStringLiteral("Paris");
    tag.type = TagType::location;
    tag.confidence = 0.8;
    full.tags.append(tag);
    ParsedDocument d = documentWith({plain, full});
    d.author = QStringLiteral("J. Smith");
    d.sourceType = DocumentSourceType::markdown;
    d.metadata.wordCount = 3;
    d.metadata.customFields.insert(QStringLiteral("k"), QStringLiteral("v"));

    const QByteArray bytes = DocumentCodec::documentBytes(d);
    EXPECT_TRUE(bytes.contains("\"sourceType\" : \"md\"")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("Hello \\/ world"));
    EXPECT_TRUE(bytes.contains("\"createdAt\" : \"2025-03-01T09:30:00Z\""));
    const QJsonObject first = QJsonDocument::fromJson(bytes).object().value("sections").toArray().at(0).toObject();
    for (const char* absent : {"title", "startIndex", "endIndex", "voiceOverride"})
        EXPECT_FALSE(first.contains(QLatin1String(absent))) << absent;

    const auto back = DocumentCodec::documentFromBytes(bytes);
    ASSERT_TRUE(back.has_value()) << back.error().toStdString();
    EXPECT_EQ(back->id, d.id);
    EXPECT_EQ(back->createdAt, QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(back->author, d.author);
    EXPECT_EQ(back->sections.size(), 2);
    EXPECT_EQ(back->sections[0].title, std::nullopt);
    EXPECT_EQ(back->sections[0].startIndex, std::nullopt);
    EXPECT_EQ(back->sections[1].startIndex, 4);
    EXPECT_EQ(back->sections[1].voiceOverride, full.voiceOverride);
    EXPECT_EQ(back->sections[1].tags[0].name, QStringLiteral("Paris"));
    EXPECT_EQ(back->sections[1].tags[0].confidence, 0.8);
    EXPECT_EQ(back->metadata.customFields.value("k"), QStringLiteral("v"));
}

TEST(DocumentModel, StrictDecodingRejectsRepairs)
{
    const QJsonObject good = DocumentCodec::encode(documentWith({paragraph(QStringLiteral("x"))}));
    ASSERT_TRUE(DocumentCodec::decodeDocument(good).has_value());
    auto section0 = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject d = good;
        QJsonArray sections = d.value("sections").toArray();
        QJsonObject s = sections.at(0).toObject();
        change(s);
        sections[0] = s;
        d.insert("sections", sections);
        return d;
    };
    struct Case {
        const char* name;
        QJsonObject object;
    };
    QJsonObject markdownCase = good;
    markdownCase.insert("sourceType", "markdown");
    QJsonObject fractional = good;
    fractional.insert("importedAt", "2025-03-02T10:00:00.5Z");
    QJsonObject noTags = good;
    noTags.remove("tags");
    QJsonObject noCustom = good;
    QJsonObject meta = noCustom.value("metadata").toObject();
    meta.remove("customFields");
    noCustom.insert("metadata", meta);
    QJsonObject lowerDate = good;
    lowerDate.insert("createdAt", "2025-03-01 09:30:00");
    const Case cases[] = {
        {"case name for source type", markdownCase},
        {"fractional seconds", fractional},
        {"missing tags", noTags},
        {"missing customFields", noCustom},
        {"date without T", lowerDate},
        {"section type toc", section0([](QJsonObject& s) { s.insert("type", "toc"); })},
        {"section without shouldSkipTTS", section0([](QJsonObject& s) { s.remove("shouldSkipTTS"); })},
        {"level as text", section0([](QJsonObject& s) { s.insert("level", "1"); })},
        {"level with a fraction", section0([](QJsonObject& s) { s.insert("level", 1.5); })},
        {"id not a UUID", section0([](QJsonObject& s) { s.insert("id", "abc"); })},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DocumentCodec::decodeDocument(c.object).has_value()) << c.name;
    EXPECT_TRUE(DocumentCodec::decodeDocument(section0([](QJsonObject& s) { s.insert("title", QJsonValue::Null); })).has_value());
}

TEST(DocumentModel, ReadingSettingsNeedAllTwelveMembers)
{
    const DocumentReadingSettings defaults;
    QJsonObject all = DocumentCodec::encode(defaults);
    all.insert("defaultVoice", QJsonValue::Null);
    all.insert("headingVoice", "system:en");
    const auto decoded = DocumentCodec::decodeSettings(all);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->defaultVoice, std::nullopt);
    EXPECT_EQ(decoded->headingVoice, QStringLiteral("system:en"));
    EXPECT_TRUE(decoded->skipCode);
    EXPECT_FALSE(decoded->skipFootnotes);
    EXPECT_EQ(decoded->pauseBetweenSections, 0.5);
    for (const char* key : {"speechRate", "skipCode", "pauseAfterHeadings"}) {
        QJsonObject missing = all;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(DocumentCodec::decodeSettings(missing).has_value()) << key;
    }
}

TEST(DocumentModel, ReadingSettingsOutsideTheSheetsRangesAreClamped)
{
    struct Row {
        const char* key;
        double stored;
        double decoded;
    };
    const Row rows[] = {{"speechRate", 1e308, 2.0},       {"speechRate", -3, 0.5},           {"speechRate", 1.25, 1.25},
                        {"pauseBetweenSections", 1e308, 2.0}, {"pauseBetweenSections", -1, 0}, {"pauseAfterHeadings", 1e300, 3.0},
                        {"pauseAfterHeadings", 2.5, 2.5}};
    for (const Row& r : rows) {
        QJsonObject o = DocumentCodec::encode(DocumentReadingSettings());
        o.insert(QLatin1String(r.key), r.stored);
        const auto decoded = DocumentCodec::settingsFromBytes(QJsonDocument(o).toJson());
        ASSERT_TRUE(decoded.has_value()) << r.key << " " << r.stored;
        const double value = QLatin1String(r.key) == QLatin1String("speechRate")            ? double(decoded->speechRate)
                             : QLatin1String(r.key) == QLatin1String("pauseBetweenSections") ? decoded->pauseBetweenSections
                                                                                              : decoded->pauseAfterHeadings;
        EXPECT_DOUBLE_EQ(value, r.decoded) << r.key << " " << r.stored;
        // What is written back reads again (an infinite rate would be written as null).
        EXPECT_EQ(DocumentCodec::settingsFromBytes(DocumentCodec::settingsBytes(*decoded)), *decoded) << r.key;
    }
}

TEST(PrettyJson, SortedIndentedAndEscaped)
{
    const QJsonObject o{{"b", 1}, {"a", QJsonArray{true, QJsonValue::Null}}, {"c", "x/y\"z\n\u00e9\U0001F600"}, {"d", 0.1}, {"e", QJsonObject{}}};
    const QByteArray text = PrettyJson::encode(o);
    EXPECT_EQ(text, QByteArray("{\n  \"a\" : [\n    true,\n    null\n  ],\n  \"b\" : 1,\n  \"c\" : \"x\\/y\\\"z\\n\xc3\xa9\xf0\x9f\x98\x80\",\n"
                               "  \"d\" : 0.1,\n  \"e\" : {\n\n  }\n}"));
    EXPECT_EQ(QJsonDocument::fromJson(text).object(), o);
}
