// A long PDF's pages are read by several threads at once: the sections still come in page order,
// and the limits end the parse with the same errors as a parse page by page.

#include "Documents/Parsing/DocumentParsers.h"
#include "DocumentFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int kPages = 64;

QString longPdf(const QTemporaryDir& dir)
{
    QList<QStringList> pages;
    for (int p = 1; p <= kPages; ++p)
        pages.append({QStringLiteral("Page %1 holds words of its own.").arg(p), QString(), QStringLiteral("Its second paragraph, page %1.").arg(p)});
    return DocumentFixtures::pdfWithPages(dir.path(), QStringLiteral("long.pdf"), pages, QStringLiteral("A long read"));
}

} // namespace

TEST(PdfPages, SectionsComeInPageOrder)
{
    QTemporaryDir dir;
    const QString path = longPdf(dir);
    for (int run = 0; run < 3; ++run) {
        ParseLimits limits;
        const auto d = PDFParser().parse(path, limits);
        ASSERT_TRUE(d.has_value()) << d.error().errorDescription().toStdString();
        QStringList contents;
        for (const DocumentSection& s : d->sections)
            contents << s.content;
        QStringList expected;
        for (int p = 1; p <= kPages; ++p)
            expected << QStringLiteral("Page %1 holds words of its own.").arg(p) << QStringLiteral("Its second paragraph, page %1.").arg(p);
        EXPECT_EQ(contents, expected);
        EXPECT_EQ(d->metadata.pageCount, kPages);
        EXPECT_GT(limits.textTaken(), 0);
    }
}

TEST(PdfPages, LimitsEndTheParseAsPageByPage)
{
    QTemporaryDir dir;
    const QString path = longPdf(dir);
    const struct {
        const char* name;
        std::function<void(ParseLimits&)> tighten;
        bool cancel;
        QString error;
    } rows[] = {
        {"text cap", [](ParseLimits& l) { l.maxTextLength = 500; }, false, ParseLimits::textTooLong(500).errorDescription()},
        {"cancelled", {}, true, ParseLimits::cancelled().errorDescription()},
    };
    for (const auto& row : rows) {
        std::stop_source stop;
        if (row.cancel)
            stop.request_stop();
        ParseLimits limits(stop.get_token());
        if (row.tighten)
            row.tighten(limits);
        const auto d = PDFParser().parse(path, limits);
        ASSERT_FALSE(d.has_value()) << row.name;
        EXPECT_EQ(d.error().errorDescription(), row.error) << row.name;
    }
}
