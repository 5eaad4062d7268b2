// The Library tab offscreen over real files, the real meeting, subtitle and note stores (the
// notes in the app's SQLite store) and the real project and tag stores: what each chip lists; chips, search and the empty state; what each kind of row offers; deleting with
// its confirmations; opening, copying and reading items; project links that last; and the
// tag manager writing its files.

#include "Meetings/MeetingStorage.h"
#include "Notes/NoteStore.h"
#include "Subtitles/SubtitleStorage.h"
#include "Platform/SharedRegistry.h"
#include "App/ScreenDependencies.h"
#include "State/AppState.h"
#include "UI/Kit/ListScreenWidgets.h"
#include "UI/Kit/ProjectManager.h"
#include "UI/MainWindow/Library/LibraryFileRow.h"
#include "UI/MainWindow/Library/LibraryListView.h"
#include "UI/MainWindow/Library/LibraryMetadataManager.h"
#include "UI/MainWindow/Library/LibraryView.h"
#include "UI/MainWindow/Library/TagManagerSheet.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "StdoutCapture.h"
#include "UI/UITestSupport.h"

using namespace LibraryTest;

namespace {
struct LibraryTab : testing::Test {
    AppStateWorld world;
    ServiceCalls fakes;
    AppState* state = &world.make();
    QStringList opened;
    std::unique_ptr<LibraryView> view;

    void TearDown() override
    {
        view.reset();
        // The shared meeting store is destroyed between tests; its writer must be done by then.
        MeetingStorage::shared().waitForSaves();
    }

    void open()
    {
        LibraryStores stores;
        stores.openWithDefaultApp = [this](const QString& path) {
            opened << path;
            return !path.endsWith(".nohandler");
        };
        view = std::make_unique<LibraryView>(ScreenDependencies::libraryTab(*state), fakes.services(), stores);
        view->resize(1000, 700);
        view->show();
        settle();
    }
    LibraryFileRow* row(const QString& title)
    {
        for (const LibraryFile& f : view->filteredFiles())
            if (view->model().contents().displayTitle(f) == title)
                return view->list()->row(f.id);
        return nullptr;
    }
    QStringList rowTitles() const
    {
        QStringList out;
        for (const LibraryFile& f : view->filteredFiles())
            out << view->model().contents().displayTitle(f);
        return out;
    }
    static QStringList buttonNames(LibraryFileRow* r)
    {
        r->setHovered(true);
        QStringList out;
        for (SymbolToolButton* b : r->buttons())
            if (!b->isHidden())
                out << b->toolTip();
        return out;
    }
    static QStringList menuEntries(LibraryFileRow* r)
    {
        const auto menu = r->makeMenu();
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    static QAction* entry(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
            if (a->menu())
                if (QAction* inner = entry(a->menu(), text))
                    return inner;
        }
        return nullptr;
    }
    /// Confirms (or cancels) the row's delete question.
    void answer(LibraryFileRow* r, bool confirm)
    {
        r->askToDelete();
        QMessageBox* box = r->deleteConfirmation();
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            if ((confirm && b->text() == "Delete") || (!confirm && box->buttonRole(b) == QMessageBox::RejectRole))
                b->click();
        settle();
    }
};

QDateTime hoursAgo(int hours) { return QDateTime::currentDateTime().addSecs(-3600 * hours); }
}

