// The note detail offscreen: header (export menu, pin, delete, tags), tabs and the Info tab,
// the transcript forms, the player's controls on a real recording, export (and a failed one),
// recording with its transcription, in-app dictation, the summary tab and the companions.

#include "Base/Theme.h"
#include "Base/WindowRegistry.h"
#include "Dictation/SpeechAudio.h"
#include "Notes/NotePlayer.h"
#include "Notes/TimedWordStorage.h"
#include "Platform/SettingsStore.h"
#include "UI/Notes/NoteDetailView.h"
#include "UI/Notes/NoteWidgets.h"
#include "UI/Notes/WordHighlightText.h"

#include "NotesScreenWorld.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
struct Detail {
    NotesScreenWorld world;
    qint64 id = 0;
    std::unique_ptr<NoteDetailView> view;
    Detail& open(Meeting note)
    {
        id = world.notes.add(std::move(note));
        view = std::make_unique<NoteDetailView>(id, world.services());
        view->resize(900, 700);
        view->show();
        settleNotes();
        return *this;
    }
    Meeting stored() const { return world.notes.read(id); }
    QStringList info() const { return shownTexts(child(view.get(), "infoPage")); }
};

QString writeRecording(const QString& name, double seconds)
{
    const QString path = QDir(TestSupport::homeFolder()).filePath(name);
    EXPECT_TRUE(SpeechAudio::writeWav(path, std::vector<float>(size_t(seconds * 16000), 0.0f), 16000));
    return path;
}

SyncDiarizedSegment segment(const QString& name, const QString& text, double start)
{
    SyncDiarizedSegment s;
    s.id = QUuid::createUuid().toString();
    s.speaker = SyncDiarizedSpeaker{name, name, "#4A90D9"};
    s.text = text;
    s.startTime = start;
    s.endTime = start + 1;
    return s;
}
}

TEST(NoteDetail, AnEmptyNoteHasNoExportMenuNoCanvasButtonAndNoPlayer)
{
    Detail d;
    d.open(NotesTestWorld::note("Empty"));
    EXPECT_FALSE(child(d.view.get(), "exportMenu")->isVisible());
    EXPECT_FALSE(child(d.view.get(), "openAsCanvas")->isVisible());
    EXPECT_FALSE(child(d.view.get(), "notePlayer")->isVisible());
    EXPECT_EQ(d.view->selectedTab(), NoteDetailView::NoteTab::transcript);
    EXPECT_EQ(child<QLineEdit>(d.view.get(), "noteTitle")->text(), "Empty");

    // Text in the notes is enough for both.
    d.world.notes.store->update(d.id, [](Meeting& m) { m.notes = "a thought"; });
    EXPECT_TRUE(child(d.view.get(), "exportMenu")->isVisible());
    EXPECT_TRUE(child(d.view.get(), "openAsCanvas")->isVisible());
}

