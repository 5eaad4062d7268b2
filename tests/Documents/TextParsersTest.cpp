// Plain text, Markdown and RTF files become sections by their own line rules.

#include "Documents/Parsing/DocumentParsers.h"
#include "DocumentFixtures.h"
#include "SectionRows.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using DocumentFixtures::write;
using ST = SectionType;

namespace {
class TextParsers : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::expected<ParsedDocument, DocumentError> parse(const DocumentParser& parser, const QString& name, const QByteArray& bytes)
    {
        return parser.parse(write(dir.path(), name, bytes));
    }
};
} // namespace

TEST_F(TextParsers, PlainTextParagraphsChaptersAndHeadings)
{
    const auto d = parse(PlainTextParser(), "story.txt",
                         "Chapter 1: Start\n\nIt began.\nSecond line.\n\nINTRODUCTION\n\n2) Results\n\n2) Results were mixed.\n\n3.Results\n\nABC");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->title, QStringLiteral("story"));
    EXPECT_EQ(d->sourceType, DocumentSourceType::txt);
    expectSections(d->sections, {
                                    {ST::chapter, 1, "Chapter 1: Start", "Chapter 1: Start", 0},
                                    {ST::paragraph, 0, std::nullopt, "It began.\nSecond line.", 18},
                                    {ST::heading, 2, "INTRODUCTION", "INTRODUCTION", 42},
                                    {ST::heading, 2, "2) Results", "2) Results", 56},
                                    {ST::paragraph, 0, std::nullopt, "2) Results were mixed.", 68},
                                    {ST::paragraph, 0, std::nullopt, "3.Results", 92},
                                    {ST::paragraph, 0, std::nullopt, "ABC", 103},
                                });
    EXPECT_EQ(d->sections[0].endIndex, 16);
    EXPECT_EQ(d->metadata.wordCount, 16);
}

TEST_F(TextParsers, PlainTextEdgeCases)
{
    auto sections = [&](const QByteArray& bytes) { return PlainTextParser::extractSections(QString::fromUtf8(bytes)); };
    expectSections(sections("\n\n\n\nHello"), {{ST::paragraph, 0, std::nullopt, "Hello", 4}});
    expectSections(sections("First para\r\n\r\nSecond para\r\n"), {{ST::paragraph, 0, std::nullopt, "First para\r\n\r\nSecond para", 0}});
    expectSections(sections("Chapter 2:\nThe whole text"), {{ST::chapter, 1, "Chapter 2:\nThe whole text", "Chapter 2:\nThe whole text", 0}});
    expectSections(sections("Chapter 2:\nOne\nTwo"), {{ST::paragraph, 0, std::nullopt, "Chapter 2:\nOne\nTwo", 0}});
    struct Row {
        const char* text;
        bool chapter;
        bool heading;
    };
    const Row rows[] = {{"Chapter 1: Start", true, false}, {"chapter ix.", true, false}, {"Chapter One", false, false},
                        {"PART IV. Return", true, false},   {"Section 12: Notes", true, false}, {"1. Introduction", true, false},
                        {"Chapter 3", false, false},        {"INTRODUCTION", false, true}, {"ABC", false, false},
                        {"2024 - 2025", false, true}};
    for (const Row& r : rows) {
        EXPECT_EQ(DocumentSectioning::detectHeading(QString::fromUtf8(r.text)).has_value(), r.chapter) << r.text;
        if (!r.chapter)
            EXPECT_EQ(DocumentSectioning::isLikelyHeading(QString::fromUtf8(r.text)), r.heading) << r.text;
    }
    EXPECT_FALSE(DocumentSectioning::isLikelyHeading(QString(100, QLatin1Char('A'))));
    const auto invalid = parse(PlainTextParser(), "latin.txt", QByteArray("caf\xe9 au lait"));
    ASSERT_TRUE(invalid.has_value());
    EXPECT_EQ(invalid->sections[0].content, QStringLiteral("caf\u00e9 au lait"));
    const auto blank = parse(PlainTextParser(), "blank.txt", " \n\t ");
    ASSERT_TRUE(blank.has_value());
    EXPECT_TRUE(blank->sections.isEmpty());
    EXPECT_EQ(blank->metadata.wordCount, 0);
    EXPECT_EQ(blank->metadata.characterCount, 4);
    EXPECT_EQ(PlainTextParser().parse(dir.filePath("missing.txt")).error(), DocumentError::fileNotFound());
}

TEST_F(TextParsers, MergeParagraphSections)
{
    using DocumentSectioning::section;
    const auto merged = DocumentSectioning::mergeParagraphSections({section(std::nullopt, "A", 0, ST::paragraph, 0, 1),
                                                                    section(std::nullopt, "B", 0, ST::paragraph, 3, 4),
                                                                    section("H", "H", 2, ST::heading, 6), section(std::nullopt, "C", 0, ST::paragraph, 9, 10)});
    expectSections(merged, {{ST::paragraph, 0, std::nullopt, "A\n\nB", 0}, {ST::heading, 2, "H", "H", 6}, {ST::paragraph, 0, std::nullopt, "C", 9}});
    EXPECT_EQ(merged[0].endIndex, std::nullopt);
    EXPECT_TRUE(DocumentSectioning::mergeParagraphSections({}).isEmpty());
}