TEST_F(LibraryTab, ChipsSearchAndTheEmptyState)
{
    open();
    EXPECT_TRUE(view->showsEmptyState()) << "nothing saved yet";
    EXPECT_EQ(view->emptyState()->findChild<QLabel*>("libraryEmptyText")->text(), "No transcripts yet");

    write(exportFile("Transcripts", "standup.txt"), "We agreed on the plan", hoursAgo(1));
    write(exportFile("Audio", "interview.wav"), QByteArray(100, '\0'), hoursAgo(2));
    MeetingStorage::shared().addMeeting(meeting("Planning", hoursAgo(3), 600, {"hello"}));
    view->refreshButton()->click();
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_EQ(rowTitles(), QStringList({"We agreed on the plan", "interview", "Planning"}));

    // The first character shows the clear button and filters at once.
    QTest::keyClicks(view->searchField()->field(), "p");
    EXPECT_TRUE(view->searchField()->clearButton()->isVisible());
    EXPECT_EQ(rowTitles(), QStringList({"We agreed on the plan", "Planning"}));
    // A chip changes the list and keeps the search.
    view->chip(LibraryCategory::meetings)->click();
    EXPECT_EQ(rowTitles(), QStringList{"Planning"});
    EXPECT_EQ(view->searchField()->field()->text(), "p");
    EXPECT_TRUE(view->chip(LibraryCategory::meetings)->isChecked());
    EXPECT_FALSE(view->chip(LibraryCategory::all)->isChecked());
    view->chip(LibraryCategory::audio)->click();
    EXPECT_TRUE(view->showsEmptyState()) << "a filter that leaves nothing shows the empty state";
    view->chip(LibraryCategory::all)->click();
    view->searchField()->clearButton()->click();
    EXPECT_TRUE(view->searchField()->field()->text().isEmpty());
    EXPECT_FALSE(view->searchField()->clearButton()->isVisible());
    EXPECT_EQ(rowTitles().size(), 3);

    // Setting the selected tab to the Library gathers again, as refresh does.
    write(exportFile("Transcripts", "later.txt"), "Saved while the tab was open", hoursAgo(0));
    EXPECT_EQ(rowTitles().size(), 3);
    state->windowState().setSelectedTab(AppTab::library);
    EXPECT_EQ(rowTitles().first(), "Saved while the tab was open");
}

// The empty state names what the chosen chip lists, and a search that finds nothing says so.
TEST_F(LibraryTab, TheEmptyStateSaysWhatIsMissing)
{
    open();
    write(exportFile("Transcripts", "standup.txt"), "We agreed on the plan", hoursAgo(1));
    view->refreshButton()->click();
    const auto emptyText = [this] { return view->showsEmptyState() ? view->emptyState()->findChild<QLabel*>("libraryEmptyText")->text() : QString(); };
    const std::pair<LibraryCategory, const char*> rows[] = {
        {LibraryCategory::subtitles, "No subtitle files yet"},
        {LibraryCategory::audio, "No audio files yet"},
        {LibraryCategory::voiceovers, "No voice-overs yet"},
        {LibraryCategory::meetings, "No processed meetings yet"},
    };
    for (const auto& [category, text] : rows) {
        view->chip(category)->click();
        EXPECT_EQ(emptyText(), QString(text)) << text;
    }
    view->chip(LibraryCategory::transcripts)->click();
    EXPECT_EQ(emptyText(), QString()) << "the transcript is listed";
    QTest::keyClicks(view->searchField()->field(), "zebra");
    EXPECT_EQ(emptyText(), QString("Nothing matches \u201Czebra\u201D"));
}