TEST(NoteDetail, PinTagsAndDeleteChangeTheStoredNote)
{
    Detail d;
    Meeting note = NotesTestWorld::note("Tags");
    note.tags = {"twice", "green", "twice"};
    note.tagColorsData = QByteArray(R"({"green":"#00FF00"})");
    d.open(note);
    QTest::mouseClick(child<QAbstractButton>(d.view.get(), "pinButton"), Qt::LeftButton);
    EXPECT_TRUE(d.stored().isPinned);
    EXPECT_EQ(child<SymbolButton>(d.view.get(), "pinButton")->symbol(), "pin.fill");
    d.view->togglePin();
    EXPECT_FALSE(d.stored().isPinned);

    EXPECT_EQ(d.view->tagColor("green"), QColor("#00FF00"));
    EXPECT_EQ(d.view->tagColor("twice"), Color::accent());
    QTest::mouseClick(child<QAbstractButton>(d.view.get(), "addTagButton"), Qt::LeftButton);
    EXPECT_TRUE(d.view->isEditingTags());
    auto* field = child<QLineEdit>(d.view.get(), "newTagField");
    EXPECT_TRUE(field->isVisible());
    QTest::keyClicks(field, " \tplan\t ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(d.stored().tags, (QStringList{"twice", "green", "twice", "plan"}));
    EXPECT_FALSE(d.view->isEditingTags());
    // The same tag again closes the field and adds nothing; other capitals are another tag.
    d.view->setEditingTags(true);
    d.view->setNewTag("plan");
    d.view->addTag();
    EXPECT_FALSE(d.view->isEditingTags());
    EXPECT_EQ(d.stored().tags.count("plan"), 1);
    d.view->setNewTag("Plan");
    d.view->addTag();
    EXPECT_TRUE(d.stored().tags.contains("Plan"));
    // A second press of the add button closes the field; the typed text stays for next time.
    d.view->setEditingTags(true);
    d.view->setNewTag("draft");
    d.view->setEditingTags(false);
    EXPECT_FALSE(d.stored().tags.contains("draft"));
    // Removing a tag stored twice removes both.
    QAbstractButton* remove = accessibleButton(d.view.get(), "Remove tag twice");
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(d.stored().tags, (QStringList{"green", "plan", "Plan"}));

    QSignalSpy gone(d.view.get(), &NoteDetailView::noteGone);
    QTest::mouseClick(child<QAbstractButton>(d.view.get(), "deleteButton"), Qt::LeftButton);
    EXPECT_FALSE(d.world.notes.store->exists(d.id)) << "deleted at once, no dialog";
    EXPECT_EQ(gone.count(), 1);
}

// The tags added in Settings → Tags are what tagging a note offers: all of them that the note has
// not, as the field opens and then narrowed to what is typed; the one picked is added.
TEST(NoteDetail, TaggingOffersTheTagsOfSettingsAndAddsThePickedOne)
{
    SettingsStore::shared().setStringList("transcriptionTags", {"Work", "Travel", "plan"});
    NotesScreenWorld world;
    Meeting note = NotesTestWorld::note("Trip");
    note.tags = {"plan"};
    const qint64 id = world.notes.add(std::move(note));
    NoteScreenServices services = world.services();
    services.suggestedTags = NoteScreenServices::shared(nullptr).suggestedTags; // the app's own: the setting
    NoteDetailView view(id, services);
    view.resize(900, 700);
    view.show();
    settleNotes();

    QTest::mouseClick(child<QAbstractButton>(&view, "addTagButton"), Qt::LeftButton);
    EXPECT_EQ(view.offeredTags(), QStringList({"Work", "Travel"}));
    auto* field = child<QLineEdit>(&view, "newTagField");
    QCompleter* offered = field->completer();
    ASSERT_NE(offered, nullptr);
    EXPECT_TRUE(TestSupport::waitFor([&] { return offered->popup()->isVisible(); }, 2s)) << "the tags are shown as the field opens";
    QTest::keyClicks(field, "tra");
    ASSERT_TRUE(TestSupport::waitFor([&] { return offered->popup()->isVisible() && offered->completionCount() == 1; }, 2s));
    EXPECT_EQ(offered->currentCompletion(), "Travel");
    QTest::keyClick(offered->popup(), Qt::Key_Down);
    QTest::keyClick(offered->popup(), Qt::Key_Return);
    settleNotes();
    EXPECT_EQ(world.notes.read(id).tags, QStringList({"plan", "Travel"}));
    EXPECT_FALSE(view.isEditingTags());

    // Without tags in Settings nothing is offered, and typing still adds a tag of its own.
    SettingsStore::shared().setStringList("transcriptionTags", {});
    view.setEditingTags(true);
    EXPECT_EQ(field->completer(), nullptr);
}

TEST(NoteDetail, TheInfoTabShowsOnlyWhatTheNoteHas)
{
    Detail bare;
    bare.open(NotesTestWorld::note("Bare"));
    bare.view->selectTab(NoteDetailView::NoteTab::info);
    const QStringList facts = bare.info();
    EXPECT_TRUE(facts.contains(noteDateText(bare.stored().createdAt)));
    EXPECT_TRUE(facts.contains("General"));
    EXPECT_EQ(bare.view->findChild<QWidget*>("info:duration"), nullptr);
    EXPECT_EQ(bare.view->findChild<QWidget*>("info:engine"), nullptr);
    EXPECT_EQ(bare.view->findChild<QWidget*>("speakersSection"), nullptr);

    Detail full;
    Meeting note = NotesTestWorld::note("Full");
    note.duration = 3725;
    note.sttEngineUsed = "Parakeet";
    note.hasDiarization = true;
    note.speakerSegmentsData = SyncDiarizedSegment::encodeList({segment("Ana", "one", 0), segment("Ben", "two", 2), segment("Ana", "three", 4)});
    full.open(note);
    full.view->selectTab(NoteDetailView::NoteTab::info);
    const QStringList more = full.info();
    EXPECT_TRUE(more.contains("1:02:05"));
    EXPECT_TRUE(more.contains("Parakeet"));
    EXPECT_TRUE(more.contains("Speakers"));
    EXPECT_TRUE(more.contains("Ana") && more.contains("Ben"));
    EXPECT_EQ(more.count("Ana"), 1);
    EXPECT_TRUE(more.contains("3 segments"));
    Detail single;
    Meeting one = NotesTestWorld::note("One");
    one.hasDiarization = true;
    one.speakerSegmentsData = SyncDiarizedSegment::encodeList({segment("Ana", "only", 0)});
    single.open(one);
    single.view->selectTab(NoteDetailView::NoteTab::info);
    EXPECT_TRUE(single.info().contains("1 segment")) << single.info().join(" | ").toStdString();

    // Tabs: each shows its page; a new view starts on Transcript.
    for (NoteDetailView::NoteTab tab : NoteDetailView::allTabs()) {
        full.view->selectTab(tab);
        EXPECT_EQ(NoteDetailView::tabFromRawValue(NoteDetailView::rawValue(tab)), tab);
    }
    EXPECT_EQ(NoteDetailView::tabFromRawValue("transcript"), std::nullopt);
    full.view->selectTab(NoteDetailView::NoteTab::study);
    EXPECT_TRUE(shownTexts(child(full.view.get(), "studyPage")).contains("Study tools are not in this build yet."));
    NoteDetailView again(full.id, full.world.services());
    again.show();
    EXPECT_EQ(again.selectedTab(), NoteDetailView::NoteTab::transcript);
    // A diarized note shows its segments, not the editor.
    EXPECT_EQ(again.transcriptForm(), NoteDetailView::TranscriptForm::segments);
    EXPECT_TRUE(shownTexts(child(&again, "segmentList")).contains("three"));
}

TEST(NoteDetail, TheTranscriptEditorWritesThroughAndAFailedTranscriptionIsShown)
{
    Detail d;
    Meeting note = NotesTestWorld::note("Words");
    note.transcriptText = "first words";
    d.open(note);
    auto* editor = child<QTextEdit>(d.view.get(), "transcriptEditor");
    EXPECT_EQ(editor->toPlainText(), "first words");
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, " and more");
    EXPECT_EQ(d.stored().transcriptText, "first words and more");
    // The editor takes the focus 0.3 s after showing. A fixed wait let a busy machine end the
    // wait before the event loop ran the due timer, so the test waits for the focus itself.
    EXPECT_TRUE(TestSupport::waitFor([&] { return d.view->lastFocusedField() == DictationTarget::transcript; }))
        << "the editor did not take the focus after showing";

    // A transcription that failed says so until the next recording.
    d.world.notes.store->update(d.id, [](Meeting& m) {
        m.processingStateRaw = "failed";
        m.processingStatus = "Transcription failed: the model could not be loaded";
    });
    auto* failure = child<QLabel>(d.view.get(), "transcriptionFailure");
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), "Transcription failed: the model could not be loaded");
    auto started = d.world.session.start(d.id);
    ASSERT_TRUE(started.has_value());
    EXPECT_FALSE(failure->isVisible());
    d.world.session.stop(d.id);
}

