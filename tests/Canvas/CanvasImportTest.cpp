// A parsed document as canvas nodes (the Part's table of sizes and layouts), and the copy of an
// imported file kept with the canvas (names, records, an unavailable container).

#include "Canvas/CanvasAttachments.h"
#include "Canvas/CanvasDocumentImport.h"
#include "Canvas/CanvasViewModel.h"
#include "Platform/AppPaths.h"

#include "FileModes.h"
#include "StdoutCapture.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using Canvas = TranscriptionDynamicCanvas;
using Node = Canvas::CanvasNode;
using Frame = Canvas::CanvasFrame;

namespace {
DocumentSection heading(qint64 level, const std::optional<QString>& title, const QString& content = "heading text")
{
    DocumentSection s;
    s.level = level;
    s.title = title;
    s.content = content;
    s.type = SectionType::heading;
    return s;
}
DocumentSection body(const QString& text, SectionType type = SectionType::paragraph)
{
    DocumentSection s;
    s.content = text;
    s.type = type;
    return s;
}
ParsedDocument document(const QString& title, const QList<DocumentSection>& sections)
{
    ParsedDocument d;
    d.title = title;
    d.sections = sections;
    return d;
}
QList<Node> shells(const QList<Node>& nodes)
{
    QList<Node> out;
    for (const Node& n : nodes)
        if (n.kind == Canvas::NodeKind::shell)
            out << n;
    return out;
}
const Node& byTitle(const QList<Node>& nodes, const QString& title)
{
    for (const Node& n : nodes)
        if (n.title == title)
            return n;
    static Node none;
    ADD_FAILURE() << "no node titled " << title.toStdString();
    return none;
}
}

TEST(CanvasImport, AHeadingWithTwoTextsGivesA248HighShell)
{
    const Canvas canvas = CanvasDocumentImport::canvasNodesFromDocument(
        document("Doc", {heading(1, QString("One")), body(QString(100, 'a')), body(QString(200, 'b'))}), QDateTime::currentDateTimeUtc());
    ASSERT_EQ(canvas.nodes.size(), 3);
    EXPECT_EQ(canvas.schemaVersion, 2);
    EXPECT_TRUE(canvas.title.isEmpty());
    EXPECT_TRUE(canvas.attachments.isEmpty());
    const Node& shell = canvas.nodes[0];
    EXPECT_EQ(shell.frame, (Frame{60, 60, 340, 248}));
    EXPECT_EQ(canvas.nodes[1].frame, (Frame{12, 56, 316, 60}));
    EXPECT_EQ(canvas.nodes[2].frame, (Frame{12, 128, 316, 96}));
    EXPECT_EQ(shell.childIDs, (QStringList{canvas.nodes[1].id, canvas.nodes[2].id}));
    EXPECT_EQ(canvas.nodes[2].sortOrder, 1);
    EXPECT_EQ(canvas.nodes[2].parentID, shell.id);
}

TEST(CanvasImport, BlockHeightsByCharacterCount)
{
    const std::vector<std::pair<qsizetype, double>> table = {{0, 60}, {1, 60}, {110, 60}, {111, 78}, {200, 96}, {495, 186}, {496, 200}, {550, 200}, {10000, 200}};
    for (const auto& [characters, height] : table)
        EXPECT_EQ(CanvasDocumentImport::blockHeight(characters), height) << characters;
}

TEST(CanvasImport, TextBeforeTheFirstHeadingGoesIntoAnIntroduction)
{
    const auto titled = CanvasDocumentImport::canvasNodesFromSections({body("first"), body("second"), body("third")}, "Report");
    ASSERT_EQ(shells(titled).size(), 1);
    const Node& intro = titled.first();
    EXPECT_EQ(intro.title, "Report");
    EXPECT_EQ(intro.frame.x, 60);
    EXPECT_EQ(intro.frame.y, 60);
    EXPECT_EQ(intro.frame.w, 340);
    ASSERT_EQ(titled.size(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(titled[i].sortOrder, i - 1);
    EXPECT_EQ(titled[1].content, "first");

    const auto untitled = CanvasDocumentImport::canvasNodesFromSections({body("x"), heading(1, QString("H")), body("y")}, "");
    EXPECT_EQ(untitled.first().title, "Introduction");
    EXPECT_EQ(byTitle(untitled, "Introduction").childIDs.size(), 1) << "only text before the first heading";
}

TEST(CanvasImport, TopLevelShellsGoIntoThreeColumns)
{
    const auto nodes = CanvasDocumentImport::canvasNodesFromSections(
        {heading(1, QString("A")), body("a"), heading(1, QString("B")), heading(1, QString("C")), heading(1, QString("D"))}, "");
    const QList<Node> top = shells(nodes);
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0].frame.x, 60);
    EXPECT_EQ(top[1].frame.x, 460);
    EXPECT_EQ(top[2].frame.x, 860);
    EXPECT_EQ(top[3].frame.x, 60);
    EXPECT_EQ(top[3].frame.y, top[0].frame.y + top[0].frame.h + 40);
    EXPECT_EQ(top[1].frame.h, 80) << "an empty shell is 80 high";
}