// Each chip lists what exists, whichever store keeps it: a processed meeting, a completed
// subtitle project, a note's recording and a voice-over. A project or a note opens in its own tab
// and is never deleted or shown from here; its source video and its recording stay as they were.
TEST_F(LibraryTab, EachChipListsWhatExistsWhereverItIsKept)
{
    const QString video = TestSupport::homeFolder() + "/Videos/Keynote.mp4";
    write(video, "not really a video", hoursAgo(30));
    const QByteArray videoBytes = read(video);
    SubtitleProject done = SubtitleProject::make(QUuid::createUuid(), "Keynote subtitles", hoursAgo(2), SubtitleProject::fileURL(video), 754, {},
                                                 QString(), SubtitleSourceType::file, SubtitleProject::ProcessingState::completed, 1, QString());
    TranscriptionSegment first, second;
    first.text = "Welcome to the keynote.";
    second.text = "Our roadmap follows.";
    done.segments = {first, second};
    SubtitleProject running = done;
    running.id = QUuid::createUuid();
    running.title = "Still generating";
    running.processingState = SubtitleProject::ProcessingState::processing;
    SubtitleStorage::shared().add(done);
    SubtitleStorage::shared().add(running);

    const QString recording = TestSupport::homeFolder() + "/recordings/groceries.wav";
    write(recording, QByteArray(64, '\0'));
    Meeting spoken = Meeting::make("Groceries", QUrl::fromLocalFile(recording), nullptr, 95);
    spoken.createdAt = hoursAgo(3).toUTC();
    spoken.transcriptText = "Buy bread and apples.";
    const std::optional<qint64> noteId = NoteStore::shared().insert(spoken);
    ASSERT_TRUE(noteId.has_value());
    Meeting typed = Meeting::make("Typed only", std::nullopt, nullptr, 0);
    ASSERT_TRUE(NoteStore::shared().insert(typed).has_value());

    write(exportFile("Voiceovers", "narration.wav"), QByteArray(32, '\0'), hoursAgo(4));
    MeetingRecording processed = meeting("Weekly sync", hoursAgo(5), 23, {"We met."});
    MeetingStorage::shared().addMeeting(processed);
    MeetingStorage::shared().addMeeting(meeting("Still processing", hoursAgo(6), 10, {}, std::nullopt, MeetingRecording::ProcessingState::processing));
    open();

    const std::pair<LibraryCategory, QStringList> chips[] = {
        {LibraryCategory::all, {"Keynote subtitles", "Groceries", "narration", "Weekly sync"}},
        {LibraryCategory::subtitles, {"Keynote subtitles"}},
        {LibraryCategory::audio, {"Groceries"}},
        {LibraryCategory::voiceovers, {"narration"}},
        {LibraryCategory::meetings, {"Weekly sync"}},
    };
    for (const auto& [category, titles] : chips) {
        view->chip(category)->click();
        EXPECT_EQ(rowTitles(), titles) << LibraryCategories::rawValue(category).toStdString();
        EXPECT_FALSE(view->showsEmptyState()) << LibraryCategories::rawValue(category).toStdString();
    }
    view->chip(LibraryCategory::all)->click();

    LibraryFileRow* project = row("Keynote subtitles");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->badge(), QString("SUBTITLE PROJECT"));
    EXPECT_EQ(project->file().durationText(), QString("12 min"));
    EXPECT_EQ(buttonNames(project), QStringList({"Copy", "Read Aloud", "More"}));
    EXPECT_EQ(menuEntries(project), QStringList{"Open in Subtitles"}) << "neither the file manager nor Delete";
    LibraryFileRow* note = row("Groceries");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->badge(), QString("NOTE RECORDING"));
    EXPECT_EQ(menuEntries(note), QStringList{"Open Note"});

    // Its text is searched, copied and read.
    QTest::keyClicks(view->searchField()->field(), "roadmap");
    EXPECT_EQ(rowTitles(), QStringList{"Keynote subtitles"});
    view->searchField()->field()->clear();
    project = row("Keynote subtitles");
    ASSERT_EQ(buttonNames(project).value(0), "Copy");
    project->buttons()[0]->click();
    EXPECT_EQ(fakes.clipboard, "Welcome to the keynote. Our roadmap follows.");
    view->readFileAloud(row("Groceries")->file());
    QCoreApplication::processEvents();
    EXPECT_EQ(state->readAloudStatus().currentReadingText(), "Buy bread and apples.");
    state->stopReading();

    // Opening asks the item's own tab, which finds it waiting there; nothing is opened as a file.
    view->openFile(row("Keynote subtitles")->file());
    EXPECT_EQ(state->windowState().selectedTab(), AppTab::subtitles);
    EXPECT_EQ(state->windowState().pendingItem(), (WindowState::ItemRequest{AppTab::subtitles, done.id.toString(QUuid::WithoutBraces)}));
    view->openFile(row("Groceries")->file());
    EXPECT_EQ(state->windowState().selectedTab(), AppTab::notes);
    EXPECT_EQ(state->windowState().pendingItem(), (WindowState::ItemRequest{AppTab::notes, QString::number(*noteId)}));
    EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();

    // What a row may not ask changes nothing.
    fakes.calls.clear();
    for (const QString& title : {QString("Keynote subtitles"), QString("Groceries")}) {
        view->revealInFinder(row(title)->file());
        view->deleteFile(row(title)->file());
    }
    EXPECT_TRUE(fakes.calls.filter("reveal:").isEmpty()) << fakes.calls.join(", ").toStdString();
    EXPECT_EQ(read(video), videoBytes);
    EXPECT_TRUE(QFileInfo::exists(recording));
    EXPECT_TRUE(SubtitleStorage::shared().project(done.id).has_value());
    EXPECT_TRUE(NoteStore::shared().exists(*noteId));
    EXPECT_EQ(rowTitles(), QStringList({"Keynote subtitles", "Groceries", "narration", "Weekly sync"}));
}

