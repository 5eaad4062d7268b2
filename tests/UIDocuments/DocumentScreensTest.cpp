// The document screens: the library (empty page, rows, a failed import shown, delete), the
// reader (play from the selected section, skip toggles that keep each other, the position
// recorded only after reading, the speed menu), the sheets, the shared views; and screenshots.

#include "Base/Theme.h"
#include "Documents/Library/DocumentManager.h"
#include "Documents/Parsing/DocumentParsers.h"
#include "Platform/Clock.h"
#include "Screenshots.h"
#include "Speech/ReadAloudEngine.h"
#include "Speech/SpeechTestDoubles.h"
#include "TestSupport.h"
#include "UI/Documents/DocumentScreens.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class NoAnalysis : public DocumentLanguageAnalysis {
public:
    QList<NameToken> nameTokens(const QString&) override { return {}; }
    QList<WordToken> wordTokens(const QString&) override { return {}; }
    std::optional<QString> dominantLanguage(const QString&) override { return std::nullopt; }
};

DocumentSection section(SectionType type, const QString& content, std::optional<QString> title = std::nullopt, qint64 level = 0)
{
    DocumentSection s;
    s.type = type;
    s.content = content;
    s.title = std::move(title);
    s.level = level;
    return s;
}

DocumentTag tag(const QString& name, TagType type)
{
    DocumentTag t;
    t.name = name;
    t.type = type;
    return t;
}

ParsedDocument sampleDocument(const QString& title)
{
    ParsedDocument d;
    d.title = title;
    d.author = QStringLiteral("A. Writer");
    d.createdAt = d.importedAt = QDateTime(QDate(2025, 4, 2), QTime(10, 0), Qt::UTC);
    d.sourceType = DocumentSourceType::pdf;
    DocumentSection chapter = section(SectionType::chapter, "The Beginning", "The Beginning", 1);
    chapter.tags = {tag("Chapter", TagType::chapter)};
    DocumentSection body = section(SectionType::paragraph, "It was a bright cold day in April, and the clocks were striking thirteen.");
    body.tags = {tag("April", TagType::date), tag("Winston", TagType::person)};
    DocumentSection code = section(SectionType::code, "let x = 1");
    code.shouldSkipTTS = true;
    d.sections = {chapter, body, code, section(SectionType::heading, "Details", "Details", 2), section(SectionType::paragraph, "More words follow here.")};
    d.tags = {tag("Clocks", TagType::keyword), tag("April", TagType::keyword), tag("Day", TagType::keyword), tag("Bright", TagType::keyword),
              tag("Cold", TagType::keyword)};
    d.metadata.wordCount = 30;
    return d;
}

class DocumentScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReadAloudEngine::Dependencies deps;
        deps.synthesizer = &synth;
        deps.kokoro = &kokoro;
        deps.isKokoroModelDownloaded = [] { return false; };
        deps.isMeetingRecordingActive = [] { return false; };
        readAloud = std::make_unique<ReadAloudEngine>(std::move(deps));
        services.readAloud = [this] { return readAloud.get(); };
        services.isKokoroDownloaded = [] { return false; };
        services.pickImportFile = [this](QWidget*) { return pickedFile; };
    }
    std::unique_ptr<DocumentManager> makeManager()
    {
        return std::make_unique<DocumentManager>(DocumentStorage(data.path()), std::make_shared<DocumentTagger>(std::make_shared<NoAnalysis>()));
    }
    QTemporaryDir data, files;
    RecordingSynthesizer synth;
    HeldKokoro kokoro;
    std::unique_ptr<ReadAloudEngine> readAloud;
    DocumentScreenServices services;
    QString pickedFile;
};

template <typename T>
QList<T*> visible(QWidget* root, const QString& name)
{
    QList<T*> out;
    for (T* w : root->findChildren<T*>(name))
        if (!w->isHidden())
            out.append(w);
    return out;
}

} // namespace

TEST_F(DocumentScreens, EmptyLibraryOffersImportAndShowsAFailure)
{
    auto manager = makeManager();
    DocumentLibraryView view(*manager, services);
    EXPECT_EQ(view.findChildren<QWidget*>("emptyLibrary").size(), 1);
    EXPECT_EQ(view.findChild<QLabel*>("librarySummary")->text().left(13), QStringLiteral("0 documents •"));
    // Every format the import reads has its chip.
    QStringList chips;
    for (TagBadge* b : view.findChild<QWidget*>("emptyLibrary")->findChildren<TagBadge*>())
        chips << b->text();
    for (const char* format : {"pdf", "docx", "epub", "txt", "rtf", "md", "html"}) {
        EXPECT_NE(DocumentParserFactory::parser(QStringLiteral("book.") + format), nullptr) << format;
        EXPECT_TRUE(chips.contains(QString::fromLatin1(format).toUpper())) << format << " has no chip: " << chips.join(' ').toStdString();
    }
    view.importFile(files.filePath("book.pages"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !view.importErrorText().isEmpty(); }));
    EXPECT_EQ(view.importErrorText(), QStringLiteral("Import failed: This file format is not supported"));
}