TEST(CanvasImport, HeadingsNestOneLevelDownOnly)
{
    const auto nodes = CanvasDocumentImport::canvasNodesFromSections(
        {heading(1, QString("One")), heading(2, QString("Two")), heading(1, QString("Again")), heading(3, QString("Three")),
         heading(4, QString("Four")), heading(6, QString("Six")), body("deep")},
        "");
    const Node& one = byTitle(nodes, "One");
    const Node& two = byTitle(nodes, "Two");
    EXPECT_EQ(two.parentID, one.id);
    EXPECT_EQ(two.frame.w, 340 - 24) << "a nested shell takes its parent's width less 24";
    EXPECT_EQ(one.childIDs, QStringList{two.id});
    const Node& three = byTitle(nodes, "Three");
    EXPECT_FALSE(three.parentID) << "level 3 straight after level 1 stands alone";
    EXPECT_EQ(three.frame.w, 260);
    const Node& four = byTitle(nodes, "Four");
    const Node& six = byTitle(nodes, "Six");
    EXPECT_EQ(four.parentID, three.id);
    EXPECT_EQ(six.parentID, three.id) << "levels past 4 use slot 4 and take their parent from slot 3";
    EXPECT_EQ(six.childIDs.size(), 1) << "body text goes to the deepest open heading";
}

TEST(CanvasImport, HeadingTitlesFromTheirContentAreCutAt60)
{
    const QString sixtyOne = QString(61, 'x');
    const auto nodes = CanvasDocumentImport::canvasNodesFromSections(
        {heading(1, std::nullopt, sixtyOne), heading(1, std::nullopt, QString(60, 'y')), heading(1, QString("  Spaced  "))}, "");
    EXPECT_EQ(nodes[0].title, QString(60, 'x') + QChar(0x2026));
    EXPECT_EQ(nodes[1].title, QString(60, 'y'));
    EXPECT_EQ(nodes[2].title, "Spaced");
}

TEST(CanvasImport, SkippedSectionsGiveNothing)
{
    QList<DocumentSection> skipped;
    for (SectionType t : {SectionType::code, SectionType::footnote, SectionType::reference, SectionType::bibliography, SectionType::tableOfContents})
        skipped << body("content", t);
    skipped << body("   \n\t") << heading(1, QString("Empty heading"), "  ");
    EXPECT_TRUE(CanvasDocumentImport::canvasNodesFromDocument(document("D", skipped), QDateTime::currentDateTimeUtc()).nodes.isEmpty());
}

// ---- attachments ------------------------------------------------------------------------------

namespace {
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = TestSupport::homeFolder() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}
QString attachmentsFolder() { return AppPaths::dataFolder() + "/CloudDocuments/Documents/canvas-attachments"; }
}

TEST(CanvasAttachments, ACopyNamedByAUUIDKeepsTheExtensionAsItIs)
{
    const QString source = writeFile("Report.PDF", "%PDF-1.4 body");
    StdoutCapture log;
    const auto record = CanvasAttachments::importCanvasAttachment(source, QDateTime::currentDateTimeUtc());
    const QString lines = log.text();
    ASSERT_TRUE(record) << record.error().toStdString();
    EXPECT_EQ(record->originalFilename, "Report.PDF");
    EXPECT_EQ(record->fileExtension, "pdf");
    EXPECT_EQ(record->fileSizeBytes, 13);
    ASSERT_TRUE(record->ubiquityRelativePath);
    const QString name = record->ubiquityRelativePath->section('/', 1);
    EXPECT_TRUE(record->ubiquityRelativePath->startsWith("canvas-attachments/"));
    EXPECT_TRUE(name.endsWith(".PDF"));
    EXPECT_EQ(name.size(), 36 + 4);
    EXPECT_NE(name.left(36), record->id);
    const QString copy = attachmentsFolder() + "/" + name;
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "%PDF-1.4 body");
    EXPECT_EQ(FileModes::of(copy), 0600);
    EXPECT_EQ(FileModes::of(AppPaths::dataFolder() + "/CloudDocuments"), 0700);
    EXPECT_TRUE(lines.contains("Saved canvas attachment: " + name)) << lines.toStdString();
    EXPECT_TRUE(QFileInfo::exists(source)) << "the source stays where it is";

    const auto again = CanvasAttachments::importCanvasAttachment(source, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(again);
    EXPECT_NE(again->id, record->id);
    EXPECT_NE(again->ubiquityRelativePath, record->ubiquityRelativePath);
}