TEST_F(LibraryTab, EachKindOfRowOffersWhatItsItemHas)
{
    write(exportFile("Audio", "interview.wav"), QByteArray(10, '\0'), hoursAgo(1));
    write(exportFile("Audio", "notes.txt"), "Balcony take", hoursAgo(2));
    write(exportFile("Transcripts", "latin1.txt"), QByteArray("caf\xe9"), hoursAgo(3));
    write(exportFile("Subtitles", "talk"), "1\n", hoursAgo(4));
    MeetingStorage::shared().addMeeting(meeting("Planning", hoursAgo(5), 0, {"hello"}));
    open();

    LibraryFileRow* meetingRow = row("Planning");
    ASSERT_NE(meetingRow, nullptr);
    EXPECT_EQ(buttonNames(meetingRow), QStringList({"Read Aloud", "More"}));
    EXPECT_EQ(menuEntries(meetingRow), QStringList({"Open Meeting", "-", "Delete"}));
    EXPECT_EQ(meetingRow->badge(), QString("MEETING")) << "no duration: the badge alone";
    EXPECT_EQ(meetingRow->file().durationText(), std::nullopt);
    EXPECT_EQ(meetingRow->accessibleName(), "Open Planning");

    LibraryFileRow* audio = row("interview");
    EXPECT_EQ(buttonNames(audio), QStringList{"More"});
    EXPECT_EQ(audio->badge(), QString("WAV"));
    EXPECT_EQ(menuEntries(audio), QStringList({"Open in Editor", "Show in File Manager", "-", "Delete"}));

    EXPECT_EQ(buttonNames(row("Balcony take")), QStringList({"Copy", "Read Aloud", "More"})) << ".txt in the Audio folder";
    EXPECT_EQ(row("Balcony take")->badge(), std::nullopt) << "a preview, no badge";

    LibraryFileRow* latin = row("latin1");
    ASSERT_NE(latin, nullptr) << "not UTF-8: the name is the title";
    EXPECT_EQ(latin->badge(), QString("TXT"));
    EXPECT_EQ(buttonNames(latin), QStringList({"Copy", "Read Aloud", "More"}));
    fakes.clipboard = "before";
    latin->buttons()[0]->click();
    EXPECT_EQ(fakes.clipboard, "before") << "copying text that is not UTF-8 does nothing";
    EXPECT_EQ(row("talk")->badge(), QString("")) << "no extension: an empty badge";

    row("Balcony take")->buttons()[0]->click();
    EXPECT_EQ(fakes.clipboard, "Balcony take");

    // "Add to Project" as soon as a project exists, without any change to the rows.
    Project p;
    p.name = "Launch";
    ProjectManager::shared().saveProject(p);
    EXPECT_EQ(menuEntries(audio), QStringList({"Open in Editor", "Show in File Manager", "Add to Project", "-", "Delete"}));

    // Hover shows the buttons and hides the divider; leaving brings the divider back.
    audio->setHovered(false);
    EXPECT_FALSE(audio->isHovered());
    EXPECT_FALSE(audio->buttons()[0]->isVisibleTo(audio));
}

