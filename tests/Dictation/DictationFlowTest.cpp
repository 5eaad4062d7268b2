// The dictation engine from start to delivery, with a fake microphone, fake recognizers and a
// recording delivery: the state table, the stop-during-start paths, the fallback chain of the
// transcription, the text pipeline, the first-letter case, the delivery tail and the agent
// outcomes. The real pipeline services (clean-up, spoken punctuation, dictionary, snippets) run.
// The engine's inputs are a literal the test changes; its reports are recorded as they leave.

#include "Base/DebugConsole.h"
#include "Dictation/DictationEngine.h"
#include "Base/FileSaveManager.h"
#include "Platform/AppPaths.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "Platform/WorkPool.h"
#include "TextProcessing/CreativeMediaService.h"
#include "TextProcessing/DictationHistory.h"
#include "TextProcessing/DictionaryManager.h"
#include "TextProcessing/SnippetManager.h"
#include "TextProcessing/TextProcessingService.h"
#include "TextProcessing/TextProcessingSettings.h"
#include "Models/LlamaModel.h"
#include "Models/LlamaTestModels.h"
#include "TextProcessing/TranscriptProcessor.h"

#include "DictationFakes.h"
#include "DictationFlowFixture.h"
#include "FakeWorkspace.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST_F(DictationFlow, StateTableFromStartToDelivery)
{
    world.workspace.front = editor();
    make();
    EXPECT_FALSE(engine->isStarting());
    engine->startListening({});
    EXPECT_TRUE(engine->isStarting());
    EXPECT_FALSE(engine->isListening());
    engine->startListening({}); // a second start while starting is refused
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine->isListening(); }, 5s));
    EXPECT_FALSE(engine->isStarting());
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(logged("Already listening, ignoring start request"));
    EXPECT_TRUE(engine->startedFromExternalApp());
    EXPECT_EQ(engine->targetAppForInjection()->bundleIdentifier, "org.example.Editor");
    EXPECT_TRUE(logged("Parakeet recording started"));

    speak();
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine->audioLevel() > 0; }, 2s));
    EXPECT_NEAR(engine->audioLevel(), 19.1, 1.0); // mean |0.3 sin| x 100
    stop();
    EXPECT_FALSE(engine->isListening());
    EXPECT_EQ(engine->audioLevel(), 0);
    EXPECT_EQ(*stops, 1);
    EXPECT_EQ(recognizers.calls, QStringList{"parakeet"});
    EXPECT_EQ(engine->finalTranscript(), "from parakeet");
    EXPECT_EQ(delivery.activated, QStringList{"org.example.Editor"});
    EXPECT_EQ(delivery.typed, QStringList{"From parakeet"});
    EXPECT_FALSE(engine->targetAppForInjection().has_value()); // reset after delivery
    // The recording file is gone after its transcription.
    EXPECT_TRUE(QDir(TestSupport::homeFolder()).entryList({"dictation_*.wav"}, QDir::Files).isEmpty());

    stop(); // idle: only the warning
    EXPECT_TRUE(logged("Not listening, ignoring stop request"));
    EXPECT_EQ(recognizers.calls.size(), 1);
}

// The text goes out once the target holds the focus, not after a fixed wait: at once when it
// never lost it, as soon as the activation gives it back (on a busy desktop that took a GTK
// window more than 1.5 s). A target that never gets the focus back, or loses it while its field
// is read, gets no key: the text waits on the clipboard, and the user is told; a window that is
// gone is not waited for (the fake clock stands still: only the focus decides).
TEST_F(DictationFlow, DeliveryWaitsForTheTargetsFocusNotAFixedTime)
{
    struct Case {
        const char* name;
        std::function<bool(int check, qint64 ms)> focused; ///< the focus check's answer, by its number and time since the first
        bool activates;
        qint64 atLeastMs;
        bool typed;
        bool windowGone = false;
        qint64 atMostMs = 4000;
    };
    const Case cases[] = {
        {"focused all along", [](int, qint64) { return true; }, false, 0, true},
        {"focused after the activation", [](int n, qint64) { return n >= 3; }, true, 0, true},
        {"focused two seconds after the activation", [](int, qint64 ms) { return ms >= 2000; }, true, 2000, true, false, 20000},
        {"the focus never comes", [](int, qint64) { return false; }, true, DictationEngine::focusReturnWait.count(), false, false, 20000},
        {"the window is gone", [](int, qint64) { return false; }, true, 0, false, true, 1000},
        {"the focus gone while the field was read", [](int n, qint64) { return n == 0; }, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.workspace.front = editor();
        delivery = FakeDelivery{};
        reports = Reports{};
        auto checks = std::make_shared<std::atomic<int>>(0);
        auto sinceFirst = std::make_shared<QElapsedTimer>(); // the checks come from one worker at a time
        delivery.holdsFocus = [checks, sinceFirst, c](const Workspace::RunningApplication& app) {
            EXPECT_EQ(app.processIdentifier, 4242);
            if (!sinceFirst->isValid())
                sinceFirst->start();
            return c.focused(checks->fetch_add(1), sinceFirst->elapsed());
        };
        delivery.targetGone = [c](const Workspace::RunningApplication&) { return c.windowGone; };
        make();
        start();
        speak();
        QElapsedTimer took;
        bool stopped = false;
        engine->stopListening([&] { stopped = true; });
        took.start();
        ASSERT_TRUE(TestSupport::waitFor([&] { return stopped; }, 30s));
        EXPECT_GE(took.elapsed(), c.atLeastMs);
        EXPECT_LT(took.elapsed(), c.atMostMs);
        EXPECT_EQ(delivery.activated, c.activates ? QStringList{"org.example.Editor"} : QStringList{});
        if (c.typed) {
            EXPECT_EQ(delivery.typed, QStringList{"From parakeet"});
            continue;
        }
        EXPECT_TRUE(delivery.typed.isEmpty() && delivery.pasted.isEmpty()) << "keys went to a window the dictation was not for";
        EXPECT_EQ(delivery.clipboard, QStringList{"From parakeet"});
        EXPECT_TRUE(reports.toast && reports.toast->contains("closed or did not come back")) << reports.toast.value_or("no toast").toStdString();
    }
}

TEST_F(DictationFlow, RecordingsArePrivateWhileRecognisedAndGoneAfter)
{
    const QString shared = TestSupport::homeFolder() + "/shared";
    QDir().mkpath(shared);
    QFile::setPermissions(shared, QFile::Permissions(0x7755)); // rwxr-xr-x
    const QString appCache = AppPaths::cacheFolder() + "/Recordings";
    struct Case {
        const char* name;
        QString folder;   ///< given to the engine
        QString expected; ///< where the recording goes
    };
    const Case cases[] = {
        {"the app's cache folder by default", QString(), appCache},
        {"a given folder, made private", shared, shared},
    };
    const auto ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    const auto ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recordings = c.folder;
        recognizers.parakeetFile.clear();
        make();
        start();
        speak();
        stop();
        ASSERT_FALSE(recognizers.parakeetFile.isEmpty());
        EXPECT_EQ(QFileInfo(recognizers.parakeetFile).path(), c.expected);
        EXPECT_EQ(recognizers.parakeetFileModes, ownerOnlyFile);
        EXPECT_EQ(recognizers.parakeetFolderModes, ownerOnlyFolder);
        EXPECT_FALSE(QFileInfo::exists(recognizers.parakeetFile)); // deleted once recognised
        EXPECT_EQ(engine->finalTranscript(), "from parakeet");
    }
}