TEST(NoteDetail, TimesAndSpeedsReadAsOnTheScreen)
{
    const std::pair<double, const char*> times[] = {{0, "0:00"}, {75, "1:15"}, {75.99, "1:15"}, {3725, "62:05"}, {59.5, "0:59"}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(NoteDetailView::formatTime(seconds), QString(text)) << seconds;
    QStringList labels;
    for (double s : NoteDetailView::playbackSpeeds())
        labels << NoteDetailView::speedLabel(s);
    EXPECT_EQ(labels, (QStringList{"0.5x", "0.75x", "1x", "1.2x", "1.5x", "2x"}));
}

TEST(NoteDetail, ThePlayerSkipsScrubsAndSeeksWithinTheRecording)
{
    Detail d;
    Meeting note = NotesTestWorld::note("Recorded");
    note.audioURL = QUrl::fromLocalFile(writeRecording("recorded.wav", 100));
    note.duration = 100;
    d.open(note);
    EXPECT_TRUE(child(d.view.get(), "notePlayer")->isVisible());
    NotePlayer* player = d.view->audioPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(child<QLabel>(d.view.get(), "playerLength")->text(), "1:40");
    auto* speed = child<QToolButton>(d.view.get(), "speedMenu");
    EXPECT_EQ(speed->text(), "1x");
    d.view->setPlaybackSpeed(1.25);
    EXPECT_EQ(speed->text(), "1.2x");
    EXPECT_EQ(player->rate(), 1.25);

    player->setCurrentTime(10);
    d.view->skipBackward();
    EXPECT_EQ(player->currentTime(), 0.0);
    EXPECT_EQ(d.view->playbackProgress(), 0.0);
    player->setCurrentTime(95);
    d.view->skipForward();
    EXPECT_EQ(player->currentTime(), 100.0);
    EXPECT_EQ(d.view->playbackProgress(), 1.0);
    d.view->scrub(-20, 200);
    EXPECT_EQ(player->currentTime(), 0.0);
    d.view->scrub(500, 200);
    EXPECT_EQ(player->currentTime(), 100.0);
    d.view->scrub(50, 200);
    EXPECT_EQ(player->currentTime(), 25.0);
    EXPECT_EQ(d.view->playbackProgress(), 0.25);
    EXPECT_EQ(child<QLabel>(d.view.get(), "playerPosition")->text(), "0:25");
    d.view->seek(40);
    EXPECT_EQ(player->currentTime(), 40.0);
    EXPECT_DOUBLE_EQ(d.view->playbackProgress(), 0.4);

    // A stale stored path: the recording found under the note's id plays.
    Detail stale;
    Meeting moved = NotesTestWorld::note("Moved");
    moved.audioURL = QUrl::fromLocalFile("/nowhere/gone.wav");
    const QString found = QDir(Meeting::recordingsDirectory()).filePath(moved.id + ".wav");
    ASSERT_TRUE(SpeechAudio::writeWav(found, std::vector<float>(16000, 0.0f), 16000));
    stale.open(moved);
    EXPECT_TRUE(child(stale.view.get(), "notePlayer")->isVisible());
    EXPECT_EQ(stale.stored().audioURL, std::optional<QUrl>(QUrl::fromLocalFile(found)));
}

TEST(NoteDetail, TheHighlightedTranscriptFollowsTheTimeAndSeeksOnClick)
{
    WordHighlightText text;
    text.resize(400, 100);
    text.show();
    const QList<TimedWord> words{{"Hello", 0.1, 0.4}, {",", 0.4, 0.45}, {"world", 0.5, 1.0}, {"again", 1.2, 1.6}, {"and", 12.5, 13.0}};
    text.setContent("Hello, world again and\nthe rest\n\nof it", words);
    EXPECT_FALSE(text.showsLinks());
    EXPECT_EQ(text.toPlainText(), "Hello, world again and\nthe rest\n\nof it") << "paused: the plain text";
    EXPECT_TRUE(text.textInteractionFlags() & Qt::TextSelectableByMouse);

    text.setPlaying(true);
    ASSERT_TRUE(text.showsLinks());
    EXPECT_EQ(text.toPlainText(), "Hello, world again and\n\nthe rest of it") << "the untimed rest after a blank line";
    EXPECT_EQ(text.currentWord(), std::nullopt) << "before the first word nothing is highlighted";
    text.setCurrentTime(0.1);
    EXPECT_EQ(text.currentWord(), 0);
    EXPECT_EQ(text.lastRestyleCount(), 1);
    text.setCurrentTime(0.7);
    EXPECT_EQ(text.currentWord(), 2);
    EXPECT_EQ(text.styleAt(0), WordHighlight::Style::trail);
    EXPECT_EQ(text.styleAt(1), WordHighlight::Style::trail);
    EXPECT_EQ(text.styleAt(2), WordHighlight::Style::current);
    EXPECT_EQ(text.lastRestyleCount(), 3) << "only the words whose style changed";
    text.setCurrentTime(0.8);
    EXPECT_EQ(text.lastRestyleCount(), 0) << "the same word: nothing restyled";
    text.setCurrentTime(99);
    EXPECT_EQ(text.currentWord(), 4) << "past the end the last word stays";
    // The current word is drawn bold on the highlight, the two before it on the trail; the
    // text itself is untouched.
    EXPECT_TRUE(text.lookOf(4).bold);
    // (a colour keeps its alpha in 16 bits)
    EXPECT_NEAR(text.lookOf(4).background.alphaF(), text.lookOf(3).background.alphaF() * 3, 1e-4);
    EXPECT_FALSE(text.lookOf(3).bold);
    EXPECT_FALSE(text.lookOf(1).background.isValid());
    ASSERT_EQ(text.extraSelections().size(), 3);
    EXPECT_EQ(text.extraSelections().last().cursor.selectedText(), "and");
    QTextCursor at(text.document());
    at.setPosition(text.wordRange(4).first + 1);
    EXPECT_EQ(at.charFormat().anchorHref(), "seek://12.5");
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Normal);

    // Links: a seek link calls back with its seconds; another scheme goes to the system.
    QList<double> seeks;
    text.onSeek = [&](double s) { seeks << s; };
    EXPECT_EQ(text.handleSeekURL("seek://12.5"), WordHighlight::LinkAction::handled);
    EXPECT_EQ(text.handleSeekURL("https://example.com"), WordHighlight::LinkAction::openWithSystem);
    EXPECT_EQ(text.handleSeekURL("seek://x"), WordHighlight::LinkAction::openWithSystem);
    EXPECT_EQ(seeks, (QList<double>{12.5}));
    // A click on a word.
    QTextCursor onWorld(text.document());
    onWorld.setPosition(text.wordRange(2).first + 2);
    const QPoint point = text.cursorRect(onWorld).center();
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(seeks.value(1, -1), 0.5);

    text.setPlaying(false);
    EXPECT_EQ(text.toPlainText(), "Hello, world again and\nthe rest\n\nof it");
}

