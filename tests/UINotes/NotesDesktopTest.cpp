// The Notes tab on the real X server with the test services' sound server: screenshots of the
// list with its chips, a note playing with the word highlight, a summary with its history and
// the empty state; and a dictation started in the app that lands in the open note.

#include "App/MainWindowContent.h"
#include "Base/Theme.h"
#include "Dictation/DictationEngine.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Notes/NoteStore.h"
#include "Notes/TimedWordStorage.h"
#include "Platform/SettingsStore.h"
#include "State/AppState.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/Notes/NoteDetailView.h"
#include "UI/Notes/NotesView.h"
#include "UI/Kit/SidebarButton.h"
#include "UI/Notes/WordHighlightText.h"

#include "NotesScreenWorld.h"
#include "Screenshots.h"
#include "SpeechTestModels.h"
#include "Dictation/SpokenPhrases.h"

#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
Meeting summarized(const QString& title, int minutesAgo)
{
    Meeting m = NotesTestWorld::note(title, minutesAgo);
    m.transcriptText = "We agreed to ship the beta on Friday and to write the release notes together.";
    TranscriptionSummary first;
    first.overview = "The team planned the beta release.";
    first.keyPoints = {"The beta ships on Friday", "Release notes are written together"};
    first.decisions = {"Freeze features on Wednesday"};
    first.actionItems = {TranscriptionSummary::ActionItem::make("Ana", "Draft the release notes", true),
                         TranscriptionSummary::ActionItem::make("", "Tag the build", false)};
    first.generatedAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    first.modelUsed = "gemma-4-e2b";
    TranscriptionSummary second = first;
    second.overview = "The beta ships on Friday; the notes are shared work.";
    second.generatedAt = QDateTime::currentDateTimeUtc();
    m.appendSummaryVersion(first, "Default");
    m.setSummary(first);
    m.appendSummaryVersion(second, "Custom lens");
    m.setSummary(second);
    return m;
}
}

TEST(NotesDesktop, ScreenshotsOfTheListAPlayingNoteASummaryAndTheEmptyState)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    NotesScreenWorld world;

    {
        NotesView empty(world.services());
        empty.resize(1000, 680);
        empty.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
        Screenshots::expectLooksRight(Screenshots::shoot(&empty, "notes-empty"), accent, "notes empty state");
    }

    // A spoken note with word timings from the system recognizer.
    const QString sentence = "please remember to water the plants on monday morning";
    const QString audio = QDir(Meeting::recordingsDirectory()).filePath("spoken.wav");
    ASSERT_TRUE(QFile::copy(SpeechTestModels::speak(sentence), audio));
    const auto decoded = SpeechAudio::readFile(audio);
    ASSERT_TRUE(decoded.has_value());
    SystemSpeechRecognizer pocketsphinx;
    auto words = pocketsphinx.recognizeWords(decoded->samples);
    ASSERT_TRUE(words.has_value() && !words->isEmpty());
    TimedWordStorage::save(*words, audio);
    Meeting spoken = NotesTestWorld::note("Plants", 5);
    spoken.transcriptText = sentence + ". The rest was not timed.";
    spoken.audioURL = QUrl::fromLocalFile(audio);
    spoken.duration = decoded->duration;
    spoken.tags = {"home", "todo"};
    spoken.sttEngineUsed = "Parakeet";
    const qint64 spokenId = world.notes.add(spoken);
    Meeting idea = NotesTestWorld::note("Ideas for the garden", 30);
    idea.notes = "Raised beds, a small pond, more shade for the ferns.";
    idea.tags = {"home", "garden", "ideas", "later"};
    idea.isPinned = true;
    world.notes.add(idea);
    const qint64 meetingId = world.notes.add(summarized("Beta planning", 60));
    world.notes.add(NotesTestWorld::note("Empty note", 90));

    NotesView view(world.services());
    view.resize(1100, 720);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.select(spokenId);
    settleNotes();
    ASSERT_EQ(view.chips().size(), 6);
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "notes-list"), accent, "notes list with chips");

    NoteDetailView* detail = view.detailView();
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(detail->audioPlayer(), nullptr);
    detail->togglePlayback();
    ASSERT_TRUE(detail->isPlaying()) << detail->audioPlayer()->error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return detail->currentPlaybackTime() > 1.2; }, 5s));
    EXPECT_EQ(detail->transcriptForm(), NoteDetailView::TranscriptForm::highlighted);
    auto* highlight = view.findChild<WordHighlightText*>("wordHighlight");
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(highlight->currentWord().has_value());
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "notes-playing"), accent, "note playing with the highlight");
    detail->togglePlayback();
    EXPECT_EQ(detail->transcriptForm(), NoteDetailView::TranscriptForm::editor);

    view.select(meetingId);
    settleNotes();
    detail = view.detailView();
    ASSERT_NE(detail, nullptr);
    detail->selectTab(NoteDetailView::NoteTab::summary);
    settleNotes();
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "notes-summary"), accent, "summary card with history");
    detail->setShowingVersionHistory(true);
    QWidget* sheet = detail->versionHistorySheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    const QImage sheetShot = Screenshots::shoot(sheet, "notes-version-history");
    ASSERT_FALSE(sheetShot.isNull());
    EXPECT_GT(Screenshots::Measure(sheetShot, accent).distinctColours, 20) << "version history: blank";
    detail->setShowingVersionHistory(false);

    // A note with a transcript and no summary, as wide as the Notes tab is in the main window at
    // its default size: the presets wrap, the prompt's send button is in sight.
    view.resize(800, 720);
    view.select(spokenId);
    settleNotes();
    view.detailView()->selectTab(NoteDetailView::NoteTab::summary);
    settleNotes();
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "notes-summary-presets"), accent, "summary presets in the default pane");
}