TEST_F(LibraryTab, OpeningRevealingAndReading)
{
    write(exportFile("Transcripts", "standup.txt"), "  Ship on Thursday.\n", hoursAgo(1));
    write(exportFile("Audio", "take.nohandler"), "x", hoursAgo(2));
    MeetingRecording withTranscript = meeting("Planning", hoursAgo(3), 60, {"First we plan.", "Then we build."}, "An overview");
    MeetingRecording summaryOnly = meeting("Review", hoursAgo(4), 60, {}, "Only the overview");
    MeetingRecording neither = meeting("Empty", hoursAgo(5), 60);
    for (const auto& m : {withTranscript, summaryOnly, neither})
        MeetingStorage::shared().addMeeting(m);
    open();

    view->openFile(row("Ship on Thursday.")->file());
    EXPECT_EQ(opened, QStringList{exportFile("Transcripts", "standup.txt")});
    view->revealInFinder(row("Ship on Thursday.")->file());
    EXPECT_EQ(fakes.calls.last(), "reveal:" + exportFile("Transcripts", "standup.txt"));
    view->openFile(row("take")->file());
    ASSERT_TRUE(state->notices().errorToast().has_value()) << "an item no application opens says so";
    EXPECT_EQ(*state->notices().errorToast(), "No application could open “take.nohandler”.");

    // A meeting opens in the Meetings tab, which finds it waiting there.
    QObject::connect(&state->windowState(), &WindowState::selectedTabChanged, [&] { EXPECT_FALSE(state->meetingState().pendingMeetingId().isEmpty()) << "set before the tab changes"; });
    view->openFile(row("Planning")->file());
    EXPECT_EQ(state->windowState().selectedTab(), AppTab::meetings);
    EXPECT_EQ(QUuid::fromString(state->meetingState().pendingMeetingId()), withTranscript.id);
    EXPECT_EQ(opened.size(), 2) << "no file is opened for a meeting";

    auto readText = [&](const QString& title) {
        state->readAloudStatus().setCurrentReadingText(QString());
        view->readFileAloud(row(title)->file());
        QCoreApplication::processEvents();
        return state->readAloudStatus().currentReadingText();
    };
    EXPECT_EQ(readText("Planning"), "First we plan. Then we build.") << "the transcript, never the summary";
    EXPECT_EQ(readText("Review"), "Only the overview");
    EXPECT_EQ(readText("Empty"), "");
    EXPECT_EQ(readText("Ship on Thursday."), "  Ship on Thursday.\n") << "a file is read whole, untrimmed";
    state->stopReading();
}

TEST_F(LibraryTab, DeletingAsksFirstAndSaysWhatGoes)
{
    write(exportFile("Transcripts", "standup.txt"), "Ship it", hoursAgo(1));
    write(exportFile("Audio", "Takes/one.wav"), "1", hoursAgo(50));
    write(exportFile("Audio", "Takes/two/three.wav"), "3", hoursAgo(50));
    setModified(exportFile("Audio", "Takes"), QDateTime::currentDateTime().addDays(-3));
    MeetingStorage::shared().addMeeting(meeting("Planning", hoursAgo(2), 60));
    LibraryMetadataManager& tags = LibraryMetadataManager::shared();
    tags.addTag(tags.tags()[0].id, exportFile("Transcripts", "standup.txt"));
    tags.addTag(tags.tags()[0].id, exportFile("Audio", "Takes/one.wav"));
    open();

    EXPECT_EQ(row("Planning")->deleteTexts(),
              std::make_pair(QString("Delete Meeting?"), QString("Are you sure you want to delete this meeting? This will remove all transcripts and summaries.")));
    EXPECT_EQ(row("Ship it")->deleteTexts(), std::make_pair(QString("Delete File?"), QString("Are you sure you want to delete this file?")));
    EXPECT_EQ(row("Takes")->deleteTexts(),
              std::make_pair(QString("Delete Folder?"), QString("This folder holds 3 items, which will be deleted with it. Are you sure you want to delete this folder?")));

    // Cancel leaves the item; Delete removes it, its day's section when that empties, and its tags.
    // (The file and the meeting, an hour apart, are in two sections when midnight falls between.)
    const qsizetype days = hoursAgo(1).date() == hoursAgo(2).date() ? 2 : 3;
    answer(row("Takes"), false);
    EXPECT_TRUE(QFileInfo::exists(exportFile("Audio", "Takes/two/three.wav")));
    ASSERT_EQ(view->groupedFiles().size(), days);
    answer(row("Takes"), true);
    EXPECT_FALSE(QFileInfo::exists(exportFile("Audio", "Takes")));
    EXPECT_EQ(view->groupedFiles().size(), days - 1) << "the day's section went with its last item";
    EXPECT_FALSE(tags.fileTagAssignments().contains(exportFile("Audio", "Takes/one.wav")));

    answer(row("Ship it"), true);
    EXPECT_FALSE(QFileInfo::exists(exportFile("Transcripts", "standup.txt")));
    EXPECT_TRUE(tags.tagsForFile(exportFile("Transcripts", "standup.txt")).isEmpty()) << "a later file at that path starts untagged";
    EXPECT_EQ(rowTitles(), QStringList{"Planning"});
}