TEST_F(DocumentScreens, LibraryRowsSearchAndDelete)
{
    auto manager = makeManager();
    ASSERT_TRUE(manager->storage().writeDocument(sampleDocument("Nineteen")).has_value());
    ParsedDocument other = sampleDocument("Other Story");
    other.tags.clear();
    ASSERT_TRUE(manager->storage().writeDocument(other).has_value());
    manager = makeManager();
    DocumentLibraryView view(*manager, services);
    EXPECT_EQ(view.findChildren<QWidget*>("documentRow").size(), 2);
    EXPECT_TRUE(view.findChild<QLabel*>("librarySummary")->text().startsWith("2 documents • "));
    QStringList texts;
    for (QLabel* l : view.findChildren<QLabel*>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains("+2")) << "five tags: three badges and +2";
    EXPECT_TRUE(texts.contains("PDF   •   5 sections   •   < 1 min"));
    view.findChild<QLineEdit*>("documentSearch")->setText("nine");
    TestSupport::pump(50ms);
    EXPECT_EQ(manager->filteredDocuments().size(), 1);
    int rows = 0;
    for (QWidget* w : view.findChildren<QWidget*>("documentRow"))
        rows += w->parent() ? 1 : 0;
    EXPECT_GE(rows, 1);
    EXPECT_EQ(view.findChildren<QWidget*>("emptyLibrary").size(), 0) << "a search never brings back the empty page";

    const QUuid id = manager->documents().first().id;
    view.confirmDelete(id);
    auto* box = view.findChild<QMessageBox*>("deleteConfirmation");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Are you sure you want to delete \"%1\"? This action cannot be undone.").arg(manager->documents().first().title));
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "Delete")
            b->click();
    EXPECT_EQ(manager->documents().size(), 1);
}

// An export the file manager can show is shown there; one it cannot is not opened with whatever
// handles folders: the reader says where the file went, the home folder written as "~".
TEST_F(DocumentScreens, AnExportIsShownInTheFileManagerOrSaysWhereItWent)
{
    auto manager = makeManager();
    const ParsedDocument d = sampleDocument("Export");
    ASSERT_TRUE(manager->storage().writeDocument(d).has_value());
    manager = makeManager();
    const QString path = TestSupport::homeFolder() + "/Documents/Quorvel/Voiceovers/Export.wav";
    for (const bool fileManager : {true, false}) {
        QStringList revealed;
        services.reveal = [&](const QString& p, std::function<void()> notShown) {
            revealed << p;
            if (!fileManager)
                notShown();
        };
        DocumentReaderView reader(d.id, *manager, services);
        reader.showExported(path);
        EXPECT_EQ(revealed, QStringList{path});
        EXPECT_EQ(reader.savedText(), fileManager ? QString() : QStringLiteral("Saved to ~/Documents/Quorvel/Voiceovers/Export.wav")) << fileManager;
    }
}

// Export Audio proposes the voice-overs folder, where the Library looks for read-aloud exports:
// the save dialog opens there (made if missing), never in the process's working folder.
TEST_F(DocumentScreens, ExportAudioProposesTheVoiceoversFolder)
{
    const QString voiceovers = TestSupport::homeFolder() + "/Documents/Quorvel/Voiceovers";
    QDir(voiceovers).removeRecursively();
    DocumentReaderEngine engine(readAloud.get(), DocumentReadingSettings());
    const QList<std::pair<QString, QString>> cases = {
        {"Quarterly Review", "Quarterly Review.wav"},
        {"Q1/Q2 plan", "Q1-Q2 plan.wav"}, // one file in the folder, not a folder "Q1" below it
    };
    for (const auto& [title, proposedName] : cases) {
        QStringList proposed;
        services.pickExportFile = [&](QWidget*, const QString& path) {
            proposed << path;
            return QString(); // cancelled: nothing is exported
        };
        ExportAudioSheet sheet(sampleDocument(title), VoiceOption::system("English_(America)", "US"), engine, services);
        sheet.findChild<QPushButton*>("exportButton")->click();
        ASSERT_EQ(proposed.size(), 1) << title.toStdString();
        EXPECT_EQ(proposed.first().toStdString(), (voiceovers + "/" + proposedName).toStdString());
        EXPECT_TRUE(QFileInfo(voiceovers).isDir());
        EXPECT_FALSE(engine.isExporting());
    }
}