TEST(NotesDictationEndToEnd, ADictationStartedInTheAppLandsInTheOpenNote)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_NOTES_DICTATION_E2E"))
        GTEST_SKIP() << "runs in the NotesDictationEndToEnd ctest entry (a desktop session of its own)";
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    // No speech model and a model hub nobody answers: the system recognizer hears the words.
    SettingsStore& settings = SettingsStore::shared();
    settings.setString("modelHubBaseURL", SpeechTestModels::closedHubUrl());
    settings.setBool("useAppleSpeechFallback", true);

    Meeting note = NotesTestWorld::note("Shopping");
    note.transcriptText = "Buy bread";
    const std::optional<qint64> id = NoteStore::shared().insert(note);
    ASSERT_TRUE(id.has_value());

    AppState& state = AppState::shared();
    state.permissionStatus().setHasMicrophonePermission(true);
    // The dictation's own text (its numbers and capitals written as the text pipeline writes
    // them), as it is handed to the open note: seen before the note takes it.
    QString dictated;
    QObject watching;
    QObject::connect(&state.dictationStatus(), &DictationStatus::pendingDictationTextChanged, &watching, [&] {
        if (const auto text = state.dictationStatus().pendingDictationText(); text && !text->isEmpty())
            dictated = *text;
    });
    MainWindow window(state, mainWindowContent());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Through the app's own navigation: the sidebar's Notes row, then the note's row.
    QTest::mouseClick(window.mainView()->row("Notes"), Qt::LeftButton);
    auto* notes = qobject_cast<NotesView*>(window.mainView()->currentScreen());
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->list()->count(), 1);
    notes->list()->setCurrentRow(0);
    ASSERT_NE(notes->detailView(), nullptr);
    ASSERT_TRUE(TestSupport::waitFor([&] { return notes->detailView()->lastFocusedField() == DictationTarget::transcript; }))
        << "the transcript editor takes the focus";

    const QString wav = SpeechTestModels::speak(SpokenPhrases::apples.spoken);
    DictationEngine* engine = state.dictationEngine();
    state.startDictation();
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine->isListening(); }, 10s)) << "the dictation did not start";
    TestSupport::pump(300ms);
    QProcess play;
    play.start("paplay", {"--latency-msec=1000", "--device=virtmic", wav});
    ASSERT_TRUE(TestSupport::waitFor([&] { return play.state() == QProcess::NotRunning; }, 30s));
    TestSupport::pump(400ms);
    state.stopDictation();
    ASSERT_TRUE(TestSupport::waitFor([&] { return state.dictationStatus().dictationState().kind() == DictationState::Kind::idle; }, 120s));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dictated.isEmpty(); }, 15s)) << "nothing was dictated";
    EXPECT_EQ(dictated, "I have 25 apples on March 3") << "the system recognizer heard every word";
    const QString expected = "Buy bread " + dictated;
    EXPECT_TRUE(TestSupport::waitFor([&] { return NoteStore::shared().note(*id)->transcriptText == expected; }, 15s))
        << NoteStore::shared().note(*id)->transcriptText.toStdString();
    EXPECT_EQ(state.dictationStatus().pendingDictationText(), std::nullopt) << "taken once";
}