TEST_F(LibraryTab, AFileGoneBeforeItsDeletionStaysListedAndSaysWhy)
{
    write(exportFile("Transcripts", "standup.txt"), "Ship it", hoursAgo(1));
    open();
    QFile::remove(exportFile("Transcripts", "standup.txt"));
    StdoutCapture out;
    answer(row("Ship it"), true);
    EXPECT_EQ(out.text(), "Failed to delete file: No such file or directory\n");
    EXPECT_EQ(rowTitles(), QStringList{"Ship it"}) << "the row stays until the next gathering";
    ASSERT_TRUE(state->notices().errorToast().has_value());
    EXPECT_EQ(*state->notices().errorToast(), "Could not delete “standup.txt”: No such file or directory.");
    view->refreshButton()->click();
    EXPECT_TRUE(view->showsEmptyState());
}

TEST_F(LibraryTab, DeletingAMeetingRemovesItAndItsAudioFromTheStore)
{
    MeetingStorage& storage = MeetingStorage::shared();
    const QString audio = storage.meetingsDirectory() + "/meeting_2026-01-01_10-00-00.m4a";
    write(audio, "audio");
    MeetingRecording m = meeting("Planning", hoursAgo(1), 60);
    m.audioURL = QUrl::fromLocalFile(audio);
    storage.addMeeting(m);
    storage.addMeeting(meeting("Other", hoursAgo(2), 60));
    storage.waitForSaves();
    open();
    answer(row("Planning"), true);
    storage.waitForSaves();
    EXPECT_TRUE(TestSupport::waitFor([&] { return !QFileInfo::exists(audio); })) << "the audio goes once the list is written";
    const QByteArray file = read(storage.storagePath());
    EXPECT_FALSE(file.contains(m.id.toString(QUuid::WithoutBraces).toUpper().toLatin1()));
    EXPECT_TRUE(file.contains("Other"));
    EXPECT_EQ(rowTitles(), QStringList{"Other"});
}

TEST_F(LibraryTab, AProjectLinkSurvivesRefreshAndRelaunch)
{
    write(exportFile("Transcripts", "standup.txt"), "Ship it", hoursAgo(1));
    MeetingStorage::shared().addMeeting(meeting("Planning", hoursAgo(2), 60));
    Project launch;
    launch.name = "Launch";
    ProjectManager::shared().saveProject(launch);
    open();

    auto linked = [&](const QString& title) {
        const auto menu = row(title)->makeMenu();
        QAction* a = entry(menu.get(), "Launch");
        return a && a->isChecked();
    };
    auto toggle = [&](const QString& title) {
        const auto menu = row(title)->makeMenu();
        entry(menu.get(), "Launch")->trigger();
    };
    toggle("Ship it");
    toggle("Planning");
    EXPECT_TRUE(linked("Ship it"));
    EXPECT_EQ(ProjectManager::shared().projects()[0].linkedLibraryItems.size(), 2);

    view->refreshButton()->click();
    EXPECT_TRUE(linked("Ship it")) << "the item's id lasts across gatherings";
    EXPECT_TRUE(linked("Planning"));

    // A new run: the stores read from disk again.
    view.reset();
    SharedRegistry::install(std::make_unique<ProjectManager>());
    open();
    EXPECT_TRUE(linked("Ship it"));
    EXPECT_TRUE(linked("Planning"));
    toggle("Ship it");
    EXPECT_FALSE(linked("Ship it"));
    EXPECT_EQ(ProjectManager::shared().projects()[0].linkedLibraryItems.size(), 1);
}

