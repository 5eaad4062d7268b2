// Crafted files that once stalled an import or filled the memory, one row each: every parser
// finishes in time linear in its input and in bounded memory. Each row is parsed at three sizes
// (n, 2n, 4n); the thread's CPU time and the peak memory may grow at most twice as fast as the
// input (a generous multiple of linear: a quadratic parse grows sixteen-fold over two
// doublings), and the memory stays within a few bytes per character kept. No wall clock is
// compared with a fixed threshold.

#include "Documents/Parsing/DocumentParsers.h"
#include "DocumentFixtures.h"
#include "PeakMemory.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <time.h>

using namespace DocumentFixtures;

namespace {

using Result = std::expected<ParsedDocument, DocumentError>;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Measure {
    Result result = std::unexpected(DocumentError::invalidDocument());
    double seconds = 0;
    qint64 peakBytes = 0; ///< above what the process held before the parse
};

/// Parses `path` twice; the lower time and memory of the two.
Measure measure(const QString& path, const std::function<void(ParseLimits&)>& tighten)
{
    Measure best{std::unexpected(DocumentError::invalidDocument()), 1e9, std::numeric_limits<qint64>::max()};
    for (int run = 0; run < 2; ++run) {
        const qint64 before = PeakMemory::restart();
        ParseLimits limits;
        if (tighten)
            tighten(limits);
        const double start = threadSeconds();
        Result result = DocumentParserFactory::parser(path)->parse(path, limits);
        best.seconds = std::min(best.seconds, threadSeconds() - start);
        best.peakBytes = std::min(best.peakBytes, std::max<qint64>(0, PeakMemory::statusBytes("VmHWM:") - before));
        best.result = std::move(result);
    }
    return best;
}

QByteArray repeat(const QByteArray& piece, int n)
{
    QByteArray out;
    out.reserve(piece.size() * n);
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

QString opf(const QByteArray& manifest, const QByteArray& spine)
{
    return QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                          "<metadata><dc:title>Crafted</dc:title></metadata><manifest>%1</manifest><spine>%2</spine></package>")
        .arg(QString::fromUtf8(manifest), QString::fromUtf8(spine));
}

const QByteArray kWords = "Some ordinary words of a sentence in the middle of a book. ";

struct Row {
    const char* name;
    /// Writes the file for size `n` into the folder; returns its path.
    std::function<QString(const QString& folder, int n)> make;
    int n; ///< the smallest size; the row is also parsed at 2n and 4n
    /// Checks the outcome at size `n`.
    std::function<void(const Result&, int n)> check;
    std::function<void(ParseLimits&)> tighten = {};
    /// Peak bytes allowed per character of the parsed text, on top of 8 per byte of the file.
    double bytesPerCharacter = 24;
    double bytesPerFileByte = 8;
};

void expectDocument(const Result& r) { ASSERT_TRUE(r.has_value()) << r.error().errorDescription().toStdString(); }
void expectError(const Result& r, const QString& part)
{
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().errorDescription().contains(part)) << r.error().errorDescription().toStdString();
}

