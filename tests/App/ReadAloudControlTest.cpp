// Reading aloud from the app state: the voice check, reading the selection of the last app,
// pause/resume/stop over the engine, and importing a text file.

#include "App/AppDelegate.h"
#include "State/AppWiringReadAloud.h"
#include "Base/FloatingPanel.h"
#include "Speech/TTSOverlayView.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

#include "AppStateFixture.h"

namespace {
struct ReadAloud : testing::Test {
    AppStateWorld world;
    bool permitted = true;
    int permissionRequests = 0;
    int beeps = 0;
    std::optional<QString> selection;
    bool tooLong = false; ///< the reader refused the selection by its size
    QList<std::optional<Workspace::RunningApplication>> asked;
    std::optional<QString> chosenFile;

    AppState& make()
    {
        AppState::ReadAloudAccess a;
        a.hasAccessibilityPermission = [this] { return permitted; };
        a.requestAccessibilityPermission = [this] { ++permissionRequests; };
        a.getSelectedText = [this](const std::optional<Workspace::RunningApplication>& app, AppState::ReadAloudAccess::SelectedText done) {
            asked << app;
            done(tooLong ? ReadAloudLimits::Selection::refused() : ReadAloudLimits::Selection{selection});
        };
        a.chooseFile = [this](const QString&, const QStringList&) { return chosenFile; };
        a.beep = [this] { ++beeps; };
        world.readAloud = a;
        world.store().setString("selectedVoiceId", "system:en"); // a voice that needs no model
        return world.make();
    }
    QStringList messages(DebugConsole::LogLevel level)
    {
        QStringList out;
        for (const auto& e : world.logs())
            if (e.level == level)
                out << e.message;
        return out;
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = TestSupport::homeFolder() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};
}

TEST_F(ReadAloud, VoiceModelAvailability)
{
    AppState& state = make();
    EXPECT_TRUE(state.isVoiceModelAvailable(std::nullopt)); // the selected system voice
    state.voiceLibrary().setSelectedVoice(std::nullopt);
    EXPECT_TRUE(state.isVoiceModelAvailable(std::nullopt)); // no voice at all
    const auto kokoro = VoiceOption::kokoro("af_heart", "Heart");
    EXPECT_FALSE(state.isVoiceModelAvailable(kokoro));
    EXPECT_TRUE(state.isVoiceModelAvailable(VoiceOption::system("en", "English")));
    world.models.publish({"kokoro-mlx"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.isVoiceModelAvailable(kokoro));
}

TEST_F(ReadAloud, MissingVoiceModelReadsWithTheSystemVoiceAndSaysHowToGetIt)
{
    AppState& state = make();
    state.voiceLibrary().setSelectedVoice(VoiceOption::kokoro("af_heart", "Heart"));
    selection = "Some selected words";
    state.readSelectedTextAloud(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(world.models.rescans, 1); // checked again after a rescan first
    EXPECT_FALSE(state.windowState().showModelDownload()) << "nothing is to be downloaded before anything is heard";
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(state.readAloudStatus().currentReadingText(), QString("Some selected words"));
    ASSERT_TRUE(state.notices().errorToast().has_value());
    EXPECT_EQ(*state.notices().errorToast(), "The Heart voice isn't downloaded yet, so the system voice reads. Download it in Settings → Models.");
    // The engine (which logs to the app's own console) was handed no voice: the system voice.
    EXPECT_TRUE(TestSupport::waitFor([] {
        const auto& logs = DebugConsole::shared().logs();
        return std::ranges::any_of(logs, [](const DebugConsole::LogEntry& e) { return e.message == QLatin1String("Using default system voice"); });
    }));
    EXPECT_TRUE(messages(DebugConsole::LogLevel::warning).contains("The model of voice kokoro:af_heart is not downloaded - reading with the system voice"))
        << messages(DebugConsole::LogLevel::warning).join(" | ").toStdString();
    state.readAloudEngine()->stop();
}

TEST_F(ReadAloud, AFreshProfileReadsAloudWithTheSystemVoice)
{
    AppState& state = world.make(); // nothing stored: the default voice, whose model isn't here
    ASSERT_TRUE(state.voiceLibrary().selectedVoice().has_value());
    EXPECT_FALSE(state.isVoiceModelAvailable(std::nullopt));
    state.readAloud("Read me out of the box", std::nullopt, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(state.readAloudStatus().currentReadingText(), QString("Read me out of the box"));
    EXPECT_FALSE(state.windowState().showModelDownload());
    ReadAloudEngine* engine = state.readAloudEngine();
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return engine->isReading() || (engine->error() && engine->error()->kind() == ReadAloudEngine::ReadAloudError::Kind::audioPlaybackError);
    }));
    engine->stop();
}

TEST_F(ReadAloud, SelectionOfTheLastAppIsReadOrTheUserHearsWhyNot)
{
    AppState& state = make();
    // No last app: the log says "unknown" and the helper is asked for the frontmost app.
    selection = "Hello there 👋🏽";
    state.readSelectedTextAloud(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked[0].has_value());
    EXPECT_EQ(state.readAloudStatus().currentReadingText(), QString("Hello there 👋🏽"));
    // The system voice reads it (where no speakers open, the engine's error says so).
    EXPECT_FALSE(state.notices().errorToast().has_value());
    ReadAloudEngine* engine = state.readAloudEngine();
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return engine->isReading() || (engine->error() && engine->error()->kind() == ReadAloudEngine::ReadAloudError::Kind::audioPlaybackError);
    }));
    engine->stop();
    const QStringList info = messages(DebugConsole::LogLevel::info);
    EXPECT_TRUE(info.contains("Attempting to read text from app: unknown (streaming: true)"));
    EXPECT_TRUE(std::any_of(info.begin(), info.end(), [](const QString& m) {
        return m.startsWith("Text captured in ") && m.endsWith("s (13 chars)"); // graphemes
    }));

    // The last external app is the target; nothing selected: warning and beep, text kept.
    world.workspace.bringForward(FakeWorkspace::app(4242, "org.example.Editor"));
    QCoreApplication::processEvents();
    selection.reset();
    state.readSelectedTextAloud(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(asked.size(), 2);
    ASSERT_TRUE(asked[1].has_value());
    EXPECT_EQ(asked[1]->processIdentifier, 4242);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(state.readAloudStatus().currentReadingText(), QString("Hello there 👋🏽"));
    const QStringList warnings = messages(DebugConsole::LogLevel::warning);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const QString& m) { return m.startsWith("No text selected after "); }));
    EXPECT_TRUE(messages(DebugConsole::LogLevel::info).contains("Attempting to read text from app: org.example.Editor (streaming: false)"));

    // A selection past the limit is refused by its length, in words, and is not read.
    selection = QString(500001, QLatin1Char('a'));
    state.readSelectedTextAloud(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(state.notices().errorToast().has_value());
    EXPECT_EQ(*state.notices().errorToast(), "The text is too long to read aloud at once (500001 characters; at most 500000).");
    EXPECT_EQ(state.readAloudStatus().currentReadingText(), QString("Hello there 👋🏽"));
    // One the reader refused by its size as it came in, before it was read whole: told apart
    // from nothing selected (no beep), in words, as often as the user asks.
    tooLong = true;
    state.readSelectedTextAloud(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(state.notices().errorToast().has_value());
    EXPECT_EQ(*state.notices().errorToast(), "The text is too long to read aloud at once (more than 500000 characters).");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(state.readAloudStatus().currentReadingText(), QString("Hello there 👋🏽"));
}

TEST_F(ReadAloud, WithoutAccessibilityTheUserIsAskedAndNothingIsRead)
{
    AppState& state = make();
    permitted = false;
    selection = "would be read";
    state.readSelectedTextAloud(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(permissionRequests, 1);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(state.readAloudStatus().currentReadingText().isEmpty());
}

TEST_F(ReadAloud, PauseResumeAndStopGoToTheEngine)
{
    AppState& state = make();
    ReadAloudEngine* engine = state.readAloudEngine();
    ASSERT_NE(engine, nullptr);
    // The operations run in a later turn of the event loop; the state mirrors the engine after it.
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    };
    state.togglePauseReading(); // nothing is read: nothing to pause
    settle();
    EXPECT_FALSE(engine->isPaused());

    engine->setIsReading(true);
    state.togglePauseReading();
    EXPECT_FALSE(engine->isPaused()); // not in line
    settle();
    EXPECT_TRUE(engine->isPaused());
    EXPECT_TRUE(state.readAloudStatus().isPausedReading());
    state.togglePauseReading();
    settle();
    EXPECT_FALSE(engine->isPaused());

    state.stopReading();
    settle();
    EXPECT_FALSE(engine->isReading());
    EXPECT_FALSE(state.readAloudStatus().isReading());
}

TEST_F(ReadAloud, ImportTextFile)
{
    AppState& state = make();
    // Cancelled: nothing changes.
    state.importTextFile();
    EXPECT_EQ(state.windowState().selectedTab(), AppTab::dictation);

    chosenFile = writeFile("notes.txt", QString("Grüße, world\nline two").toUtf8());
    state.importTextFile();
    EXPECT_EQ(state.readAloudStatus().currentReadingText(), QString("Grüße, world\nline two"));
    EXPECT_EQ(state.windowState().selectedTab(), AppTab::readAloud);
    EXPECT_FALSE(state.readAloudStatus().isReading()); // reading does not start by itself
    const QStringList infos = messages(DebugConsole::LogLevel::info);
    EXPECT_TRUE(std::any_of(infos.begin(), infos.end(), [](const QString& m) {
        return m.startsWith("Imported file: a .txt file ") && m.endsWith(" (21 chars)");
    })) << infos.join('|').toStdString();

    // Not UTF-8 (a PDF's binary body): error line, beep, nothing replaced.
    state.windowState().setSelectedTab(AppTab::dictation);
    chosenFile = writeFile("paper.pdf", QByteArray("%PDF-1.7\n\xff\xfe\x80\x81 binary", 20));
    state.importTextFile();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(state.readAloudStatus().currentReadingText(), QString("Grüße, world\nline two"));
    EXPECT_EQ(state.windowState().selectedTab(), AppTab::dictation);
    const QStringList errors = messages(DebugConsole::LogLevel::error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Failed to import file: "));

    EXPECT_FALSE(state.importTextFile(TestSupport::homeFolder() + "/missing.txt"));
    EXPECT_EQ(beeps, 2);
    // The log says what kind of file it was, never its name.
    for (const auto level : {DebugConsole::LogLevel::info, DebugConsole::LogLevel::error})
        for (const QString& m : messages(level))
            for (const char* name : {"notes", "paper", "missing"})
                EXPECT_FALSE(m.contains(QLatin1String(name))) << m.toStdString();
}

TEST_F(ReadAloud, ReadSelectionServiceNeedsText)
{
    AppState& state = make();
    EXPECT_EQ(AppDelegate::readSelection(state, std::nullopt), QString("No text selected"));
    EXPECT_EQ(AppDelegate::readSelection(state, QString()), QString("No text selected"));
    // A selection past the limit is refused in words, and nothing of it reaches the reading.
    EXPECT_EQ(AppDelegate::readSelection(state, QString(500001, QLatin1Char('a'))),
              QString("The text is too long to read aloud at once (500001 characters; at most 500000)."));
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.readAloudStatus().currentReadingText().isEmpty());

    StdoutCapture out;
    const QString error = AppDelegate::readSelection(state, QString("Read me"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(out.text().contains("[Services] Read Selection invoked with 7 characters"));
    EXPECT_EQ(state.readAloudStatus().currentReadingText(), QString("Read me"));
    // The system voice takes the text: the caller hears of no problem, and the engine reads it
    // (or, where no speakers can be opened, says so through its error).
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ReadAloudEngine* engine = state.readAloudEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return engine->isReading() || (engine->error() && engine->error()->kind() == ReadAloudEngine::ReadAloudError::Kind::audioPlaybackError);
    }));
    engine->stop();
}