TEST_F(DictationFlow, TheFastPathSaysAIIsOffOnlyWhenTheAppsSettingsSaySo)
{
    const QString off = "[Personalization] Direct mode: AI processing disabled for this app - using fast path (no AI)";
    const QString on = "[Personalization] Direct mode: AI processing enabled for org.example.Editor, applying personalization...";
    struct Case {
        const char* name;
        std::optional<bool> enabled; ///< the editor's category settings (none: no settings)
        bool autoProcess;
        QString expected;
    };
    const Case cases[] = {
        {"no settings for the app", std::nullopt, true, off},
        {"processing off for the app", false, true, off},
        {"processing on for the app", true, true, on},
        {"processing on, but not by app", true, false, off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& processing = TextProcessingSettings::shared();
        processing.categorySettings.clear();
        if (c.enabled) {
            AppPersonalization p;
            p.isEnabled = *c.enabled;
            processing.categorySettings.insert(AppCategory::other, p);
        }
        SettingsStore::shared().setBool("autoProcessByApp", c.autoProcess);
        world.debug.clear();
        world.workspace.front = editor();
        make();
        start();
        speak();
        stop();
        EXPECT_EQ(delivery.typed.last(), "From parakeet");
        EXPECT_TRUE(logged(c.expected));
        EXPECT_FALSE(logged(c.expected == off ? on : off));
    }
}

TEST_F(DictationFlow, StartedInsideTheAppTargetsTheLastExternalAppOfTheInputs)
{
    world.workspace.front = FakeWorkspace::thisApp();
    struct Case {
        std::optional<Workspace::RunningApplication> lastExternal;
        QString logPart;
    };
    const std::vector<Case> cases = {
        {editor(), "Using last external app for injection"},
        {FakeWorkspace::app(77, "org.example.Mail"), "Using last external app for injection"},
        {std::nullopt, "No target app available for text injection"},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastExternal ? c.lastExternal->bundleIdentifier.toStdString() : "none");
        inputs.lastExternalApp = c.lastExternal; // read at each start
        start();
        EXPECT_FALSE(engine->startedFromExternalApp());
        EXPECT_EQ(engine->targetAppForInjection().has_value(), c.lastExternal.has_value());
        if (c.lastExternal)
            EXPECT_EQ(engine->targetAppForInjection()->bundleIdentifier, c.lastExternal->bundleIdentifier);
        EXPECT_TRUE(logged(c.logPart));
        stop();
    }
}

TEST_F(DictationFlow, StopWhileStartingNeverLeavesTheMicrophoneOpen)
{
    // During the recorder's start: the recorder opens, is stopped at once, nothing is transcribed.
    make();
    bool started = false;
    engine->startListening([&] { started = true; });
    engine->stopListening({});
    EXPECT_TRUE(logged("Stop requested while dictation is still starting; cancelling the start"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return started; }, 5s));
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(*stops, 1);
    EXPECT_FALSE(engine->isListening());
    EXPECT_FALSE(engine->isStarting());

    // During the context capture: the recorder opened with the start (the user already
    // speaks), and the stop closes it; nothing is transcribed.
    inputs.dictationModeRaw = "append";
    delivery.context.reset();
    started = false;
    engine->startListening([&] { started = true; });
    ASSERT_TRUE(delivery.pendingCapture);
    engine->stopListening({});
    delivery.pendingCapture(DictationContext{});
    ASSERT_TRUE(TestSupport::waitFor([&] { return started; }, 5s));
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(*stops, 2);
    EXPECT_FALSE(engine->isListening());
    EXPECT_TRUE(recognizers.calls.isEmpty());
    EXPECT_EQ(delivery.captures.last(), std::make_tuple(true, false, false)); // append asks for the selection
}

TEST_F(DictationFlow, RecordingStartsBeforeTheContextIsReadAndTheTextWaitsForIt)
{
    // The selection is read while the user already speaks: the recorder runs before the
    // context arrives, and the text is shaped with it once it has.
    world.workspace.front = editor();
    inputs.dictationModeRaw = "append";
    delivery.context.reset();
    make();
    start();
    EXPECT_TRUE(engine->isListening());
    EXPECT_EQ(opens, 1);
    ASSERT_TRUE(delivery.pendingCapture) << "the context is asked for at the start";
    speak();
    bool stopped = false;
    engine->stopListening([&] { stopped = true; });
    TestSupport::pump(50ms);
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(delivery.typed.isEmpty()) << "delivered before its context arrived";
    DictationContext context;
    context.selectedText = "Dear team,";
    delivery.pendingCapture(context);
    ASSERT_TRUE(TestSupport::waitFor([&] {
        world.clock.advance(100ms);
        return stopped;
    }, 5s));
    EXPECT_EQ(delivery.typed, QStringList{"Dear team, From parakeet"});

    // A context that never comes holds the dictation only until its deadline.
    delivery.pendingCapture = nullptr;
    start();
    ASSERT_TRUE(delivery.pendingCapture);
    speak();
    stop();
    EXPECT_EQ(delivery.typed.size(), 2);
    EXPECT_TRUE(logged("The context of the target app did not arrive in time; going on without it"));
}

