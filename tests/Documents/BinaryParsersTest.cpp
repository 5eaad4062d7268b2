// PDF, HTML, Word and EPUB files: fixtures made here (hand-written and QPdfWriter PDFs, inline
// pages, archives zipped by the test) and one of each made by pandoc.

#include "Documents/Parsing/DocumentParsers.h"
#include "DocumentFixtures.h"
#include "SectionRows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace DocumentFixtures;
using ST = SectionType;

namespace {

QString epubOpf(const QString& manifest, const QString& spine, const QString& metadata = QStringLiteral("<dc:title>Book</dc:title>"))
{
    return QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                          "<metadata>%1</metadata><manifest>%2</manifest><spine>%3</spine></package>")
        .arg(metadata, manifest, spine);
}

QByteArray xhtml(const QString& body, const QString& head = {})
{
    return QStringLiteral("<html><head>%1</head><body>%2</body></html>").arg(head, body).toUtf8();
}

class BinaryParsers : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

} // namespace

TEST_F(BinaryParsers, PdfPagesLinesAndMetadata)
{
    const QString path = pdfWithPages(dir.path(), "sea.pdf",
                                      {{"CHAPTER 2: THE SEA", "It was a calm", "morning.", "", "INTRODUCTION"}, {}, {"Closing words here."}},
                                      QStringLiteral("The Sea"));
    const auto d = PDFParser().parse(path);
    ASSERT_TRUE(d.has_value()) << d.error().errorDescription().toStdString();
    EXPECT_EQ(d->title, QStringLiteral("The Sea"));
    EXPECT_EQ(d->metadata.pageCount, 3);
    expectSections(d->sections, {{ST::chapter, 1, "CHAPTER 2: THE SEA", "CHAPTER 2: THE SEA"},
                                 {ST::paragraph, 0, std::nullopt, "It was a calm morning."},
                                 {ST::heading, 2, "INTRODUCTION", "INTRODUCTION"},
                                 {ST::paragraph, 0, std::nullopt, "Closing words here."}});
    for (const DocumentSection& s : d->sections)
        EXPECT_EQ(s.startIndex, std::nullopt);
    expectSections(PDFParser::extractSections("A line\r\nsecond line\r\n"), {{ST::paragraph, 0, std::nullopt, "A line second line"}});
}

TEST_F(BinaryParsers, PdfInfoEntriesAndTextlessPages)
{
    const auto withInfo = PDFParser().parse(handPdf(dir.path(), "info.pdf", {"Some body text"},
                                                    {{"Title", "()"}, {"Author", "(J. Smith)"}, {"CreationDate", "(D:20240102030405Z)"}}));
    ASSERT_TRUE(withInfo.has_value());
    EXPECT_EQ(withInfo->title, QString());
    EXPECT_EQ(withInfo->author, QStringLiteral("J. Smith"));
    EXPECT_EQ(withInfo->metadata.creationDate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(withInfo->createdAt, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));

    const auto bare = PDFParser().parse(handPdf(dir.path(), "bare-name.pdf", {"Text"}, {{"Producer", "(x)"}}));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->title, QStringLiteral("bare-name"));
    EXPECT_EQ(bare->author, std::nullopt);
    EXPECT_EQ(bare->metadata.creationDate, std::nullopt);

    const auto scanned = PDFParser().parse(handPdf(dir.path(), "scan.pdf", {}, {}));
    ASSERT_TRUE(scanned.has_value());
    EXPECT_EQ(scanned->metadata.pageCount, 1);
    EXPECT_EQ(scanned->metadata.wordCount, 0);
    expectSections(scanned->sections, {{ST::paragraph, 0, std::nullopt, ""}});

    const auto broken = PDFParser().parse(write(dir.path(), "broken.pdf", "%PDF-1.4 nothing else"));
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), DocumentError::parseError("Cannot open PDF"));
}