TEST(CanvasAttachments, AFileWithoutExtensionGivesANameEndingInADot)
{
    const auto record = CanvasAttachments::importCanvasAttachment(writeFile("README", "text"), QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fileExtension, "");
    EXPECT_TRUE(record->ubiquityRelativePath->endsWith("."));
    EXPECT_EQ(record->ubiquityRelativePath->size(), QString("canvas-attachments/").size() + 37);
}

TEST(CanvasAttachments, AnUnavailableContainerGivesARecordWithoutACopy)
{
    // A regular file where the container folder would be: it cannot be made.
    QDir().mkpath(AppPaths::dataFolder());
    writeFile("data/Halcyra/CloudDocuments", "in the way");
    const QString source = writeFile("notes.md", "# Notes");
    StdoutCapture log;
    const auto record = CanvasAttachments::importCanvasAttachment(source, QDateTime::currentDateTimeUtc());
    const QString lines = log.text();
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->ubiquityRelativePath);
    EXPECT_EQ(record->fileSizeBytes, 7);
    EXPECT_TRUE(lines.contains(QStringLiteral("iCloud container unavailable \u2014 attachment will not sync"))) << lines.toStdString();
}

TEST(CanvasAttachments, ABlockedAttachmentsFolderIsLoggedWithItsReason)
{
    QDir().mkpath(AppPaths::dataFolder() + "/CloudDocuments");
    writeFile("data/Halcyra/CloudDocuments/Documents", "in the way");
    StdoutCapture log;
    const auto record = CanvasAttachments::importCanvasAttachment(writeFile("a.txt", "a"), QDateTime::currentDateTimeUtc());
    const QString lines = log.text();
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->ubiquityRelativePath);
    EXPECT_TRUE(lines.contains("Failed to create attachments directory: ")) << lines.toStdString();
}

TEST(CanvasAttachments, AMissingSourceIsAnErrorAndWritesNothing)
{
    const auto record = CanvasAttachments::importCanvasAttachment(TestSupport::homeFolder() + "/gone.pdf", QDateTime::currentDateTimeUtc());
    ASSERT_FALSE(record);
    EXPECT_TRUE(record.error().contains("gone.pdf"));
    EXPECT_FALSE(QFileInfo::exists(attachmentsFolder()));
}

// A long document (one heading over 80,000 paragraphs) is converted in time linear in its
// sections: each block's shell and each child of a shell is found by its place, not searched
// for. Searching took half a minute here; the linear conversion a fraction of a second.
TEST(CanvasImport, ALongDocumentIsConvertedInTimeLinearInItsSections)
{
    constexpr int paragraphs = 80000;
    QList<DocumentSection> sections{body("Before any heading"), heading(1, QString("Long"))};
    for (int i = 0; i < paragraphs; ++i)
        sections << body(QStringLiteral("Paragraph %1.").arg(i));
    sections << heading(2, QString("Tail")) << body("Last words");
    QElapsedTimer clock;
    clock.start();
    const Canvas canvas = CanvasDocumentImport::canvasNodesFromDocument(document("Book", sections), QDateTime::currentDateTimeUtc());
    const qint64 took = clock.elapsed();
    ASSERT_EQ(canvas.nodes.size(), paragraphs + 5);
    EXPECT_EQ(canvas.nodes.first().title, "Book") << "the introduction shell comes first";
    const Node& long_ = canvas.nodes[2];
    ASSERT_EQ(long_.title, "Long");
    ASSERT_EQ(long_.childIDs.size(), paragraphs + 1); // the paragraphs, then the nested "Tail" shell
    const Node& last = canvas.nodes[2 + paragraphs];
    EXPECT_EQ(last.content, QStringLiteral("Paragraph %1.").arg(paragraphs - 1));
    EXPECT_EQ(last.sortOrder, paragraphs - 1);
    EXPECT_DOUBLE_EQ(last.frame.y, 56.0 + 72.0 * (paragraphs - 1)); // blocks of 60 stacked 12 apart
    EXPECT_EQ(canvas.nodes[3 + paragraphs].parentID, long_.id);
    EXPECT_LT(took, 10000) << "converting " << paragraphs << " paragraphs took " << took << " ms";
}