TEST(NoteDetail, ExportsWriteTheChosenFileAndAFailureIsShown)
{
    Detail d;
    Meeting note = NotesTestWorld::note("Q1/Q2: plan");
    note.transcriptText = "text";
    d.open(note);
    const QString target = QDir(TestSupport::homeFolder()).filePath("export.md");
    d.world.exportPath = target;
    d.view->exportNote(noteExportFormats()[0]);
    EXPECT_EQ(d.world.proposedNames, (QStringList{"Q1-Q2- plan.md"}));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), markdownExport(d.stored()));
    EXPECT_TRUE(d.world.errors.isEmpty());

    // Cancelled: nothing happens.
    d.world.exportPath.clear();
    d.view->exportNote(noteExportFormats()[2]);
    EXPECT_TRUE(d.world.errors.isEmpty());

    // A folder that is a file: the user is told, with the reason.
    QFile blocker(QDir(TestSupport::homeFolder()).filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    d.world.exportPath = blocker.fileName() + "/Q1-Q2- plan.vtt";
    d.view->exportNote(noteExportFormats()[3]);
    ASSERT_EQ(d.world.errors.size(), 1);
    EXPECT_TRUE(d.world.errors[0].startsWith("Could not save Q1-Q2- plan.vtt: ")) << d.world.errors[0].toStdString();

    // The menu offers the four formats with one divider between texts and subtitles.
    QMenu* menu = child<QToolButton>(d.view.get(), "exportMenu")->menu();
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"Markdown", "Plain Text", "-", "SRT Subtitles", "VTT Subtitles"}));
}