TEST_F(BinaryParsers, HtmlHeadingsTitlesAndBodyParagraphs)
{
    const QString markup = QStringLiteral("<HTML><HEAD><TITLE>Tom &amp; Jerry</TITLE><script>var x;</script></HEAD><body>"
                                          "<h2>Second level</h2><p>First paragraph here.</p><p>Tiny</p><h1>Top level</h1>"
                                          "<p>Later paragraph, <b>bold</b> &amp; more.</p><p>Yes.</p><p>No.</p><li>Hello</li><p>4</p>"
                                          "<h3><a href='#'>Linked</a></h3><h5>Five</h5><p>   </p><h4>   </h4></body></HTML>");
    const auto d = HTMLParser().parse(write(dir.path(), "page.html", markup.toUtf8()));
    ASSERT_TRUE(d.has_value());
    // The parser decodes the title's entity; a heading's inner elements keep its text.
    EXPECT_EQ(d->title, QStringLiteral("Tom & Jerry"));
    // Every paragraph of text is kept, however short; only empty ones are not.
    expectSections(d->sections, {{ST::heading, 2, "Second level", "Second level", markup.indexOf("<h2>")},
                                 {ST::paragraph, 0, std::nullopt, "First paragraph here.", markup.indexOf("<p>First")},
                                 {ST::paragraph, 0, std::nullopt, "Tiny", markup.indexOf("<p>Tiny")},
                                 {ST::chapter, 1, "Top level", "Top level", markup.indexOf("<h1>")},
                                 {ST::paragraph, 0, std::nullopt, "Later paragraph, bold & more.", markup.indexOf("<p>Later")},
                                 {ST::paragraph, 0, std::nullopt, "Yes.", markup.indexOf("<p>Yes.")},
                                 {ST::paragraph, 0, std::nullopt, "No.", markup.indexOf("<p>No.")},
                                 {ST::paragraph, 0, std::nullopt, "Hello", markup.indexOf("<li>")},
                                 {ST::paragraph, 0, std::nullopt, "4", markup.indexOf("<p>4")},
                                 {ST::heading, 3, "Linked", "Linked", markup.indexOf("<h3>")},
                                 {ST::paragraph, 0, std::nullopt, "Five", markup.indexOf("<h5>")},
                                 {ST::heading, 4, "", "", markup.indexOf("<h4>")}});
    EXPECT_EQ(d->metadata.wordCount, DocumentText::wordCount(*HTMLParser::flatten(markup.toUtf8())));
    EXPECT_FALSE(HTMLParser::flatten(markup.toUtf8())->contains("var x"));

    const auto noHeadings = HTMLParser().parse(write(dir.path(), "plain-page.htm", "<html><title></title><body><div>One text</div>  </body></html>"));
    ASSERT_TRUE(noHeadings.has_value());
    EXPECT_EQ(noHeadings->title, QStringLiteral("plain-page"));
    expectSections(noHeadings->sections, {{ST::paragraph, 0, std::nullopt, "One text"}});
    const auto tagsOnly = HTMLParser().parse(write(dir.path(), "tags.html", "<html><body></body></html>"));
    ASSERT_TRUE(tagsOnly.has_value());
    expectSections(tagsOnly->sections, {{ST::paragraph, 0, std::nullopt, ""}});
    const auto empty = HTMLParser().parse(write(dir.path(), "empty.html", ""));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), DocumentError::parseError("The file is empty"));
}

TEST_F(BinaryParsers, HtmlNeverFetchesFromTheNetwork)
{
    // An external entity and a remote stylesheet stay unread: the parse ends at once with text.
    const QByteArray page = "<!DOCTYPE html [<!ENTITY x SYSTEM \"http://192.0.2.1/secret\">]><html><head>"
                            "<link rel=stylesheet href=\"http://192.0.2.1/s.css\"></head><body><p>Body &x; text</p></body></html>";
    const auto d = HTMLParser().parse(write(dir.path(), "net.html", page));
    ASSERT_TRUE(d.has_value());
    EXPECT_FALSE(d->sections.isEmpty());
}