TEST_F(DocumentScreens, OneDocumentOfOneSectionIsCountedInTheSingular)
{
    auto manager = makeManager();
    ParsedDocument single = sampleDocument("Single");
    single.sections = {section(SectionType::paragraph, "Just one section of words here.")};
    single.metadata.wordCount = 1;
    ASSERT_TRUE(manager->storage().writeDocument(single).has_value());
    manager = makeManager();
    DocumentLibraryView view(*manager, services);
    EXPECT_TRUE(view.findChild<QLabel*>("librarySummary")->text().startsWith("1 document • "))
        << view.findChild<QLabel*>("librarySummary")->text().toStdString();
    QStringList texts;
    for (QLabel* l : view.findChildren<QLabel*>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains("PDF   •   1 section   •   < 1 min")) << texts.join(" | ").toStdString();
    DocumentReaderView reader(single.id, *manager, services);
    texts.clear();
    for (QLabel* l : reader.findChildren<QLabel*>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains("1 section • 1 word • < 1 min")) << texts.join(" | ").toStdString();
}

TEST_F(DocumentScreens, TheRunningImportShowsItsFileAndCancelsWithoutAnError)
{
    // A parse that runs until it is stopped: the import only ends by Cancel.
    DocumentManager manager(DocumentStorage(data.path()), std::make_shared<DocumentTagger>(std::make_shared<NoAnalysis>()),
                            [](const QString&, ParseLimits& limits) -> DocumentManager::ImportResult {
                                while (!limits.interrupted())
                                    QThread::msleep(5);
                                return std::unexpected(*limits.interrupted());
                            });
    DocumentLibraryView view(manager, services);
    const QString path = files.filePath("long book.txt");
    QFile book(path);
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write("Words");
    book.close();
    view.importFile(path);
    auto* row = view.findChild<QWidget*>("importRow");
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(view.findChild<QLabel*>("importStatus")->text(), QStringLiteral("Importing long book.txt…"));
    view.findChild<QPushButton*>("cancelImportButton")->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !manager.isImporting(); }));
    EXPECT_TRUE(row->isHidden());
    EXPECT_TRUE(view.importErrorText().isEmpty()) << "a cancelled import is no failure";
    EXPECT_FALSE(manager.importError().has_value());
    EXPECT_TRUE(manager.documents().isEmpty());
}

TEST_F(DocumentScreens, ReaderPlaysFromTheSelectionKeepsToggledSkipsAndRecordsPosition)
{
    auto manager = makeManager();
    const ParsedDocument d = sampleDocument("Reader");
    ASSERT_TRUE(manager->storage().writeDocument(d).has_value());
    manager = makeManager();
    {
        DocumentReaderView reader(d.id, *manager, services);
        reader.closeReader();
        EXPECT_FALSE(QFile::exists(manager->storage().progressPath(d.id))) << "nothing was read";
    }
    DocumentReaderView reader(d.id, *manager, services);
    reader.toggleSkip(d.sections[1].id);
    reader.toggleSkip(d.sections[4].id);
    const auto stored = makeManager()->document(d.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->sections[1].shouldSkipTTS);
    EXPECT_TRUE(stored->sections[4].shouldSkipTTS) << "the second toggle kept the first";
    reader.toggleSkip(d.sections[4].id);

    reader.selectSection(d.sections[3].id);
    reader.play();
    ASSERT_TRUE(reader.engine().isReading());
    ASSERT_FALSE(synth.spoken.isEmpty());
    EXPECT_EQ(synth.spoken.last().utterance.text, QStringLiteral("Details"));
    EXPECT_EQ(visible<QLabel>(&reader, "readingStatus").first()->text(), QStringLiteral("Reading"));
    reader.play();
    EXPECT_EQ(visible<QLabel>(&reader, "readingStatus").first()->text(), QStringLiteral("Paused"));
    reader.play();

    reader.setSpeed(1.5);
    EXPECT_FLOAT_EQ(readAloud->speechRate(), 1.5f);
    EXPECT_FLOAT_EQ(manager->readingSettings().speechRate, 1.5f);

    reader.closeReader();
    QFile f(manager->storage().progressPath(d.id));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(DocumentStorage::progressFromBytes(f.readAll())->lastSectionIndex, 3) << "the position in the document";
}