TEST(NoteDetail, RecordingStopsIntoTheNoteAndIsTranscribedThere)
{
    Detail d;
    Meeting note = NotesTestWorld::note("Lecture");
    note.transcriptText = "old words";
    d.open(note);
    d.world.recognizer.loaded = true;
    d.world.recognizer.hold = true;
    d.world.recognizer.timed = FakeRecognizer::WordTimings{"new words", {{"new", 0.1, 0.4}, {"words", 0.5, 0.9}}};
    auto* record = child<QAbstractButton>(d.view.get(), "recordButton");
    EXPECT_EQ(record->text(), "Record");
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(d.world.recorder.isRecording());
    EXPECT_EQ(d.stored().processingStateRaw, "recording");
    d.world.source->push(std::vector<float>(2 * 48000, 0.1f), 2);
    d.world.clock.advance(75s);
    EXPECT_EQ(record->text(), "1:15") << "the elapsed time while recording";
    QTest::mouseClick(record, Qt::LeftButton);
    EXPECT_FALSE(d.world.recorder.isRecording());
    const Meeting stopped = d.stored();
    EXPECT_NEAR(stopped.duration, 75, 0.11);
    EXPECT_TRUE(stopped.isRecordingSaved);
    EXPECT_EQ(stopped.processingStateRaw, "processing");
    EXPECT_TRUE(d.view->isTranscribing());
    EXPECT_TRUE(child(d.view.get(), "transcribingRow")->isVisible());
    EXPECT_FALSE(record->isEnabled()) << "no new recording while transcribing";
    EXPECT_TRUE(child(d.view.get(), "notePlayer")->isVisible());
    EXPECT_EQ(record->text(), "Record");

    d.world.recognizer.release();
    EXPECT_FALSE(d.view->isTranscribing());
    EXPECT_FALSE(child(d.view.get(), "transcribingRow")->isVisible());
    EXPECT_TRUE(record->isEnabled());
    const Meeting done = d.stored();
    EXPECT_EQ(done.transcriptText, "new words") << "a new recording replaces the transcript";
    EXPECT_EQ(done.sttEngineUsed, std::optional<QString>("Parakeet"));
    EXPECT_EQ(done.processingStateRaw, "completed");
    EXPECT_EQ(d.view->timedWords().size(), 2);
    EXPECT_EQ(d.view->editableTranscript(), "new words");
}