std::vector<Row> rows()
{
    std::vector<Row> table;
    table.push_back({"EPUB whose spine names one large chapter again and again",
                     [](const QString& dir, int n) {
                         const QByteArray chapter = "<html><body><p>" + repeat(kWords, 4000) + "</p></body></html>";
                         return epub(dir, QStringLiteral("bomb-%1.epub").arg(n), "OEBPS/c.opf",
                                     opf("<item id=\"c\" href=\"c.xhtml\"/>", repeat("<itemref idref=\"c\"/>", n)), {{"OEBPS/c.xhtml", chapter}});
                     },
                     40,
                     [](const Result& r, int) {
                         expectDocument(r);
                         // Read once, however often the spine names it.
                         EXPECT_EQ(r->sections.size(), 1);
                     }});
    table.push_back({"EPUB of many large chapters past the text limit",
                     [](const QString& dir, int n) {
                         QList<QPair<QString, QByteArray>> chapters;
                         QByteArray manifest, spine;
                         const QByteArray chapter = "<html><body><p>" + repeat(kWords, 2000) + "</p></body></html>";
                         for (int i = 0; i < n; ++i) {
                             manifest += QStringLiteral("<item id=\"c%1\" href=\"c%1.xhtml\"/>").arg(i).toUtf8();
                             spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(i).toUtf8();
                             chapters.append({QStringLiteral("c%1.xhtml").arg(i), chapter});
                         }
                         return epub(dir, QStringLiteral("many-%1.epub").arg(n), "c.opf", opf(manifest, spine), chapters);
                     },
                     10,
                     [](const Result& r, int) { expectError(r, "more than 1 million characters"); },
                     [](ParseLimits& l) { l.maxTextLength = 1024 * 1024; }});
    table.push_back({"EPUB package of unclosed <item",
                     [](const QString& dir, int n) {
                         const QByteArray package = "<?xml version=\"1.0\"?><package><manifest>" + repeat("<item ", n);
                         return DocumentFixtures::zip(dir, QStringLiteral("items-%1.epub").arg(n),
                                    {{"META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"c.opf\"/></rootfiles></container>"},
                                     {"c.opf", package}});
                     },
                     20000, [](const Result& r, int) { expectError(r, "lists no chapters"); }});
    table.push_back({"EPUB chapter of unclosed <p>",
                     [](const QString& dir, int n) {
                         const QByteArray chapter = "<html><body><h1>Start</h1>" + repeat("<p>" + kWords, n) + "</body></html>";
                         return epub(dir, QStringLiteral("paras-%1.epub").arg(n), "c.opf", opf("<item id=\"c\" href=\"c.xhtml\"/>", "<itemref idref=\"c\"/>"),
                                     {{"c.xhtml", chapter}});
                     },
                     3000,
                     [](const Result& r, int n) {
                         expectDocument(r);
                         EXPECT_EQ(r->sections.size(), n + 1) << "a heading and every paragraph";
                     }});
    table.push_back({"HTML of unclosed <p>",
                     [](const QString& dir, int n) {
                         return write(dir, QStringLiteral("paras-%1.html").arg(n), "<h1>Title</h1>" + repeat("<p>" + kWords, n));
                     },
                     3000,
                     [](const Result& r, int n) {
                         expectDocument(r);
                         EXPECT_EQ(r->sections.size(), n + 1);
                     }});
    table.push_back({"HTML nested far deeper than 256 levels",
                     [](const QString& dir, int n) {
                         return write(dir, QStringLiteral("deep-%1.html").arg(n), repeat("<div>", n) + "Deep text here." + repeat("</div>", n));
                     },
                     20000, [](const Result& r, int) {
                         expectDocument(r);
                         ASSERT_EQ(r->sections.size(), 1);
                         EXPECT_EQ(r->sections[0].content, QStringLiteral("Deep text here."));
                     }});
    table.push_back({"HTML nested deep with end tags that close nothing",
                     [](const QString& dir, int n) {
                         return write(dir, QStringLiteral("stray-%1.html").arg(n),
                                      repeat("<span>", n) + "Kept words. " + repeat("</div>", n) + "After them.");
                     },
                     10000, [](const Result& r, int) {
                         expectDocument(r);
                         EXPECT_EQ(r->sections.value(0).content, QStringLiteral("Kept words. After them."));
                     }});
    table.push_back({"Markdown of unclosed link brackets",
                     [](const QString& dir, int n) { return write(dir, QStringLiteral("brackets-%1.md").arg(n), repeat("[a", n)); },
                     20000,
                     [](const Result& r, int n) {
                         expectDocument(r);
                         EXPECT_EQ(r->sections.value(0).content.size(), 2 * n);
                     },
                     {}, 24, 512}); // cmark's tree takes a few hundred bytes per bracket
    table.push_back({"Markdown of unclosed image brackets",
                     [](const QString& dir, int n) { return write(dir, QStringLiteral("images-%1.md").arg(n), repeat("![a](", n)); },
                     10000, [](const Result& r, int) { expectDocument(r); }, {}, 24, 512});
    table.push_back({"Word document holding a lot of text",
                     [](const QString& dir, int n) {
                         QString body;
                         for (int i = 0; i < n; ++i)
                             body += docxParagraph(QString::fromUtf8(repeat(kWords, 8)), i % 50 == 0 ? 36 : 0);
                         return docx(dir, QStringLiteral("long-%1.docx").arg(n), body);
                     },
                     2000,
                     [](const Result& r, int n) {
                         expectDocument(r);
                         EXPECT_EQ(r->metadata.wordCount, qint64(n) * 8 * 12);
                     }});
    return table;
}

} // namespace

