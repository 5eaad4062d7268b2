// Damaged input: every fixture truncated and byte-flipped (seeded), empty and random files of
// each format. Each gives a document or a DocumentError — no crash, no hang — and a failed
// import stores nothing.

#include "Documents/Library/DocumentManager.h"
#include "Documents/Parsing/DocumentParsers.h"
#include "DocumentFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace DocumentFixtures;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QPair<QString, QByteArray>> seeds(const QString& folder)
{
    return {
        {"txt", "Chapter 1: Start\n\nSome text.\n\nINTRODUCTION\n"},
        {"md", "# Title\n\n- item\n```\ncode\n```\n> quote\n[link](x)"},
        {"rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 A;}}\\fs48 Head\\par\\par\\fs24 Body \\'e9 \\u8364? text\\par}"},
        {"html", "<html><head><title>T</title></head><body><h1>One</h1><p>Paragraph text here.</p></body></html>"},
        {"pdf", readAll(handPdf(folder, "seed.pdf", {"CHAPTER 1: START", "Body line"}, {{"Title", "(T)"}}))},
        {"docx", readAll(docx(folder, "seed.docx", docxParagraph("Heading", 48) + "<w:p/>" + docxParagraph("Body text")))},
        {"epub", readAll(epub(folder, "seed.epub", "OEBPS/c.opf",
                              "<dc:title>B</dc:title><item id=\"a\" href=\"ch.xhtml\"/><itemref idref=\"a\"/>",
                              {{"OEBPS/ch.xhtml", "<h1>One</h1><p>Paragraph text.</p>"}}))},
    };
}

} // namespace

TEST(ParserFuzz, DamagedFilesGiveADocumentOrAnError)
{
    QTemporaryDir dir;
    QRandomGenerator random(20260417);
    int documents = 0, errors = 0;
    for (const auto& [extension, seed] : seeds(dir.path())) {
        ASSERT_FALSE(seed.isEmpty()) << extension.toStdString();
        QList<QByteArray> corpus{QByteArray(), seed};
        for (int i = 0; i < 12; ++i)
            corpus.append(seed.left(qsizetype(random.bounded(int(seed.size())))));
        for (int i = 0; i < 24; ++i) {
            QByteArray flipped = seed;
            for (int k = 0; k < 1 + i % 4; ++k)
                flipped[random.bounded(int(flipped.size()))] = char(random.bounded(256));
            corpus.append(flipped);
        }
        for (int i = 0; i < 4; ++i) {
            QByteArray noise(qsizetype(random.bounded(1, 4096)), '\0');
            for (char& c : noise)
                c = char(random.bounded(256));
            corpus.append(noise);
        }
        const auto parser = DocumentParserFactory::parser("x." + extension);
        ASSERT_TRUE(parser);
        for (qsizetype i = 0; i < corpus.size(); ++i) {
            const QString path = write(dir.path(), QStringLiteral("case-%1.%2").arg(i).arg(extension), corpus[i]);
            const auto result = parser->parse(path);
            if (result) {
                ++documents;
                EXPECT_GE(result->metadata.wordCount, 0);
            } else {
                ++errors;
                EXPECT_FALSE(result.error().errorDescription().isEmpty());
            }
        }
    }
    EXPECT_GT(documents, 0);
    EXPECT_GT(errors, 0);
}

TEST(ParserFuzz, AFailedImportStoresNothing)
{
    QTemporaryDir files, data;
    DocumentManager manager{DocumentStorage(data.path())};
    const QStringList broken{write(files.path(), "a.pdf", "%PDF-1.4 broken"), write(files.path(), "b.epub", "PK\x03\x04garbage"),
                             write(files.path(), "c.docx", QByteArray(300, 'x')), write(files.path(), "d.rtf", "not rtf")};
    for (const QString& path : broken) {
        bool finished = false;
        manager.importDocument(path, [&](const DocumentManager::ImportResult& r) {
            EXPECT_FALSE(r.has_value()) << path.toStdString();
            finished = true;
        });
        ASSERT_TRUE(TestSupport::waitFor([&] { return finished; }, std::chrono::seconds(30)));
        EXPECT_TRUE(manager.importError().has_value());
    }
    EXPECT_TRUE(manager.documents().isEmpty());
    EXPECT_TRUE(QDir(manager.storage().documentsDirectory()).entryList(QDir::Files).isEmpty());
}