TEST_F(BinaryParsers, DocxSizesWeightsAndStyleChains)
{
    const QString styles = QStringLiteral("<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>"
                                          "<w:style w:styleId=\"Base\"><w:rPr><w:sz w:val=\"48\"/><w:b/></w:rPr></w:style>"
                                          "<w:style w:styleId=\"Heading1\"><w:basedOn w:val=\"Base\"/></w:style>");
    const QString blank = QStringLiteral("<w:p/>");
    const QString body = QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Styled Chapter</w:t></w:r></w:p>") + blank +
                         docxParagraph("Big", 56) + blank + docxParagraph("Eighteen", 36) + blank + docxParagraph("Sixteen bold", 32, true) +
                         blank + docxParagraph("Sixteen regular", 32) + blank + docxParagraph("Thirteen bold", 26, true) + blank +
                         docxParagraph("Body A") + blank + docxParagraph("Body B") + blank +
                         QStringLiteral("<w:p><w:r><w:t>Tab</w:t><w:tab/><w:t>bed</w:t></w:r></w:p>");
    const auto d = DOCXParser().parse(docx(dir.path(), "report.docx", body, styles));
    ASSERT_TRUE(d.has_value()) << d.error().errorDescription().toStdString();
    EXPECT_EQ(d->title, QStringLiteral("report"));
    expectSections(d->sections, {{ST::chapter, 1, "Styled Chapter", "Styled Chapter", 0},
                                 {ST::chapter, 1, "Big", "Big", 16},
                                 {ST::heading, 2, "Eighteen", "Eighteen", 21},
                                 {ST::heading, 3, "Sixteen bold", "Sixteen bold", 31},
                                 {ST::paragraph, 0, std::nullopt, "Sixteen regular\n\nThirteen bold\n\nBody A\n\nBody B\n\nTab\tbed", 45}});

    const auto damaged = DOCXParser().parse(write(dir.path(), "damaged.docx", "PK\x03\x04 not really a zip"));
    ASSERT_FALSE(damaged.has_value());
    EXPECT_TRUE(damaged.error().message().startsWith("Failed to parse DOCX: ")) << damaged.error().message().toStdString();
    const auto noBody = DOCXParser().parse(zip(dir.path(), "nobody.docx", {{"word/other.xml", "<x/>"}}));
    ASSERT_FALSE(noBody.has_value());
}

TEST_F(BinaryParsers, EpubPackagePathsAndChapters)
{
    const QString manifest = QStringLiteral("<item id=\"c1\" href=\"Text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>"
                                            "<item href=\"Text/ch2.xhtml\" media-type=\"application/xhtml+xml\" id=\"c2\"/>"
                                            "<item id=\"c3\" href=\"../outside.xhtml\"/><item id=\"c4\" href=\"Text/ch%204.xhtml\"/>"
                                            "<item id='c5' href='Text/ch5.xhtml'></item>");
    const QString spine = QStringLiteral("<itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"c3\"/><itemref idref=\"c4\"/>"
                                         "<itemref idref=\"c5\"/><itemref idref=\"missing\"/>");
    // Short paragraphs are text too; a page-break marker (the printed page's number) is not.
    const QByteArray ch1 = xhtml(QStringLiteral("<p>Opening paragraph.</p><h1>The Start</h1><p>Hello</p><p>Hello!</p>"
                                                "<span epub:type=\"pagebreak\" id=\"p12\">12</span><p>Yes.</p>"
                                                "<p>No<span role=\"doc-pagebreak\">13</span>.</p><div epub:type=\"pagebreak\">14</div>"
                                                "<p>Fish &amp;lt; chips</p><h2><span>Part</span> One</h2>"));
    const QByteArray ch2 = xhtml(QStringLiteral("<div>Only divs with text</div><script>ignored()</script>"), QStringLiteral("<title>Head</title>"));
    const QString path = epub(dir.path(), "book.epub", "OEBPS/content.opf",
                              epubOpf(manifest, spine, "<dc:title>Pride &amp; Prejudice</dc:title><dc:creator>Jane</dc:creator><dc:creator>Other</dc:creator>"),
                              {{"OEBPS/Text/ch1.xhtml", ch1}, {"OEBPS/Text/ch2.xhtml", ch2}, {"OEBPS/Text/ch5.xhtml", xhtml("<p>Read as well</p>")}});
    const auto d = EPUBParser().parse(path);
    ASSERT_TRUE(d.has_value()) << d.error().errorDescription().toStdString();
    EXPECT_EQ(d->title, QStringLiteral("Pride & Prejudice"));
    EXPECT_EQ(d->author, QStringLiteral("Jane"));
    // The package is read as XML: an item with an end tag and single quotes is an item too.
    // A chapter's text in blocks other than p (here a div) is read beside its headings.
    const QString c1 = QString::fromUtf8(ch1), c2 = QString::fromUtf8(ch2), c5 = QString::fromUtf8(xhtml("<p>Read as well</p>"));
    expectSections(d->sections, {{ST::paragraph, 0, std::nullopt, "Opening paragraph.", c1.indexOf("<p>Opening")},
                                 {ST::chapter, 1, "The Start", "The Start", c1.indexOf("<h1>")},
                                 {ST::paragraph, 0, std::nullopt, "Hello", c1.indexOf("<p>Hello</p>")},
                                 {ST::paragraph, 0, std::nullopt, "Hello!", c1.indexOf("<p>Hello!")},
                                 {ST::paragraph, 0, std::nullopt, "Yes.", c1.indexOf("<p>Yes.")},
                                 {ST::paragraph, 0, std::nullopt, "No.", c1.indexOf("<p>No<")},
                                 {ST::paragraph, 0, std::nullopt, "Fish < chips", c1.indexOf("<p>Fish")},
                                 {ST::heading, 2, "Part One", "Part One", c1.indexOf("<h2>")},
                                 {ST::paragraph, 0, std::nullopt, "Only divs with text", c2.indexOf("<div>")},
                                 {ST::paragraph, 0, std::nullopt, "Read as well", c5.indexOf("<p>")}});
    QStringList contents;
    for (const auto& s : d->sections)
        contents.append(s.content);
    EXPECT_EQ(d->metadata.wordCount, DocumentText::wordCount(contents.join(' ')));
}