TEST(ParserBounds, CraftedInputsStayLinearInTimeAndMemory)
{
    QTemporaryDir dir;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        Measure at[3];
        for (int k = 0; k < 3; ++k) {
            const int n = row.n << k;
            const QString path = row.make(dir.path(), n);
            at[k] = measure(path, row.tighten);
            row.check(at[k].result, n);
            const qint64 characters = at[k].result ? at[k].result->metadata.characterCount : 0;
            const double allowed = row.bytesPerCharacter * double(characters) + row.bytesPerFileByte * double(QFileInfo(path).size()) + 48e6;
            EXPECT_LE(double(at[k].peakBytes), allowed) << "n = " << n << ": " << at[k].peakBytes / 1e6 << " MB for " << characters << " characters";
        }
        std::printf("%-58s CPU ms %7.1f %7.1f %7.1f   peak MB %6.1f %6.1f %6.1f\n", row.name, at[0].seconds * 1e3, at[1].seconds * 1e3,
                    at[2].seconds * 1e3, at[0].peakBytes / 1e6, at[1].peakBytes / 1e6, at[2].peakBytes / 1e6);
        // Two doublings of the input: linear work grows four-fold, quadratic sixteen-fold.
        EXPECT_LE(at[2].seconds, 8 * at[0].seconds + 0.02)
            << "CPU seconds " << at[0].seconds << ", " << at[1].seconds << ", " << at[2].seconds;
        EXPECT_LE(double(at[2].peakBytes), 8.0 * double(at[0].peakBytes) + 16e6)
            << "peak MB " << at[0].peakBytes / 1e6 << ", " << at[1].peakBytes / 1e6 << ", " << at[2].peakBytes / 1e6;
    }
}

TEST(ParserBounds, WhatOnceReadAsEmptyNowReadsOrSaysWhy)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString path;
        std::function<void(const Result&)> check;
    };
    QByteArray utf16 = QByteArray("\xff\xfe");
    {
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        utf16 += encoder.encode(QStringLiteral("<html><body><h1>Wide</h1><p>Text in UTF-16 reads as well.</p></body></html>"));
    }
    const Case cases[] = {
        {"a heading and two paragraphs that are never closed",
         write(dir.path(), "open.html", "<h1>Title</h1><p>First paragraph here<p>Second paragraph here"),
         [](const Result& r) {
             expectDocument(r);
             ASSERT_EQ(r->sections.size(), 3);
             EXPECT_EQ(r->sections[1].content, QStringLiteral("First paragraph here"));
             EXPECT_EQ(r->sections[2].content, QStringLiteral("Second paragraph here"));
         }},
        {"a UTF-16 page", write(dir.path(), "wide.html", utf16),
         [](const Result& r) {
             expectDocument(r);
             ASSERT_EQ(r->sections.size(), 2);
             EXPECT_EQ(r->sections[1].content, QStringLiteral("Text in UTF-16 reads as well."));
         }},
        {"an EPUB whose chapters lie outside the book",
         epub(dir.path(), "outside.epub", "OEBPS/c.opf", opf("<item id=\"a\" href=\"../../x.xhtml\"/>", "<itemref idref=\"a\"/>"),
              {{"x.xhtml", "<p>Never reached from here.</p>"}}),
         [](const Result& r) { expectError(r, "outside the book"); }},
        {"an empty text file", write(dir.path(), "empty.txt", ""), [](const Result& r) { expectError(r, "The file is empty"); }},
        {"an empty Markdown file", write(dir.path(), "empty.md", ""), [](const Result& r) { expectError(r, "The file is empty"); }},
        {"an empty page", write(dir.path(), "empty.html", ""), [](const Result& r) { expectError(r, "The file is empty"); }},
        {"an empty book", write(dir.path(), "empty.epub", ""), [](const Result& r) { expectError(r, "The file is empty"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(DocumentParserFactory::parser(c.path)->parse(c.path));
    }
}

TEST(ParserBounds, AParseStopsWhenCancelledOrPastItsTimeLimit)
{
    QTemporaryDir dir;
    const QString book = write(dir.path(), "long.md", repeat("# Part\n\n" + kWords + "\n\n", 20000));
    std::stop_source stop;
    stop.request_stop();
    ParseLimits cancelled(stop.get_token());
    const auto r = MarkdownParser().parse(book, cancelled);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), DocumentError::Kind::cancelled);

    for (const char* name : {"long.md", "long.html", "long.txt", "long.epub"}) {
        const QString path = QLatin1String(name).endsWith(QLatin1String(".epub"))
                                 ? epub(dir.path(), name, "c.opf", opf("<item id=\"c\" href=\"c.xhtml\"/>", "<itemref idref=\"c\"/>"),
                                        {{"c.xhtml", repeat("<p>" + kWords, 20000)}})
                                 : write(dir.path(), name, repeat("<p>" + kWords + "\n\n", 20000));
        ParseLimits overdue(std::stop_token(), std::chrono::milliseconds(-1));
        const auto late = DocumentParserFactory::parser(path)->parse(path, overdue);
        ASSERT_FALSE(late.has_value()) << name;
        EXPECT_TRUE(late.error().errorDescription().contains("took longer than")) << name << ": " << late.error().errorDescription().toStdString();
    }
}