TEST_F(DictationFlow, TheKeyPressOpensTheMicrophoneAndTheStartKeepsWhatItHeard)
{
    world.workspace.front = editor();
    make();
    // The press: the microphone opens before the hold is recognised, and records.
    engine->prepareRecording();
    ASSERT_TRUE(TestSupport::waitFor([&] { return bool(feed); }, 5s));
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(engine->isListening());
    speak();
    // The hold: the same recorder goes on, with the first second it heard.
    start();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(engine->recordedSamples().size(), 48000u);
    speak();
    stop();
    EXPECT_EQ(*stops, 1);
    EXPECT_EQ(delivery.typed, QStringList{"From parakeet"});

    // A press that becomes no dictation (a tap, a shortcut with the key) closes it unheard.
    engine->prepareRecording();
    ASSERT_TRUE(TestSupport::waitFor([&] { return opens == 2; }, 5s));
    TestSupport::pump(20ms);
    speak();
    engine->discardPreparedRecording();
    EXPECT_EQ(*stops, 2);
    EXPECT_TRUE(engine->recordedSamples().empty());
    // ... and so does the release of a hold whose start was refused.
    engine->prepareRecording();
    TestSupport::waitFor([&] { return opens == 3; }, 5s);
    TestSupport::pump(20ms);
    engine->stopListening({});
    EXPECT_EQ(*stops, 3);
    EXPECT_EQ(recognizers.calls, QStringList{"parakeet"});
}

TEST_F(DictationFlow, ConsecutiveDictationsAreJoinedByTheRule)
{
    // What goes between the text before the caret and the dictated text.
    struct Case {
        const char* name;
        std::optional<QString> before;
        QString text, separator;
    };
    const Case cases[] = {
        {"after a word", QString("march 3"), "buy milk", " "},
        {"after closing punctuation", QString("Saturday."), "I have", " "},
        {"after a closing bracket", QString("(soon)"), "then", " "},
        {"after an emoji", QString("done \U0001F642"), "next", " "},
        {"at the start of a field", QString(""), "buy milk", ""},
        {"after a space", QString("march 3 "), "buy milk", ""},
        {"after a newline", QString("Dear team,\n"), "thanks", ""},
        {"after an opening bracket", QString("("), "aside", ""},
        {"before closing punctuation", QString("march 3"), ", then", ""},
        {"before a space", QString("march 3"), " then", ""},
        {"nothing known", std::nullopt, "buy milk", ""},
        // Marks a field's accessible text carries that no one sees: the text before them decides.
        {"after an emoji and its invisible no-break mark", QString("done \U0001F642\uFEFF"), "at noon", " "},
        {"after a zero-width space", QString("march 3\u200B"), "buy milk", " "},
        {"after zero-width joiners and a word joiner", QString("march 3\u200C\u200D\u2060"), "buy milk", " "},
        {"after an embedded object", QString("march 3\uFFFC"), "buy milk", " "},
        {"after a space and an embedded object", QString("see \uFFFC"), "buy milk", ""},
        {"a field of invisible marks only", QString("\uFEFF"), "buy milk", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DictationEngine::joinSeparator(c.before, c.text), c.separator);
    }

    // A field that can't be read (a terminal): the end of the last delivery into the same
    // window decides; another window starts afresh, also one that got a closed window's id.
    world.workspace.front = editor();
    recognizers.parakeet = QString("buy milk");
    delivery.preceding = std::nullopt;
    make();
    start();
    speak();
    stop();
    start();
    speak();
    stop();
    Workspace::RunningApplication next = FakeWorkspace::app(4343, "org.example.Terminal");
    next.windowId = editor().windowId;
    world.workspace.front = next;
    start();
    speak();
    stop();
    EXPECT_EQ(delivery.typed, (QStringList{"Buy milk", " buy milk", "Buy milk"}));
}

TEST_F(DictationFlow, MicrophoneFailureEndsIdleWithTheError)
{
    microphoneFails = true;
    make();
    start();
    EXPECT_FALSE(engine->isListening());
    EXPECT_FALSE(engine->isStarting());
    ASSERT_TRUE(engine->error().has_value());
    EXPECT_EQ(engine->error()->errorDescription(), "Microphone is not available");
    EXPECT_TRUE(logged("DictationError: Microphone is not available"));
}