TEST_F(BinaryParsers, EpubRootPackageFirstRootfileAndErrors)
{
    QList<QPair<QString, QByteArray>> entries{
        {"META-INF/container.xml", "<rootfiles><rootfile full-path=\"content.opf\"/><rootfile full-path=\"other.opf\"/></rootfiles>"},
        {"content.opf", epubOpf("<item id=\"a\" href=\"ch1.xhtml\"/>", "<itemref idref=\"a\"/>", "<DC:TITLE>Upper</DC:TITLE>").toUtf8()},
        {"ch1.xhtml", xhtml("<h3>Third</h3>")},
    };
    const auto root = EPUBParser().parse(zip(dir.path(), "root-book.epub", entries));
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->title, QStringLiteral("root-book"));
    expectSections(root->sections, {{ST::heading, 3, "Third", "Third", QString::fromUtf8(xhtml("<h3>Third</h3>")).indexOf("<h3>")}});

    struct Case {
        const char* name;
        QList<QPair<QString, QByteArray>> entries;
        const char* message;
    };
    const Case cases[] = {
        {"no container", {{"x", "y"}}, "Missing container.xml"},
        {"container not UTF-8", {{"META-INF/container.xml", "full-path=\"\xff\xfe\""}}, "Cannot read container.xml"},
        {"no full-path", {{"META-INF/container.xml", "<container/>"}}, "Cannot find OPF path in container.xml"},
        {"no package", {{"META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"p/book.opf\"/></rootfiles></container>"}},
         "Missing content.opf at p/book.opf"},
        {"package not XML",
         {{"META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"c.opf\"/></rootfiles></container>"}, {"c.opf", "\xff\xfe"}},
         "Cannot read content.opf"},
    };
    for (const Case& c : cases) {
        const auto d = EPUBParser().parse(zip(dir.path(), "case.epub", c.entries));
        ASSERT_FALSE(d.has_value()) << c.name;
        EXPECT_EQ(d.error(), DocumentError::parseError(QString::fromUtf8(c.message))) << c.name;
    }
    const auto notZip = EPUBParser().parse(write(dir.path(), "plain.epub", "not an archive"));
    EXPECT_EQ(notZip.error(), DocumentError::parseError("Cannot open EPUB archive"));
    // A book that yields nothing says why instead of importing empty.
    const auto missing = EPUBParser().parse(epub(dir.path(), "hollow.epub", "c.opf", epubOpf("<item id=\"a\" href=\"gone.xhtml\"/>", "<itemref idref=\"a\"/>"), {}));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), DocumentError::parseError("None of the book's chapters could be read: 1 is missing from it"));
}

TEST_F(BinaryParsers, EpubChapterWithCrcErrorFailsTheImport)
{
    const QByteArray chapter = xhtml("<p>Damaged chapter text here.</p>");
    const QString path = epub(dir.path(), "crc.epub", "c.opf", epubOpf("<item id=\"a\" href=\"ch.xhtml\"/>", "<itemref idref=\"a\"/>"),
                              {{"ch.xhtml", chapter}}, true);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf("Damaged");
    ASSERT_GT(at, 0);
    bytes[at] = 'd';
    f.seek(0);
    f.write(bytes);
    f.close();
    const auto d = EPUBParser().parse(path);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().kind(), DocumentError::Kind::parseError);
}

TEST_F(BinaryParsers, ZipBombFailsFast)
{
    const QByteArray zeros(80 * 1024 * 1024, '\0');
    const QString path = epub(dir.path(), "bomb.epub", "c.opf", epubOpf("<item id=\"a\" href=\"ch.xhtml\"/>", "<itemref idref=\"a\"/>"), {{"ch.xhtml", zeros}});
    ASSERT_LT(QFileInfo(path).size(), 1024 * 1024);
    const auto d = EPUBParser().parse(path);
    ASSERT_FALSE(d.has_value());
    EXPECT_TRUE(d.error().message().contains("too large")) << d.error().message().toStdString();
}