TEST(NoteDetail, InAppDictationJoinsTheTranscriptOnce)
{
    Detail d;
    Meeting note = NotesTestWorld::note("Dictated");
    note.transcriptText = "word";
    d.open(note);
    ASSERT_TRUE(TestSupport::waitFor([&] { return d.view->lastFocusedField() == DictationTarget::transcript; }))
        << "the transcript editor takes the focus";
    d.world.dictation.set(QString("spoken text"));
    EXPECT_EQ(d.stored().transcriptText, "word spoken text");
    EXPECT_EQ(d.world.dictation.text, std::nullopt) << "taken";
    EXPECT_EQ(child<QTextEdit>(d.view.get(), "transcriptEditor")->toPlainText(), "word spoken text");
    d.world.dictation.set(QString());
    EXPECT_EQ(d.stored().transcriptText, "word spoken text");
    // Not on screen: the text waits.
    d.view->hide();
    d.world.dictation.set(QString("later"));
    EXPECT_EQ(d.world.dictation.text, std::optional<QString>("later"));
    EXPECT_EQ(d.stored().transcriptText, "word spoken text");
}

TEST(NoteDetail, TheSummaryTabGeneratesShowsHistoryAndRestores)
{
    Detail empty;
    empty.open(NotesTestWorld::note("Nothing"));
    empty.view->selectTab(NoteDetailView::NoteTab::summary);
    EXPECT_TRUE(shownTexts(child(empty.view.get(), "summaryPage")).isEmpty()) << "no transcript, no summary: an empty tab";

    Detail d;
    Meeting note = NotesTestWorld::note("Lecture");
    note.transcriptText = "We decided things.";
    d.open(note);
    d.view->selectTab(NoteDetailView::NoteTab::summary);
    QWidget* page = child(d.view.get(), "summaryPage");
    ASSERT_NE(page->findChild<QWidget*>("summaryGenerationPane"), nullptr);
    EXPECT_FALSE(child(page, "customPromptChip")->isVisible());
    EXPECT_FALSE(child<QAbstractButton>(page, "customPromptGo")->isEnabled());
    QTest::keyClicks(child<QLineEdit>(page, "customPromptField"), "ten chars!");
    EXPECT_TRUE(child<QAbstractButton>(page, "customPromptChip")->isVisible());
    EXPECT_EQ(child<QAbstractButton>(page, "customPromptChip")->text(), "Custom: ten chars!...");

    QTest::mouseClick(child<QAbstractButton>(page, "preset:Action Plan"), Qt::LeftButton);
    settleNotes();
    ASSERT_EQ(d.world.summarizer.calls.size(), 1);
    EXPECT_EQ(d.world.summarizer.calls[0].instructions, NoteSummaries::instruction(SummaryPromptOption::actionPlan));
    EXPECT_TRUE(shownTexts(page).contains("Generating summary..."));
    MeetingSummary first;
    first.overview = "First overview";
    first.keyPoints = {"a point"};
    first.actionItems = {MeetingSummary::ActionItem{QUuid::createUuid(), QString("Ana"), "done task", true},
                         MeetingSummary::ActionItem{QUuid::createUuid(), std::nullopt, "open task", false}};
    first.modelUsed = "";
    d.world.summarizer.calls[0].done(first);
    settleNotes();
    ASSERT_NE(page->findChild<QWidget*>("summaryCard"), nullptr);
    QStringList card = shownTexts(page);
    EXPECT_TRUE(card.contains("First overview"));
    EXPECT_TRUE(card.contains("Key Points") && card.contains("a point"));
    EXPECT_TRUE(card.contains("done task") && card.contains("open task"));
    EXPECT_FALSE(card.contains("Ana")) << "the assignee is not shown";
    EXPECT_TRUE(page->findChild<QAbstractButton*>("modelBadge")->isVisible()) << "an empty model name still shows its badge";
    EXPECT_EQ(page->findChild<QWidget*>("summaryHistory"), nullptr) << "one version: no History";

    QTest::mouseClick(child<QAbstractButton>(page, "regenerateSummary"), Qt::LeftButton);
    settleNotes();
    ASSERT_EQ(d.world.summarizer.calls.size(), 2);
    EXPECT_EQ(d.world.summarizer.calls[1].instructions, std::nullopt);
    EXPECT_FALSE(child<QAbstractButton>(page, "regenerateSummary")->isEnabled());
    MeetingSummary second;
    second.overview = "Second overview";
    d.world.summarizer.calls[1].done(second);
    settleNotes();
    EXPECT_TRUE(shownTexts(page).contains("Second overview"));
    auto* history = child<QAbstractButton>(page, "summaryHistory");
    ASSERT_NE(history, nullptr);
    QTest::mouseClick(history, Qt::LeftButton);
    ASSERT_TRUE(d.view->isShowingVersionHistory());
    QWidget* sheet = d.view->versionHistorySheet();
    EXPECT_EQ(sheet->windowTitle(), "Version History");
    EXPECT_GE(sheet->minimumWidth(), 380);
    const QStringList rows = shownTexts(sheet);
    EXPECT_TRUE(rows.contains("Default") && rows.contains("Custom lens"));
    // Restore the first one: it comes back on top as "Restored: Custom lens" and the sheet closes.
    QList<QAbstractButton*> restores;
    for (QAbstractButton* b : sheet->findChildren<QAbstractButton*>())
        if (b->text() == "Restore")
            restores << b;
    ASSERT_EQ(restores.size(), 2);
    restores.last()->click();
    settleNotes();
    EXPECT_FALSE(d.view->isShowingVersionHistory());
    EXPECT_EQ(d.stored().summaryVersions().first().sourceLabel, "Restored: Custom lens");
    EXPECT_EQ(d.stored().summary()->overview, "First overview");

    // A failing summarizer leaves the tab as it was, Regenerate enabled again.
    QTest::mouseClick(child<QAbstractButton>(page, "regenerateSummary"), Qt::LeftButton);
    settleNotes();
    d.world.summarizer.calls.last().done(std::unexpected(QString("No language model is selected")));
    settleNotes();
    EXPECT_TRUE(child<QAbstractButton>(page, "regenerateSummary")->isEnabled());
    EXPECT_EQ(d.stored().summary()->overview, "First overview");
    EXPECT_TRUE(shownTexts(page).contains("The summary could not be made: No language model is selected"));
}