TEST_F(LibraryTab, TheTagManagerWritesItsFiles)
{
    open();
    LibraryMetadataManager& store = LibraryMetadataManager::shared();
    view->tagsButton()->click();
    auto* sheet = qobject_cast<TagManagerSheet*>(view->tagManager());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->rows().size(), 4);
    EXPECT_FALSE(sheet->notice()->isVisibleTo(sheet));

    // A name of spaces only keeps the add button disabled.
    QTest::keyClicks(sheet->newTagNameField(), "   ");
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    EXPECT_FALSE(sheet->addButton()->toolTip().isEmpty()) << "it says why";
    sheet->newTagNameField()->setText("  Work  ");
    sheet->setNewTagColor(FileTagColor::green);
    sheet->addButton()->click();
    EXPECT_TRUE(sheet->newTagNameField()->text().isEmpty());
    EXPECT_EQ(sheet->newTagColor(), FileTagColor::green) << "the colour stays for the next tag";
    ASSERT_EQ(store.tags().size(), 5);
    EXPECT_EQ(store.tags().last().name, "Work");
    EXPECT_EQ(store.tags().last().colorName, "green");
    EXPECT_NE(store.tags().last().id, store.tags()[1].id) << "a second tag named Work";
    EXPECT_TRUE(read(store.tagsURL()).contains(R"("name":"Work","colorName":"green")"));

    // Rename to spaces, recolour; a cancelled edit leaves the tag.
    TagRow* important = sheet->rows()[0];
    important->setHovered(true);
    EXPECT_TRUE(important->editButton()->isVisible());
    important->editButton()->click();
    EXPECT_TRUE(important->isEditing());
    important->nameField()->setText("Urgent");
    important->setEditedColor(FileTagColor::orange);
    important->cancelButton()->click();
    EXPECT_EQ(store.tags()[0].name, "Important");
    important->editButton()->click();
    EXPECT_EQ(important->nameField()->text(), "Important") << "edit fills the field from the tag";
    important->nameField()->setText("   ");
    important->saveButton()->click();
    EXPECT_EQ(store.tags()[0].name, "");
    EXPECT_EQ(store.tags()[0].colorName, "red");

    // Delete at once, from the list and from the files that carried it.
    const QUuid archive = store.tags()[3].id;
    store.addTag(archive, "/m/x.txt");
    TagRow* archiveRow = sheet->row(archive);
    archiveRow->setHovered(true);
    archiveRow->deleteButton()->click();
    settle();
    EXPECT_EQ(sheet->rows().size(), 4);
    EXPECT_EQ(read(store.metadataURL()), R"({"\/m\/x.txt":[]})");
    const QList<FileTag> all = store.tags();
    for (const FileTag& t : all)
        store.deleteTag(t.id);
    settle();
    EXPECT_TRUE(sheet->showsEmptyState());
    sheet->accept();
    settle();
    EXPECT_EQ(view->tagManager(), nullptr);
}

TEST_F(LibraryTab, TheTagManagerSaysWhenTheTagFileWasSetAside)
{
    write(TestSupport::homeFolder() + "/data/Halcyra/Library/tags.json", "{broken");
    open();
    view->showTagManager();
    auto* sheet = qobject_cast<TagManagerSheet*>(view->tagManager());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->notice()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->notice()->text().startsWith("tags.json could not be read; it was kept as tags.json.unreadable-"))
        << sheet->notice()->text().toStdString();
}