TEST_F(DictationFlow, FallbackChainOfTheTranscription)
{
    struct Case {
        const char* name;
        QString model;
        std::function<void(FakeRecognizers&)> script;
        bool appleFallback;
        QStringList calls;
        QString transcript;
        QString error;      ///< description, empty for none
        QString toastPart;  ///< part of the error toast, empty for none
    };
    const QString failed = "boom";
    const std::vector<Case> cases = {
        {"parakeet works", "parakeet-tdt-v3", [](auto&) {}, false, {"parakeet"}, "from parakeet", "", ""},
        {"parakeet load fails -> whisper", "parakeet-tdt-v2", [&](auto& r) { r.parakeetLoaded = false; r.parakeetLoad = std::unexpected(failed); },
         false, {"loadParakeet v2", "loadWhisper whisper-large-v3-turbo", "whisper"}, "from whisper", "", ""},
        {"parakeet empty: no fallback", "parakeet-tdt-v3", [](auto& r) { r.parakeet = QString(); }, false, {"parakeet"}, "", "", ""},
        {"nemotron fails -> whisper with toast", "nemotron-streaming-en-560", [&](auto& r) { r.nemotron = std::unexpected(failed); },
         false, {"nemotron", "loadWhisper whisper-large-v3-turbo", "whisper"}, "from whisper", "", "Nemotron couldn't run: boom"},
        {"nemotron not loaded, load fails", "nemotron-streaming-en-560", [&](auto& r) { r.nemotronLoaded = false; r.nemotronLoad = std::unexpected(failed); },
         false, {"loadNemotron", "loadWhisper whisper-large-v3-turbo", "whisper"}, "from whisper", "", "Nemotron couldn't run"},
        {"whisper model selected", "whisper-small-mlx", [](auto&) {}, false, {"loadWhisper whisper-small-mlx", "whisper"}, "from whisper", "", ""},
        {"whisper fails, no fallback setting", "whisper-small-mlx", [&](auto& r) { r.whisper = std::unexpected(failed); },
         false, {"loadWhisper whisper-small-mlx", "whisper"}, "", "Recognition failed: boom", ""},
        {"whisper fails, system fallback on", "whisper-small-mlx", [&](auto& r) { r.whisperLoad = std::unexpected(failed); },
         true, {"loadWhisper whisper-small-mlx", "system"}, "from system", "", ""},
        {"no model anywhere and no download: system with toast", "parakeet-tdt-v3",
         [&](auto& r) { r.anyModel = false; r.parakeetLoaded = false; r.parakeetLoad = std::unexpected(failed); r.whisperLoad = std::unexpected(failed); },
         false, {"loadParakeet v3", "loadWhisper whisper-large-v3-turbo", "system"}, "from system", "", "No speech model is installed yet"},
        {"no model and no system recognizer: error toast", "whisper-small-mlx",
         [&](auto& r) { r.anyModel = false; r.systemAvailable = false; r.whisperLoad = std::unexpected(failed); },
         true, {"loadWhisper whisper-small-mlx"}, "", "Recognition failed: boom", "none could be downloaded"},
        {"system recognizer fails too", "whisper-small-mlx",
         [&](auto& r) { r.whisperLoad = std::unexpected(failed); r.system = std::unexpected(QString("no")); },
         true, {"loadWhisper whisper-small-mlx", "system"}, "", "Recognition failed: boom", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recognizers = FakeRecognizers{};
        c.script(recognizers);
        inputs.selectedModel = c.model;
        inputs.useSystemSpeechFallback = c.appleFallback;
        reports = {}; // this case's reports only
        make();
        bool done = false;
        engine->transcribeFile(TestSupport::homeFolder() + "/none.wav", [&] { done = true; });
        ASSERT_TRUE(done);
        EXPECT_EQ(recognizers.calls, c.calls);
        EXPECT_EQ(engine->finalTranscript(), c.transcript);
        EXPECT_EQ(engine->currentTranscript(), c.transcript);
        EXPECT_EQ(engine->error() ? engine->error()->errorDescription() : QString(), c.error);
        if (c.toastPart.isEmpty())
            EXPECT_EQ(reports.toast, std::nullopt);
        else
            EXPECT_TRUE(reports.toast.value_or(QString()).contains(c.toastPart)) << reports.toast.value_or(QString()).toStdString();
    }
}

TEST_F(DictationFlow, NemotronStreamingAndItsFailure)
{
    inputs.selectedModel = "nemotron-streaming-en-560";
    // A working stream: its text is the result, every sample was streamed, no batch run.
    make();
    start();
    ASSERT_TRUE(engine->isListening());
    speak();
    engine->stopListening({});
    ASSERT_TRUE(TestSupport::waitFor([&] { return !engine->finalTranscript().isEmpty(); }, 5s));
    EXPECT_EQ(engine->finalTranscript(), "from stream");
    EXPECT_EQ(recognizers.streamedSamples, 48000u);
    EXPECT_EQ(recognizers.calls, (QStringList{"startStream", "finishStream"}));

    struct Case {
        const char* name;
        std::function<void(FakeRecognizers&)> script;
        QStringList calls;
        std::optional<size_t> batchFileBytes;
        std::optional<QString> transcript;
        QString logLine;
    };
    const std::vector<Case> cases = {
        // A stream that broke: the recorded samples are transcribed in batch instead of lost.
        {"broken stream", [](FakeRecognizers& r) { r.streamFinish = std::unexpected(QString("session lost")); },
         {"startStream", "finishStream", "nemotron"}, 44u + 16000u * 2u /* one second at 16 kHz */, QString("from nemotron"), {}},
        // An empty stream result is not a failure: no batch run.
        {"empty stream", [](FakeRecognizers& r) { r.streamFinish = QString(); }, {"startStream", "finishStream"}, std::nullopt,
         QString(), {}},
        // A stream that cannot start: recorded and transcribed in batch.
        {"stream cannot start", [](FakeRecognizers& r) { r.streamStart = std::unexpected(QString("no model")); },
         {"startStream", "nemotron"}, std::nullopt, std::nullopt,
         "Nemotron streaming failed to start: no model. Falling back to batch."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recognizers = FakeRecognizers{};
        c.script(recognizers);
        make();
        start();
        speak();
        stop();
        EXPECT_EQ(recognizers.calls, c.calls);
        if (c.batchFileBytes)
            EXPECT_EQ(recognizers.batchFileBytes, *c.batchFileBytes);
        if (c.transcript)
            EXPECT_EQ(engine->finalTranscript(), *c.transcript);
        if (!c.logLine.isEmpty())
            EXPECT_TRUE(logged(c.logLine));
    }
}

TEST_F(DictationFlow, TextPipelineTable)
{
    auto& processor = TranscriptProcessor::shared();
    processor.dictionaryManager().replaceEntries({DictionaryEntry::make("quorvell", "Quorvel")});
    const Snippet signature = Snippet::make("Signature", "Best regards, Ada", "", "my signature");
    processor.snippetManager().addSnippet(signature);
    make();
    struct Case {
        QString transcript;
        QString delivered;
    };
    const std::vector<Case> cases = {
        {"i have twenty five apples", "I have 25 apples"},
        {"hello comma how are you question mark", "Hello, how are you?"},
        {"we met at three period", "We met at 3."},
        {"um so it works", "So it works"},
        {"quorvell works", "Quorvel works"},
        {"please insert my signature", "Please insert Best regards, Ada"},
        {"open parenthesis draft close parenthesis", "(draft)"},
        {"first line new line second line", "First line\nSecond line"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine->runTextPipeline(c.transcript).toStdString(), c.delivered.toStdString()) << c.transcript.toStdString();
}

TEST_F(DictationFlow, AdaptLeadingCaseTable)
{
    struct Case {
        QString text;
        std::optional<QString> preceding;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"The end", QString("Hello world"), "the end"},
        {"the end", QString("Done."), "The end"},
        {"the end", QString("He said \"stop.\""), "The end"},
        {"the end", QString("Really?) "), "The end"},
        {"The end", QString("(see below)"), "the end"},
        {"The end", QString(")"), "the end"},
        {"the end", QString("   \n"), "The end"},
        {"the end", QString(""), "The end"},
        {"The end", std::nullopt, "The end"},
        {"42 apples", QString("word"), "42 apples"},
        {"\"Quoted\"", QString("word"), "\"Quoted\""},
        {"", QString("word"), ""},
        {"\u00C9t\u00E9", QString("word"), "\u00E9t\u00E9"},
        {"wow", QString("Great!\u201D"), "Wow"},
        {"The end", QString("word\uFEFF"), "the end"},
        {"the end", QString("Done.\u200B\uFFFC"), "The end"},
        {"the end", QString("\uFEFF"), "The end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DictationEngine::adaptLeadingCase(c.text, c.preceding).toStdString(), c.expected.toStdString())
            << c.text.toStdString() << " after " << c.preceding.value_or("<none>").toStdString();
}

TEST_F(DictationFlow, TypingUpToAHundredGraphemesAndPastingAbove)
{
    make();
    // 100 graphemes, each an "e" with a combining accent (200 UTF-16 units): typed.
    QString hundred;
    for (int i = 0; i < 100; ++i)
        hundred += QString("e\u0301");
    delivery.preceding = QString("Start,");
    for (const QString& text : {hundred, hundred + "x"}) {
        engine->setInjectionTarget(editor(), true);
        bool done = false;
        engine->deliverText(text, [&] { done = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] {
            world.clock.advance(50ms);
            return done;
        }, 5s));
    }
    // After "Start," each goes in with one space in front, which counts to neither limit.
    ASSERT_EQ(delivery.typed.size(), 1);
    EXPECT_EQ(delivery.typed.first(), " " + hundred);
    ASSERT_EQ(delivery.pasted.size(), 1);
    EXPECT_EQ(delivery.pasted.first(), " " + hundred + "x");
    EXPECT_EQ(delivery.activated, (QStringList{"org.example.Editor", "org.example.Editor"}));
    EXPECT_TRUE(logged("Using character-by-character typing (100 chars)"));
    EXPECT_TRUE(logged("Using paste method for long text (101 chars)"));
    // Two transcripts in the same second: two files, the first kept.
    const QStringList files = QDir(transcripts).entryList({"*.txt"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"file_2026-05-04_10-11-12.txt", "file_2026-05-04_10-11-12_2.txt"}));
    QFile first(transcripts + "/" + files.value(0));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(first.readAll()), hundred);
    ASSERT_EQ(DictationHistory::shared().entries().size(), 2);
    EXPECT_EQ(DictationHistory::shared().entries().first().app, std::optional<QString>("org.example.Editor"));
}

TEST_F(DictationFlow, SlowPrecedingTextIsGivenUpAfterTheTimeLimit)
{
    make();
    QSemaphore release;
    delivery.fetch = [&] {
        release.acquire();
        return std::optional<QString>("Hello world");
    };
    engine->setInjectionTarget(editor(), true);
    bool done = false;
    engine->deliverText("The end", [&] { done = true; });
    world.clock.advance(100ms); // activation wait
    TestSupport::pump(50ms);
    world.clock.advance(1400ms);
    TestSupport::pump(50ms);
    EXPECT_FALSE(done);
    world.clock.advance(100ms); // 1.5 s: the dictated case stays
    EXPECT_TRUE(done);
    EXPECT_EQ(delivery.typed, QStringList{"The end"});
    release.release();
    TestSupport::pump(100ms); // the late answer changes nothing
    EXPECT_EQ(delivery.typed, QStringList{"The end"});
}

TEST_F(DictationFlow, DeliveryTailPaths)
{
    delivery.preceding = std::nullopt; // the case of the text is not changed where the field can't be read
    make();
    auto deliver = [&](const QString& text) {
        bool done = false;
        engine->deliverText(text, [&] { done = true; });
        return TestSupport::waitFor([&] {
            world.clock.advance(50ms);
            return done;
        }, 5s);
    };
    // Started inside the app: handed to the app's own field, no keys.
    engine->setInjectionTarget(std::nullopt, false);
    ASSERT_TRUE(deliver("note text"));
    EXPECT_EQ(reports.pending, std::optional<QString>("note text"));
    EXPECT_TRUE(delivery.typed.isEmpty());
    EXPECT_EQ(QDir(transcripts).entryList({"*.txt"}, QDir::Files).size(), 1);

    // Empty: nothing saved or recorded.
    engine->setInjectionTarget(editor(), true);
    ASSERT_TRUE(deliver(""));
    EXPECT_TRUE(logged("No transcript to inject"));
    EXPECT_EQ(QDir(transcripts).entryList({"*.txt"}, QDir::Files).size(), 1);

    // Legacy command mode: a handled command is neither typed nor saved; a declined one is typed.
    inputs.dictationModeRaw = "command";
    inputs.commandModeEnabled = true;
    delivery.commandResult = true;
    engine->setInjectionTarget(editor(), true);
    ASSERT_TRUE(deliver("mute"));
    EXPECT_EQ(delivery.commands, QStringList{"mute"});
    EXPECT_TRUE(delivery.typed.isEmpty());
    EXPECT_EQ(QDir(transcripts).entryList({"*.txt"}, QDir::Files).size(), 1);
    delivery.commandResult = false;
    engine->setInjectionTarget(editor(), true);
    ASSERT_TRUE(deliver("hello world"));
    EXPECT_EQ(delivery.typed, QStringList{"hello world"});
    EXPECT_EQ(QDir(transcripts).entryList({"*.txt"}, QDir::Files).size(), 2);

    // A failed save is logged and the text still arrives.
    inputs.commandModeEnabled = false;
    QFile blocker(TestSupport::homeFolder() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    transcripts = blocker.fileName() + "/Transcripts";
    make();
    engine->setInjectionTarget(editor(), true);
    bool done = false;
    engine->deliverText("still typed", [&] { done = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { world.clock.advance(50ms); return done; }, 5s));
    EXPECT_TRUE(delivery.typed.contains("still typed"));
    EXPECT_TRUE(logged("Auto-save failed: "));
}

TEST_F(DictationFlow, TheDictationModeShapesTheDeliveredText)
{
    make();
    DictationContext context;
    context.selectedText = QString("Dear team,");
    const auto dictate = [&](const QString& mode, const QString& prefix = QString()) {
        inputs.dictationModeRaw = mode;
        inputs.customDictationPrefix = prefix;
        engine->setInjectionTarget(editor(), true, context);
        engine->setFinalTranscript("see you at noon");
        bool done = false;
        engine->processFinalTranscript([&] { done = true; });
        EXPECT_TRUE(TestSupport::waitFor([&] {
            world.clock.advance(50ms);
            return done;
        }, 5s)) << mode.toStdString();
        return delivery.typed.isEmpty() ? QString() : delivery.typed.takeLast();
    };
    const QString plain = dictate("direct");
    ASSERT_FALSE(plain.isEmpty());
    struct Case {
        QString mode, prefix, expected;
    };
    for (const Case& c : {Case{"append", {}, "Dear team, " + plain}, Case{"replace", {}, plain},
                          Case{"email", {}, plain.left(1).toUpper() + plain.mid(1) + (plain.endsWith('.') ? "" : ".")},
                          Case{"code", {}, "// " + plain}, Case{"custom", "TODO:", "TODO: " + plain}, Case{"custom", {}, plain},
                          Case{"Email", {}, plain}}) // no such mode: unchanged
        EXPECT_EQ(dictate(c.mode, c.prefix).toStdString(), c.expected.toStdString()) << c.mode.toStdString();
    // Append without a captured selection keeps the text alone.
    context.selectedText.reset();
    EXPECT_EQ(dictate("append"), plain);
}

TEST_F(DictationFlow, AgentOutcomes)
{
    inputs.transcriptionMode = TranscriptionMode::agent;
    make();
    struct Case {
        QString transcript;
        std::optional<QString> selection;
        QString title; ///< empty: no card
        QString logPart;
    };
    const std::vector<Case> cases = {
        {"hello", std::nullopt, "", "Agent: Ignoring short/unclear phrase"},
        {"you know", std::nullopt, "", "Agent: Ignoring short/unclear phrase"},
        {"play", std::nullopt, "I didn't understand", "command not recognized"},
        {"hello there friend", std::nullopt, "I didn't understand", "command not recognized"},
        {"translate", std::nullopt, "Select Text First", "no text selected"},
        {"tell me about the stone", std::nullopt, "Select Text First", "no text selected"},
        {"summarize this", QString("some selected text"), "Couldn't Process Request", "Had selected text"},
        {"", QString("some selected text"), "Couldn't Process Request", "Had selected text"},
        {"  ", std::nullopt, "", "Agent: Empty transcript, dismissing silently"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transcript.toStdString());
        reports.card.reset();
        DictationContext context;
        context.selectedText = c.selection;
        engine->setInjectionTarget(editor(), true, context);
        engine->setFinalTranscript(c.transcript);
        bool done = false;
        engine->processFinalTranscript([&] { done = true; });
        ASSERT_TRUE(done);
        EXPECT_TRUE(logged(c.logPart)) << c.logPart.toStdString();
        EXPECT_EQ(reports.status, std::nullopt);
        EXPECT_FALSE(engine->capturedContext().has_value());
        if (c.title.isEmpty()) {
            EXPECT_FALSE(reports.card.has_value());
            continue;
        }
        ASSERT_TRUE(reports.card.has_value());
        EXPECT_EQ(reports.card->title, c.title);
        // The card quotes the processed text (after clean-up), untrimmed.
        const QString processed = engine->runTextPipeline(c.transcript);
        EXPECT_TRUE(reports.card->content.startsWith("I heard: \"" + processed + "\"\n\n"));
    }
    EXPECT_TRUE(delivery.typed.isEmpty());
    EXPECT_TRUE(delivery.pasted.isEmpty());
    EXPECT_FALSE(QDir(transcripts).exists() && !QDir(transcripts).entryList({"*.txt"}, QDir::Files).isEmpty());
}

TEST_F(DictationFlow, LogsCarryLengthsNeverTheText)
{
    const QString secret = "my secret passphrase is swordfish";
    DictationContext context;
    context.selectedText = QString("selected secret words");
    context.clipboardText = QString("clipboard secret words");
    delivery.context = context;
    inputs.includeClipboardContext = true;
    recognizers.parakeet = secret;
    world.workspace.front = editor();
    make();
    start();
    speak();
    stop();
    EXPECT_EQ(delivery.typed, QStringList{"My secret passphrase is swordfish"});
    for (const auto& e : world.logs()) {
        EXPECT_FALSE(e.message.contains("swordfish")) << e.message.toStdString();
        EXPECT_FALSE(e.message.contains("secret words")) << e.message.toStdString();
    }
    EXPECT_TRUE(logged("Context captured (perCategory=false): selected 21 chars, preceding 0 chars, clipboard 22 chars"));
}

} // namespace

namespace {
TEST_F(DictationFlow, PersonalizationModeFollowsTheEnabledCategory)
{
    make();
    auto& processing = TextProcessingSettings::shared();
    EXPECT_EQ(engine->personalizationMode(), TonePreference::professional); // no target
    engine->setInjectionTarget(editor(), true);
    processing.categorySettings.clear();
    EXPECT_EQ(engine->personalizationMode(), TonePreference::professional); // no settings for its category
    AppPersonalization casual;
    casual.tonePreference = TonePreference::casual;
    processing.categorySettings.insert(AppCategory::other, casual);
    EXPECT_EQ(engine->personalizationMode(), TonePreference::professional); // disabled
    casual.isEnabled = true;
    processing.categorySettings.insert(AppCategory::other, casual);
    EXPECT_EQ(engine->personalizationMode(), TonePreference::casual);
    processing.customAppAssignments.insert("org.example.Editor", AppCategory::developer);
    EXPECT_EQ(engine->personalizationMode(), TonePreference::professional); // its category has none
}
} // namespace

namespace {
TEST_F(DictationFlow, DirectDictationIntoAnAppWithProcessingGoesThroughTheRewrite)
{
    // The editor is an unknown app: the "Other" category default, enabled, grammar and tone.
    auto& processing = TextProcessingSettings::shared();
    processing.categorySettings.clear();
    processing.ensureCategoryDefaults();
    SettingsStore::shared().setBool("autoProcessByApp", true);

    // No local model chosen: the dictated text is delivered unchanged and the picker is asked for.
    auto& noModel = SharedRegistry::install<TextProcessingService>(std::make_unique<TextProcessingService>(
        [] { return TextProcessingService::Inputs{}; }, &processing));
    QSignalSpy picker(&noModel, &TextProcessingService::modelSelectorRequested);
    world.workspace.front = editor();
    make();
    start();
    speak();
    stop();
    EXPECT_EQ(delivery.typed.last(), "From parakeet");
    EXPECT_TRUE(logged("[Personalization] Direct mode: AI processing enabled for org.example.Editor, applying personalization..."));
    EXPECT_TRUE(logged("[Personalization] Direct mode: Text unchanged after personalization"));
    EXPECT_EQ(picker.count(), 1);
    ASSERT_TRUE(noModel.lastError());
    EXPECT_EQ(noModel.lastError()->error, TextProcessingService::Error::noModelConfigured);

    // A real (tiny, random) local model: what it answers is what gets delivered.
    const QString path = LlamaTestModels::qwen();
    ASSERT_FALSE(path.isEmpty());
    auto model = LlamaModel::create(path, 2048, 0);
    ASSERT_TRUE(model);
    auto& local = SharedRegistry::install<TextProcessingService>(std::make_unique<TextProcessingService>(
        [] { return TextProcessingService::Inputs{}; }, &processing, [&](auto done) { done(*model); }));
    QSignalSpy rewritten(&local, &TextProcessingService::personalizationSucceeded);
    world.workspace.front = editor();
    make();
    start();
    speak();
    bool stopped = false;
    engine->stopListening([&] { stopped = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] {
        // The rewrite's deadline is on the same clock: it stands still while the model answers.
        if (!engine->isRewriting())
            world.clock.advance(100ms);
        return stopped;
    }, 300s)); // generation runs on a worker thread
    ASSERT_EQ(rewritten.count(), 1);
    const QString answer = rewritten.at(0).at(0).toString();
    EXPECT_FALSE(local.lastError());
    if (answer != "From parakeet")
        EXPECT_TRUE(logged("[Personalization] Direct mode: Text personalized: (13 chars)"));
    // The answer is delivered in place of the transcript (typed or pasted, by its length).
    const QStringList delivered = delivery.typed.mid(1) + delivery.pasted;
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered.first().trimmed(), answer.trimmed());
}
} // namespace