TEST(NoteDetail, TheSummaryPaneFitsTheNotesPaneAndReturnSendsTheCustomPrompt)
{
    Detail d;
    Meeting note = NotesTestWorld::note("Lecture");
    note.transcriptText = "We decided things.";
    d.open(note);
    // The width the Notes tab gives a note at the main window's default size, and less.
    for (int width : {560, 480}) {
        SCOPED_TRACE(width);
        d.view->resize(width, 700);
        d.view->selectTab(NoteDetailView::NoteTab::summary);
        settleNotes();
        ASSERT_EQ(d.view->width(), width) << "the note asks for more room than the pane has";
        QWidget* page = child(d.view.get(), "summaryPage");
        QStringList outside;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->isVisible() && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w))) {
                const QRect at(w->mapTo(d.view.get(), QPoint(0, 0)), w->size());
                if (at.right() >= width)
                    outside << w->objectName();
            }
        EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
    }
    QWidget* page = child(d.view.get(), "summaryPage");
    auto* field = child<QLineEdit>(page, "customPromptField");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(d.world.summarizer.calls.isEmpty()) << "an empty prompt sends nothing";
    QTest::keyClicks(field, "Make it a haiku");
    QTest::keyClick(field, Qt::Key_Return);
    settleNotes();
    ASSERT_EQ(d.world.summarizer.calls.size(), 1);
    EXPECT_EQ(d.world.summarizer.calls[0].instructions, std::optional<QString>("Make it a haiku"));
}

TEST(NoteDetail, OpenAsCanvasSaysWhenTheCanvasIsNotInThisBuild)
{
    Detail d;
    Meeting note = NotesTestWorld::note("Canvas");
    note.notes = "ideas";
    d.open(note);
    QTest::mouseClick(child<QAbstractButton>(d.view.get(), "openAsCanvas"), Qt::LeftButton);
    auto* message = child<QLabel>(d.view.get(), "canvasMessage");
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), "The canvas is not in this build yet.");

    QStringList opened;
    WindowRegistry::shared().registerWindow("canvas", "Canvas", [&](const QString& value) {
        opened << value;
        return new QWidget;
    });
    QTest::mouseClick(child<QAbstractButton>(d.view.get(), "openAsCanvas"), Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{d.stored().id}));
    EXPECT_FALSE(message->isVisible());
    delete WindowRegistry::shared().window("canvas", d.stored().id);
}