TEST_F(ReadAloud, EngineChunkCountReachesTheState)
{
    AppState& state = make();
    ReadAloudEngine* engine = state.readAloudEngine();
    ASSERT_NE(engine, nullptr);
    emit engine->chunkInfoChanged("2/5");
    EXPECT_EQ(state.readAloudStatus().ttsChunkInfo(), "2/5");
    emit engine->chunkInfoChanged(QString());
    EXPECT_TRUE(state.readAloudStatus().ttsChunkInfo().isEmpty());
}

TEST_F(ReadAloud, ImportOffersOnlyTheFormatsItReads)
{
    AppState::ReadAloudAccess a;
    QStringList offered;
    a.chooseFile = [&](const QString&, const QStringList& filters) -> std::optional<QString> {
        offered = filters;
        return std::nullopt;
    };
    world.readAloud = a;
    AppState& state = world.make();
    state.importTextFile();
    ASSERT_FALSE(offered.isEmpty());
    // The file is read as UTF-8 text: PDF and RTF would be offered only to fail.
    EXPECT_FALSE(offered.join(" ").contains("pdf", Qt::CaseInsensitive));
    EXPECT_FALSE(offered.join(" ").contains("rtf", Qt::CaseInsensitive));
    EXPECT_TRUE(offered.first().contains("*.txt"));
}

TEST_F(ReadAloud, OverlayFollowsTheStateAndStopsEverything)
{
    AppState& state = make();
    FloatingPanel panel(FloatingPanel::Kind::readAloud);
    TTSOverlayView* view = installReadAloudOverlay(state, &panel);
    ASSERT_EQ(panel.content(), view);
    state.readAloudStatus().setIsReading(true);
    state.readAloudStatus().setReadingProgress(0.4);
    state.readAloudStatus().setTtsChunkInfo("2/5");
    EXPECT_EQ(TTSOverlayView::statusText(view->state()), "Reading 2/5");
    EXPECT_DOUBLE_EQ(view->state().readingProgress, 0.4);
    state.readAloudStatus().setIsGeneratingAudio(true);
    EXPECT_EQ(TTSOverlayView::statusText(view->state()), "Generating speech...");
    view->onStop();
    EXPECT_FALSE(state.readAloudStatus().isReading());
    EXPECT_FALSE(state.readAloudStatus().isGeneratingAudio());
    EXPECT_TRUE(state.readAloudStatus().ttsChunkInfo().isEmpty());
    EXPECT_EQ(TTSOverlayView::statusText(view->state()), "Ready");
}