namespace {
/// Records the emoji pastes the dictation asks for.
struct RecordingMediaCommands : CreativeMediaService::Commands {
    QStringList pasted;
    bool pasteText(const QString& text, const QString&) override
    {
        pasted << text;
        return true;
    }
    bool openEmojiPicker(const QString&) override { return false; }
    bool pasteImage(const QImage&, const QString&) override { return false; }
    bool showImagePanel(const QString&, const QString&) override { return false; }
};

TEST_F(DictationFlow, ASpokenEmojiRequestIsPastedAndTheRestDelivered)
{
    auto& processing = TextProcessingSettings::shared();
    processing.categorySettings.clear();
    processing.ensureCategoryDefaults();
    processing.categorySettings[AppCategory::other].genmojiMode = GenmojiMode::onRequest;
    processing.categorySettings[AppCategory::other].isEnabled = false; // no rewrite here
    RecordingMediaCommands media;
    CreativeMediaService::shared().setCommands(&media);
    struct Case {
        const char* spoken;
        QStringList emoji;
        QStringList delivered;
    };
    const Case cases[] = {
        {"see you soon. add an emoji of a heart", {QString::fromUtf8("\u2764\uFE0F")}, {"See you soon."}},
        {"add an emoji of a cat", {QString::fromUtf8("\U0001F431")}, {}},
        {"i saw a picture of my dog", {}, {"I saw a picture of my dog"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoken);
        media.pasted.clear();
        delivery.typed.clear();
        delivery.pasted.clear();
        recognizers.parakeet = QString(c.spoken);
        world.workspace.front = editor();
        make();
        start();
        speak();
        stop();
        EXPECT_EQ(media.pasted, c.emoji);
        EXPECT_EQ(delivery.typed + delivery.pasted, c.delivered);
    }
    CreativeMediaService::shared().setCommands(nullptr);
}
} // namespace

namespace {
TEST_F(DictationFlow, TheEnhancementRunsOnlyWhileItIsOn)
{
    auto& processing = TextProcessingSettings::shared();
    processing.categorySettings.clear(); // no per-app rewrite here
    auto& rewrite = SharedRegistry::install<TextProcessingService>(std::make_unique<TextProcessingService>(
        [] { return TextProcessingService::Inputs{}; }, &processing));
    QSignalSpy picker(&rewrite, &TextProcessingService::modelSelectorRequested);
    struct Case {
        std::optional<AIEnhancementMode> mode;
        const char* logLine; ///< nullptr: no enhancement
    };
    const Case cases[] = {
        {std::nullopt, nullptr},
        {AIEnhancementMode::proofread, "Enhancing text with LLM (Proofread)..."},
        {AIEnhancementMode::friendly, "Enhancing text with LLM (Friendly Tone)..."},
    };
    int asked = 0;
    for (const Case& c : cases) {
        world.debug.clear();
        inputs.aiEnhancement = c.mode;
        world.workspace.front = editor();
        make();
        start();
        speak();
        stop();
        // No local model here: the picker is asked for and the dictated text goes in unchanged.
        EXPECT_EQ(delivery.typed.last(), "From parakeet");
        EXPECT_EQ(logged("Enhancing text with LLM"), c.logLine != nullptr);
        if (c.logLine) {
            EXPECT_TRUE(logged(c.logLine));
            ++asked;
        }
        EXPECT_EQ(picker.count(), asked);
    }
}
} // namespace

namespace {
TEST_F(DictationFlow, ASlowRewriteGivesWayToItsDeadlineAndToTheNextDictation)
{
    // The editor's category asks for a rewrite, and the local model never answers.
    auto& processing = TextProcessingSettings::shared();
    processing.categorySettings.clear();
    processing.ensureCategoryDefaults();
    SettingsStore::shared().setBool("autoProcessByApp", true);
    SharedRegistry::install<TextProcessingService>(std::make_unique<TextProcessingService>(
        [] { return TextProcessingService::Inputs{}; }, &processing, [](auto) {}));
    world.workspace.front = editor();
    delivery.preceding = std::nullopt; // a field that can't be read: the last delivery decides
    make();

    // Past the deadline the text goes in as it was said, and the user is told once.
    for (int dictation = 0; dictation < 2; ++dictation) {
        start();
        speak();
        bool stopped = false;
        engine->stopListening([&] { stopped = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return engine->isRewriting(); }, 5s));
        world.clock.advance(DictationEngine::rewriteDeadline - 100ms);
        TestSupport::pump(20ms);
        EXPECT_EQ(delivery.typed.size(), dictation) << "delivered before the deadline";
        ASSERT_TRUE(TestSupport::waitFor([&] {
            world.clock.advance(100ms);
            return stopped;
        }, 5s));
        EXPECT_FALSE(engine->isRewriting());
    }
    EXPECT_EQ(delivery.typed, (QStringList{"From parakeet", " from parakeet"}));
    EXPECT_EQ(reports.toastKeys.count("rewrite-too-slow"), 1);
    EXPECT_TRUE(logged("The rewrite took longer than 10 s; delivering the text as it was spoken (13 chars)"));