TEST_F(BinaryParsers, PandocDocumentsImport)
{
    if (QStandardPaths::findExecutable("pandoc").isEmpty())
        GTEST_SKIP() << "pandoc is not installed";
    const QString source = write(dir.path(), "source.md", "# Introduction\n\nSome text of the first part.\n\n## Details\n\nMore text in the second part.\n");
    for (const char* format : {"docx", "epub", "html"}) {
        const QString out = dir.filePath(QStringLiteral("made.%1").arg(QLatin1String(format)));
        QProcess pandoc;
        pandoc.start("pandoc", {"--standalone", "--metadata", "title=Made", source, "-o", out});
        ASSERT_TRUE(pandoc.waitForFinished(60000) && pandoc.exitCode() == 0) << pandoc.readAllStandardError().constData();
        const auto d = DocumentParserFactory::parser(out)->parse(out);
        ASSERT_TRUE(d.has_value()) << format << d.error().errorDescription().toStdString();
        bool body = false, heading = false;
        for (const DocumentSection& s : d->sections) {
            body = body || s.content.contains("Some text of the first part.");
            heading = heading || (s.content == QLatin1String("Details") && s.type != ST::paragraph && s.level > 0);
        }
        EXPECT_TRUE(body) << format;
        EXPECT_TRUE(heading) << format;
    }
}

TEST_F(BinaryParsers, WordHeadingsGiveTheSectionsTheSameTextGivesAsAPage)
{
    if (QStandardPaths::findExecutable("pandoc").isEmpty())
        GTEST_SKIP() << "pandoc is not installed";
    const QString source = write(dir.path(), "source.md",
                                 "# Introduction\n\nSome text of the first part.\n\nA second paragraph of it.\n\n## Details\n\nMore text in the second part.\n\n"
                                 "### Finer points\n\nThe last words.\n");
    auto sectionsOf = [&](const char* format) {
        const QString out = dir.filePath(QStringLiteral("same.%1").arg(QLatin1String(format)));
        QProcess pandoc;
        pandoc.start("pandoc", {"--standalone", "--metadata", "title=Made", source, "-o", out});
        EXPECT_TRUE(pandoc.waitForFinished(60000) && pandoc.exitCode() == 0) << pandoc.readAllStandardError().constData();
        const auto d = DocumentParserFactory::parser(out)->parse(out);
        EXPECT_TRUE(d.has_value()) << format;
        QStringList rows;
        for (const DocumentSection& s : d ? d->sections : QList<DocumentSection>())
            rows << QStringLiteral("%1 %2 %3").arg(DocumentEnums::rawValue(s.type)).arg(s.level).arg(s.content);
        return rows;
    };
    const QStringList html = sectionsOf("html");
    EXPECT_EQ(html.size(), 8) << html.join(" | ").toStdString();
    // The Word document's body paragraphs in a row become one section, as its blocks always do.
    QStringList expected = html;
    expected[2] = expected[2] + QStringLiteral("\n\nA second paragraph of it.");
    expected.removeAt(3);
    EXPECT_EQ(sectionsOf("docx"), expected);
}

TEST_F(BinaryParsers, APdfTitleInALargerSizeIsASectionOfItsOwn)
{
    const QString path = dir.filePath("titled.pdf");
    {
        QPdfWriter writer(path);
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont big(QStringLiteral("DejaVu Sans"));
        big.setPixelSize(24);
        painter.setFont(big);
        painter.drawText(40, 50, QStringLiteral("A Study of Rivers"));
        QFont body(QStringLiteral("DejaVu Sans"));
        body.setPixelSize(11);
        painter.setFont(body);
        // The body starts right under the title, with no more space than between its lines.
        const QStringList lines{"Rivers carry water from the hills", "down to the sea, and they shape", "the land they cross on the way."};
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(40, 68 + 14 * i, lines[i]);
    }
    const auto d = PDFParser().parse(path);
    ASSERT_TRUE(d.has_value()) << d.error().errorDescription().toStdString();
    expectSections(d->sections, {{ST::chapter, 1, "A Study of Rivers", "A Study of Rivers"},
                                 {ST::paragraph, 0, std::nullopt, "Rivers carry water from the hills down to the sea, and they shape the land they cross on the way."}});
}