TEST_F(TextParsers, MarkdownLineRules)
{
    const auto d = parse(MarkdownParser(), "guide.md", "Intro text\n\n## Setup\n- one\n- two\n```swift\nlet x = 1\n```\n");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->title, QStringLiteral("Setup"));
    EXPECT_EQ(d->sourceType, DocumentSourceType::markdown);
    expectSections(d->sections, {{ST::paragraph, 0, std::nullopt, "Intro text", 11},
                                 {ST::heading, 2, "Setup", "Setup", 12},
                                 {ST::list, 0, std::nullopt, "one", 21},
                                 {ST::list, 0, std::nullopt, "two", 27},
                                 {ST::code, 0, std::nullopt, "let x = 1", 52}});
    EXPECT_TRUE(d->sections[4].shouldSkipTTS);
    EXPECT_FALSE(d->sections[0].shouldSkipTTS);

    auto sections = [](const char* text) { return MarkdownParser::extractSections(QString::fromUtf8(text)); };
    // CommonMark's rules: a heading needs a space after its marks, at most six of them, and up
    // to three spaces before; a Windows line break is one line break.
    expectSections(sections("# **Bold** title\n#hashtag\n####### x\n  # a heading"),
                   {{ST::chapter, 1, "Bold title", "Bold title"}, {ST::paragraph, 0, std::nullopt, "#hashtag ####### x"},
                    {ST::chapter, 1, "a heading", "a heading"}}, false);
    expectSections(sections("a\nb"), {{ST::paragraph, 0, std::nullopt, "a b", 4}});
    expectSections(sections("one\r\ntwo\r\n\r\nthree"), {{ST::paragraph, 0, std::nullopt, "one two"}, {ST::paragraph, 0, std::nullopt, "three"}}, false);
    expectSections(sections("3. Third\n   12. Twelfth\n3) Third\n+ plus\n---\n**\n> ![](pic.png)\n- ![](pic.png)"),
                   {{ST::list, 0, std::nullopt, "Third 12. Twelfth"}, {ST::list, 0, std::nullopt, "Third"}, {ST::list, 0, std::nullopt, "plus"},
                    {ST::paragraph, 0, std::nullopt, "**"}, {ST::quote, 0, std::nullopt, ""}}, false);
    expectSections(sections("> first line\n> second line\n\n    indented code\n\nText with <span>inline</span> tags &amp; an entity."),
                   {{ST::quote, 0, std::nullopt, "first line second line"}, {ST::code, 0, std::nullopt, "indented code"},
                    {ST::paragraph, 0, std::nullopt, "Text with inline tags & an entity."}}, false);
    EXPECT_EQ(MarkdownParser::stripMarkdownFormatting("Use *this* and snake_case_name and __init__"), "Use this and snake_case_name and init");
    EXPECT_EQ(MarkdownParser::stripMarkdownFormatting("See [docs](guide.md) and ![logo](logo.png)"), "See docs and logo");
    const auto untitled = parse(MarkdownParser(), "plain-notes.md", "just text");
    EXPECT_EQ(untitled->title, QStringLiteral("plain-notes"));
    const auto emptyHeading = parse(MarkdownParser(), "e.md", "#\ntext");
    EXPECT_EQ(emptyHeading->title, QString());
    const auto bad = parse(MarkdownParser(), "bad.md", QByteArray("caf\xe9"));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), DocumentError::Kind::parseError);
}

TEST_F(TextParsers, RtfHeadingsByPointSize)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}\n"
                           "{\\*\\generator Quorvel;}\\f0\\fs56 Big Title\\par\\par\n"
                           "\\fs40 Part Two\\par\\par\n\\fs32 Small Heading\\par\\par\n"
                           "\\fs24 Body one caf\\'e9.\\par\\par Body two \\u8364?.\\par\\par Body three\\par}";
    const auto d = parse(RTFParser(), "sizes.rtf", rtf);
    ASSERT_TRUE(d.has_value());
    expectSections(d->sections, {{ST::chapter, 1, "Big Title", "Big Title", 0},
                                 {ST::heading, 2, "Part Two", "Part Two", 11},
                                 {ST::heading, 3, "Small Heading", "Small Heading", 21},
                                 {ST::paragraph, 0, std::nullopt, "Body one caf\u00e9.\n\nBody two \u20ac.\n\nBody three", 36}});
    EXPECT_EQ(d->sections[3].endIndex, std::nullopt);

    const auto joined = parse(RTFParser(), "joined.rtf", "{\\rtf1\\fs56 Large start\\par\\fs24 then body\\par}");
    expectSections(joined->sections, {{ST::chapter, 1, "Large start\nthen body", "Large start\nthen body", 0}});
    const auto body = parse(RTFParser(), "body.rtf", "{\\rtf1 Only body text.}");
    expectSections(body->sections, {{ST::paragraph, 0, std::nullopt, "Only body text.", 0}});
    const auto notRtf = parse(RTFParser(), "plain.rtf", "Just some text");
    ASSERT_FALSE(notRtf.has_value());
    EXPECT_EQ(notRtf.error(), DocumentError::parseError("Invalid RTF format"));
}

TEST(DocumentParserFactory, PicksByLowerCaseExtension)
{
    struct Row {
        const char* name;
        const char* extension; // the parser's first extension, or "" for none
    };
    const Row rows[] = {{"notes.TXT", "txt"}, {"notes.text", ""}, {"notes", ""}, {"notes.csv", ""}, {"page.HTM", "html"},
                        {"notes.markdown", "md"}, {"notes.md", "md"}, {"a.rtf", "rtf"}, {"a.pdf", "pdf"}, {"a.docx", "docx"},
                        {"a.epub", "epub"}, {"book.pages", ""}};
    for (const Row& r : rows) {
        const auto parser = DocumentParserFactory::parser(QString::fromUtf8(r.name));
        EXPECT_EQ(parser ? parser->supportedExtensions().first() : QString(), QString::fromUtf8(r.extension)) << r.name;
        if (parser)
            EXPECT_TRUE(parser->canParse(QString::fromUtf8(r.name))) << r.name;
    }
}