    // A new dictation while the rewrite runs: the rewrite gives way at once, and its text goes
    // in front of the new one's.
    make();
    delivery.typed.clear();
    start();
    speak();
    bool first = false;
    engine->stopListening([&] { first = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine->isRewriting(); }, 5s));
    engine->holdBackRewrite();
    EXPECT_TRUE(first) << "the dictation whose rewrite gave way did not end";
    EXPECT_TRUE(delivery.typed.isEmpty());
    start();
    speak();
    stop(); // its own rewrite ends at the deadline
    EXPECT_EQ(delivery.typed, QStringList{"From parakeet from parakeet"});
}
} // namespace

// Engines destroyed on the main thread just as their microphone reports a level, each a little
// later after the report than the one before: the level is dropped, and the capture thread never
// reaches into an engine, which the main thread may free the moment after any look at it from
// there. Posting the level to the engine after such a look crashed here (or hung on the freed
// engine's event queue lock) within these rounds, run after run.
TEST_F(DictationFlow, AnEngineDestroyedAsItsMicrophoneReportsALevelDropsTheLevel)
{
    constexpr int rounds = 768;
    for (int round = 0; round < rounds; ++round) {
        struct Microphone {
            std::atomic<bool> open{false};
            std::atomic<bool> waiting{false};
            std::atomic<bool> go{false};
            DictationEngine::SampleHandler handler;
        };
        auto microphone = std::make_shared<Microphone>();
        DictationEngine::Dependencies d;
        d.clock = &world.clock;
        d.debug = &world.debug;
        d.workspace = &world.workspace;
        d.recorder = [microphone, this](DictationEngine::SampleHandler handler) -> std::expected<std::unique_ptr<DictationEngine::Recorder>, Error> {
            microphone->handler = std::move(handler);
            microphone->open.store(true);
            return std::make_unique<FakeRecorder>(stops);
        };
        d.recognizers = recognizers.make();
        d.delivery = delivery.make();
        d.transcriptsFolder = transcripts;
        d.temporaryFolder = recordings;
        auto* doomed = new DictationEngine([this] { return inputs; }, std::move(d));
        for (int i = 0; i < 3; ++i)
            new QObject(doomed); // a destruction a little longer than the engine's own
        doomed->prepareRecording();
        QDeadlineTimer deadline(std::chrono::seconds(60));
        while (!microphone->open.load()) {
            ASSERT_FALSE(deadline.hasExpired()) << "the recorder never opened";
            QThread::yieldCurrentThread();
        }
        std::thread capture([microphone] {
            const std::vector<float> block(256, 0.25f);
            microphone->waiting.store(true);
            while (!microphone->go.load())
                ;
            microphone->handler(block.data(), block.size());
        });
        while (!microphone->waiting.load())
            QThread::yieldCurrentThread();
        microphone->go.store(true);
        for (int spin = 0; spin < round % 256 * 8; ++spin)
            std::atomic_signal_fence(std::memory_order_seq_cst); // a short wait the compiler keeps
        delete doomed;
        capture.join();
        QCoreApplication::processEvents();
    }
    WorkPool::instance()->waitForDone();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