TEST_F(DocumentScreens, SheetsAndSharedViews)
{
    auto manager = makeManager();
    DocumentReadingSettingsView settings(*manager);
    for (QCheckBox* box : settings.findChildren<QCheckBox*>())
        if (box->text() == "Skip Code Blocks")
            box->setChecked(false);
    EXPECT_TRUE(manager->readingSettings().skipCode) << "only Done saves";
    settings.findChild<QPushButton*>("settingsDone")->click();
    EXPECT_FALSE(manager->readingSettings().skipCode);

    DocumentReaderEngine engine(readAloud.get(), DocumentReadingSettings());
    ExportAudioSheet noVoice(sampleDocument("X"), std::nullopt, engine, services);
    EXPECT_FALSE(noVoice.findChild<QPushButton*>("exportButton")->isEnabled());
    ParsedDocument empty;
    ExportAudioSheet failing(empty, VoiceOption::system("English_(America)", "US"), engine, services);
    failing.exportTo(files.filePath("x.wav"));
    EXPECT_EQ(failing.errorText(), QStringLiteral("No sections available to export"));

    EXPECT_EQ(SectionRow::preview(QString(100, 'a')), QString(100, 'a'));
    EXPECT_EQ(SectionRow::preview(QString(101, 'a')), QString(100, 'a') + "...");
    const auto none = FlowLayout::arrange({}, 200, 4);
    EXPECT_EQ(none.size, QSizeF(200, 0));
    const auto rows = FlowLayout::arrange({QSizeF(80, 10), QSizeF(80, 12), QSizeF(80, 10), QSizeF(300, 10)}, 200, 4);
    EXPECT_EQ(rows.offsets, (QList<QPointF>{{0, 0}, {84, 0}, {0, 16}, {0, 30}}));
    EXPECT_EQ(rows.size, QSizeF(200, 40));
    const auto unspecified = FlowLayout::arrange({QSizeF(10, 5), QSizeF(10, 5)}, 0, 4);
    EXPECT_EQ(unspecified.offsets, (QList<QPointF>{{0, 0}, {0, 9}}));
    EXPECT_EQ(tagColor(TagType::person), QColor("#8B5CF6"));
    EXPECT_EQ(tagColor(TagType::references), tagColor(TagType::index));
}

TEST(DocumentScreensDesktop, Screenshots)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Theme::applyAppearance(*qApp, "dark");
    QTemporaryDir data;
    DocumentManager manager{DocumentStorage(data.path()), std::make_shared<DocumentTagger>(std::make_shared<NoAnalysis>())};
    DocumentScreenServices services;
    services.isKokoroDownloaded = [] { return false; };
    {
        DocumentLibraryView empty(manager, services);
        empty.resize(900, 650);
        empty.move(40, 40);
        empty.show();
        Screenshots::expectLooksRight(Screenshots::shoot(&empty, "documents-library-empty"), Color::accent(), "empty library");
    }
    const ParsedDocument d = sampleDocument("Nineteen Eighty");
    ASSERT_TRUE(manager.updateDocument(d));
    DocumentManager filled{DocumentStorage(data.path()), std::make_shared<DocumentTagger>(std::make_shared<NoAnalysis>())};
    DocumentLibraryView library(filled, services);
    library.resize(900, 650);
    library.move(40, 40);
    library.show();
    Screenshots::expectLooksRight(Screenshots::shoot(&library, "documents-library"), Color::accent(), "library");
    {
        DocumentManager importing{DocumentStorage(data.path()), std::make_shared<DocumentTagger>(std::make_shared<NoAnalysis>()),
                                  [](const QString&, ParseLimits& limits) -> DocumentManager::ImportResult {
                                      while (!limits.interrupted())
                                          QThread::msleep(5);
                                      return std::unexpected(*limits.interrupted());
                                  }};
        DocumentLibraryView busy(importing, services);
        busy.resize(900, 650);
        busy.move(40, 40);
        busy.show();
        busy.importFile(data.filePath("A Long Book.epub"));
        Screenshots::expectLooksRight(Screenshots::shoot(&busy, "documents-importing"), Color::accent(), "library while importing");
        importing.cancelImport();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !importing.isImporting(); }));
    }
    library.openDocument(d.id);
    ASSERT_TRUE(library.reader());
    DocumentReaderView* reader = library.reader();
    reader->selectSection(d.sections[1].id);
    reader->move(60, 60);
    Screenshots::expectLooksRight(Screenshots::shoot(reader, "documents-reader"), Color::accent(), "reader");
    auto* settings = new DocumentReadingSettingsView(filled, reader);
    settings->move(80, 80);
    settings->show();
    Screenshots::expectLooksRight(Screenshots::shoot(settings, "documents-reading-settings"), Color::accent(), "settings sheet");
    settings->close();
    ExportAudioSheet sheet(d, VoiceOption::defaultVoice(), reader->engine(), services);
    sheet.move(80, 80);
    sheet.show();
    Screenshots::expectLooksRight(Screenshots::shoot(&sheet, "documents-export"), Color::accent(), "export sheet");
    reader->closeReader();
}
