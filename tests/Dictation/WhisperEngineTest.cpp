// The Whisper engine on whisper.cpp with a random-weight model the test suite writes, and the
// transcript normalisation.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>

#include "Base/DebugConsole.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechModelUsage.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "SpeechTestModels.h"
#include "TestSupport.h"
#include "FakeClock.h"

using namespace std::chrono_literals;
using Engine = WhisperSTTEngine;

namespace {

QStringList logMessages()
{
    QStringList out;
    TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, 2s);
    for (const auto& e : DebugConsole::shared().logs())
        if (e.category == u"Whisper")
            out << e.message;
    return out;
}

template <class T>
struct Outcome {
    std::optional<T> value;
    bool done = false;
    bool wait(std::chrono::milliseconds t = 60s) { return TestSupport::waitFor([this] { return done; }, t); }
};

}

TEST(WhisperNormalization, CasesOfTheRules)
{
    Engine engine;
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"HELLO WORLD. THIS IS A TEST OF THE API", "Hello world. This is a test of the API"},
        {"Hello World from NASA", "Hello World from NASA"},
        {"HELLO, HOW ARE YOU? I AM FINE", "Hello, how are you? I am fine"},
        {"ABcd", "Abcd"},
        {"<|endoftext|>", ""},
        {"<|startoftranscript|><|en|> HELLO THERE<|endoftext|>", "Hello there"},
        {"well - maybe", "well maybe"},
        {"- Hello", "Hello"},
        {"123 456", "123 456"},
        {"IOS IS GREAT. I LIKE IOS", "Ios is great. I like ios"},
        {"HELLO ... WORLD. YES", "Hello ... world. Yes"},
        {"\"HELLO\" SAID BOB", "\"hello\" said bob"},
        {"HELLO  WORLD", "Hello  world"},
        {"STOP! GO? NOW", "Stop! Go? Now"},
        {"USE THE GPU AND CPU", "Use the GPU and CPU"},
        {"LINE ONE\nLINE TWO", "Line one\nline two"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine.normalizeCapitalization(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The word timings of a segment (speaker labels are built from them) carry its normalised text.
TEST(WhisperNormalization, WordsTakeTheSegmentsNormalisedText)
{
    Engine engine;
    const QList<TimedWord> caps{{"HELLO", 0.0, 0.4}, {"WORLD.", 0.4, 0.9}, {"THE", 1.0, 1.1}, {"API", 1.1, 1.5}};
    EXPECT_EQ(Engine::wordsOfText(caps, engine.normalizeCapitalization("HELLO WORLD. THE API")),
              (QList<TimedWord>{{"Hello", 0.0, 0.4}, {"world.", 0.4, 0.9}, {"The", 1.0, 1.1}, {"API", 1.1, 1.5}}));
    // A dropped dash changes the count: the words stay as heard.
    const QList<TimedWord> dashed{{"WELL", 0, 0.2}, {"-", 0.2, 0.3}, {"MAYBE", 0.3, 0.6}};
    EXPECT_EQ(Engine::wordsOfText(dashed, engine.normalizeCapitalization("WELL - MAYBE")), dashed);
    EXPECT_TRUE(Engine::wordsOfText({}, "Hello").isEmpty());
}

TEST(WhisperNormalization, LogLines)
{
    Engine engine;
    DebugConsole::shared().clear();
    engine.normalizeCapitalization(QStringLiteral("<|endoftext|>"));
    engine.normalizeCapitalization(QStringLiteral("123 456"));
    engine.normalizeCapitalization(QStringLiteral("Hello World from NASA"));
    engine.normalizeCapitalization(QStringLiteral("ABcd"));
    const QStringList logs = logMessages();
    const QStringList expected = {
        "WhisperSTTEngine initialized",
        "Raw transcription before normalization: 7 characters",
        "Raw transcription before normalization: 21 characters",
        "Uppercase ratio: 6/18 = 33.3%",
        "Uppercase ratio below 50%, keeping original text",
        "Raw transcription before normalization: 4 characters",
        "Uppercase ratio: 2/4 = 50.0%",
        "Normalizing capitalization (uppercase ratio too high)...",
        "Normalized transcription: 4 characters",
    };
    // The initialisation line may have been published before the clear.
    QStringList tail = logs;
    tail.removeAll(QStringLiteral("WhisperSTTEngine initialized"));
    EXPECT_EQ(tail, expected.mid(1));
}

TEST(WhisperEngine, CatalogueAndFolders)
{
    EXPECT_EQ(Engine::modelInfo("whisper-large-v3-turbo")->variant, "openai_whisper-large-v3_turbo");
    EXPECT_EQ(Engine::modelInfo("whisper-small-mlx")->name, "Small");
    EXPECT_FALSE(Engine::modelInfo("whisper-tiny").has_value());
    EXPECT_EQ(Engine::modelStorageURL(), AppPaths::dataSubfolder("WhisperModels"));
    EXPECT_FALSE(Engine::modelFolderExists("whisper-small-mlx"));
    QDir().mkpath(Engine::modelStorageURL() + "/openai_whisper-small");
    EXPECT_TRUE(Engine::modelFolderExists("whisper-small-mlx"));
    EXPECT_EQ(Engine::formatTime(65), "1:05");
    EXPECT_EQ(Engine::formatTime(35.9), "0:35");
}

TEST(WhisperEngine, UnknownModelFailsAndChangesNothing)
{
    Engine engine;
    Outcome<Engine::Result<void>> out;
    engine.loadModel("whisper-tiny", [&](Engine::Result<void> r) { out.value = r; out.done = true; });
    ASSERT_TRUE(out.wait(1s));
    ASSERT_FALSE(out.value->has_value());
    EXPECT_EQ(out.value->error().description(), "Failed to load Whisper model: Unknown model: whisper-tiny");
    EXPECT_EQ(engine.currentModelId(), "whisper-large-v3-turbo");
    EXPECT_FALSE(engine.isDownloading());
    EXPECT_EQ(engine.loadingProgress(), 0.0);
}

TEST(WhisperEngine, LoadsAndRecognisesWithTheRandomModel)
{
    Engine engine;
    SpeechTestModels::useWhisperTestModel(engine);
    Outcome<Engine::Result<void>> load;
    engine.loadModel("whisper-small-mlx", [&](Engine::Result<void> r) { load.value = r; load.done = true; });
    EXPECT_TRUE(engine.isDownloading());
    ASSERT_TRUE(load.wait());
    ASSERT_TRUE(load.value->has_value()) << load.value->error().description().toStdString();
    EXPECT_EQ(engine.loadingProgress(), 1.0);
    EXPECT_FALSE(engine.isDownloading());
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine.isLoaded(); }, 5s)); // after the "Ready!" pause
    EXPECT_EQ(engine.loadingStatus(), "");

    // Already loaded: skipped.
    Outcome<Engine::Result<void>> again;
    engine.loadModel("whisper-small-mlx", [&](Engine::Result<void> r) { again.value = r; again.done = true; });
    ASSERT_TRUE(again.done);
    EXPECT_TRUE(logMessages().contains("Whisper model whisper-small-mlx already loaded, skipping"));

    // Samples (the rate is only logged) and a file.
    Outcome<Engine::Result<QString>> text;
    engine.transcribeSamples(SpeechTestModels::signal(3.0), 44100, [&](Engine::Result<QString> r) { text.value = r; text.done = true; });
    EXPECT_TRUE(engine.isTranscribing());
    ASSERT_TRUE(text.wait());
    ASSERT_TRUE(text.value->has_value()) << text.value->error().description().toStdString();
    EXPECT_FALSE((*text.value)->isEmpty());
    EXPECT_EQ(engine.transcription(), **text.value);
    EXPECT_FALSE(engine.isTranscribing());
    EXPECT_TRUE(SpeechModelUsage::lastUsage(ModelMemoryManager::ModelType::whisper).isValid());
    EXPECT_TRUE(logMessages().contains(QStringLiteral("Transcribing 48000 samples at 44100Hz")));
    // Where the time went: samples are not read, whisper.cpp's call is part of the work.
    const Engine::RecognitionTimes ofSamples = engine.lastRecognitionTimes();
    EXPECT_EQ(ofSamples.readMs, 0.0);
    EXPECT_GT(ofSamples.runtimeMs, 0.0);
    EXPECT_LE(ofSamples.runtimeMs, ofSamples.workMs);

    const QString wav = QDir(TestSupport::homeFolder()).filePath("clip.wav");
    ASSERT_TRUE(SpeechAudio::writeWav(wav, SpeechTestModels::signal(4.0)));
    Outcome<Engine::Result<QString>> fileText;
    engine.transcribe(wav, [&](Engine::Result<QString> r) { fileText.value = r; fileText.done = true; });
    ASSERT_TRUE(fileText.wait());
    ASSERT_TRUE(fileText.value->has_value());
    EXPECT_FALSE((*fileText.value)->isEmpty());
    const Engine::RecognitionTimes ofFile = engine.lastRecognitionTimes();
    EXPECT_GT(ofFile.readMs, 0.0);
    EXPECT_GT(ofFile.runtimeMs, 0.0);
    EXPECT_LE(ofFile.readMs + ofFile.runtimeMs, ofFile.workMs);

    // Segments with word times, ordered and inside the audio; progress in seconds.
    QList<double> decoded;
    QObject::connect(&engine, &Engine::currentDecodingTimeChanged, [&] { decoded << engine.currentDecodingTime(); });
    std::optional<std::expected<QList<TimedSegment>, Engine::WhisperError>> segs;
    engine.transcribeWithSegments(wav, [&](auto r) { segs = r; });
    EXPECT_EQ(engine.transcriptionStatus(), "Starting transcription...");
    ASSERT_TRUE(TestSupport::waitFor([&] { return segs.has_value(); }, 60s));
    ASSERT_TRUE(segs->has_value()) << segs->error().description().toStdString();
    ASSERT_GE((*segs)->size(), 1);
    double last = 0;
    int words = 0;
    for (const TimedSegment& s : **segs) {
        EXPECT_FALSE(s.text.isEmpty());
        EXPECT_LE(s.start, s.end);
        for (const TimedWord& w : s.words) {
            ++words;
            EXPECT_GE(w.startTime, last);
            EXPECT_LE(w.startTime, w.endTime);
            EXPECT_LE(w.endTime, 4.0 + 1e-9);
            last = w.startTime;
        }
    }
    EXPECT_GT(words, 0);
    TestSupport::waitFor([&] { return !decoded.isEmpty(); }, 2s);
    ASSERT_FALSE(decoded.isEmpty());
    EXPECT_LE(decoded.last(), 4.0 + 1e-9);
    TestSupport::pump(50ms);
    EXPECT_EQ(engine.transcriptionProgress(), 1.0);
    EXPECT_EQ(engine.transcriptionStatus(), "");

    // A file that is no audio: a transcription failure, and the model stays loaded.
    const QString bad = QDir(TestSupport::homeFolder()).filePath("bad.wav");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not audio");
    f.close();
    Outcome<Engine::Result<QString>> failed;
    engine.transcribe(bad, [&](Engine::Result<QString> r) { failed.value = r; failed.done = true; });
    ASSERT_TRUE(failed.wait());
    ASSERT_FALSE(failed.value->has_value());
    EXPECT_TRUE(failed.value->error().description().startsWith("Failed to transcribe audio: "));
    EXPECT_EQ(engine.lastRecognitionTimes().workMs, ofFile.workMs); // a failure leaves the last text's times
    EXPECT_TRUE(engine.isLoaded());
    EXPECT_FALSE(engine.isTranscribing());

    engine.unloadModel();
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_FALSE(engine.hasPipeline());
    EXPECT_EQ(engine.currentModelId(), "whisper-small-mlx");
}

TEST(WhisperEngine, RecognitionLoadsOnDemandAndReportsMissingModel)
{
    // A missing model is fetched through the model downloads; here nothing listens at the hub.
    SettingsStore::shared().setString("modelHubBaseURL", "http://127.0.0.1:9");
    Engine engine;
    Outcome<Engine::Result<QString>> text;
    engine.transcribeSamples(SpeechTestModels::signal(1.0), 16000, [&](Engine::Result<QString> r) { text.value = r; text.done = true; });
    ASSERT_TRUE(text.wait(30s));
    ASSERT_FALSE(text.value->has_value());
    EXPECT_EQ(text.value->error().kind, Engine::WhisperError::Kind::modelLoadFailed);
    const QString description = text.value->error().description();
    EXPECT_TRUE(description.startsWith("Failed to load Whisper model: ")) << description.toStdString();
    EXPECT_TRUE(description.contains("refused the connection")) << description.toStdString(); // the download's own error
    EXPECT_TRUE(logMessages().contains("Model not loaded, attempting to load..."));
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_EQ(engine.loadingStatus(), "");
    EXPECT_FALSE(Engine::modelFolderExists("whisper-large-v3-turbo"));
    EXPECT_TRUE(Engine::modelFilePath("whisper-large-v3-turbo").isEmpty());
}

TEST(WhisperEngine, LoadTimesOutAfterTwoMinutesAndCleansIncompleteDownloads)
{
    FakeClock clock;
    Engine engine(clock);
    engine.setRandomSource([] { return 0.5; });
    std::atomic<bool> release{false};
    engine.setPipelineFactory([&](const Engine::WhisperModelInfo&) -> std::expected<std::shared_ptr<WhisperRuntime>, QString> {
        while (!release)
            QThread::msleep(5);
        return std::unexpected(QStringLiteral("released"));
    });
    // Leftovers of interrupted downloads, one hidden.
    const QString models = Engine::modelStorageURL();
    QDir().mkpath(models + "/openai_whisper-small/sub");
    QDir().mkpath(models + "/.hidden");
    QDir().mkpath(AppPaths::cacheFolder() + "/hub");
    for (const QString& p : {models + "/openai_whisper-small/sub/model.incomplete", models + "/.hidden/x.incomplete",
                             AppPaths::cacheFolder() + "/hub/weights.bin.incomplete", models + "/keep.bin"}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    Outcome<Engine::Result<void>> load;
    engine.loadModel("whisper-small-mlx", [&](Engine::Result<void> r) { load.value = r; load.done = true; });
    EXPECT_FALSE(QFile::exists(models + "/openai_whisper-small/sub/model.incomplete"));
    EXPECT_FALSE(QFile::exists(AppPaths::cacheFolder() + "/hub/weights.bin.incomplete"));
    EXPECT_TRUE(QFile::exists(models + "/.hidden/x.incomplete"));
    EXPECT_TRUE(QFile::exists(models + "/keep.bin"));

    // The folder exists: a cached load starts at 0.5 in the initialisation phase.
    EXPECT_EQ(engine.loadingProgress(), 0.5);
    EXPECT_EQ(engine.loadingStatus(), "Loading model...");
    double previous = engine.loadingProgress();
    for (int i = 0; i < 239; ++i) {
        clock.advance(500ms);
        EXPECT_GT(engine.loadingProgress(), previous - 1e-12);
        EXPECT_LE(engine.loadingProgress(), 0.999);
        previous = engine.loadingProgress();
    }
    EXPECT_FALSE(load.done);
    EXPECT_EQ(engine.loadingStatus(), "Almost ready...");
    clock.advance(500ms); // 120 s
    ASSERT_TRUE(load.done);
    ASSERT_FALSE(load.value->has_value());
    EXPECT_EQ(load.value->error().description(), "Failed to load Whisper model: Model loading timed out - please try again");
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_FALSE(engine.isDownloading());
    EXPECT_EQ(engine.loadingProgress(), 0.0);
    EXPECT_EQ(engine.loadingStatus(), "");
    const QStringList logs = logMessages();
    EXPECT_TRUE(logs.contains("Removing incomplete download: model.incomplete"));
    EXPECT_TRUE(logs.contains("Failed to load Whisper: Failed to load Whisper model: Model loading timed out - please try again"));
    // The late end of the creation changes nothing.
    release = true;
    TestSupport::pump(100ms);
    EXPECT_EQ(engine.loadingStatus(), "");
    EXPECT_FALSE(engine.isLoaded());
}

TEST(WhisperEngine, DownloadPhaseProgressAndReadyPause)
{
    FakeClock clock;
    Engine engine(clock);
    engine.setRandomSource([] { return 1.0; });
    std::atomic<bool> release{false};
    std::shared_ptr<WhisperRuntime> runtime;
    {
        SpeechTestModels::installWhisper(QStringLiteral("tmp"), QStringLiteral("m.bin"));
        auto loaded = WhisperRuntime::load(Engine::modelStorageURL() + "/tmp/m.bin");
        ASSERT_TRUE(loaded.has_value());
        runtime = *loaded;
        QDir(Engine::modelStorageURL() + "/tmp").removeRecursively();
    }
    engine.setPipelineFactory([&](const Engine::WhisperModelInfo&) -> std::expected<std::shared_ptr<WhisperRuntime>, QString> {
        while (!release)
            QThread::msleep(5);
        return runtime;
    });
    Outcome<Engine::Result<void>> load;
    engine.loadModel("whisper-small-mlx", [&](Engine::Result<void> r) { load.value = r; load.done = true; });
    EXPECT_EQ(engine.loadingProgress(), 0.1);
    EXPECT_EQ(engine.loadingStatus(), "Downloading model...");
    clock.advance(500ms);
    EXPECT_NEAR(engine.loadingProgress(), 0.15, 1e-9);
    EXPECT_EQ(engine.loadingStatus(), "Downloading model... 15%");
    for (int i = 0; i < 11; ++i)
        clock.advance(500ms);
    EXPECT_NEAR(engine.loadingProgress(), 0.7 + 0.3 * 0.03 + 0.005, 1e-9); // reached 0.7, then one initialisation step
    EXPECT_EQ(engine.loadingStatus(), "Loading model into memory...");
    release = true;
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine.loadingStatus() == "Ready!"; }, 10s));
    EXPECT_EQ(engine.loadingProgress(), 1.0);
    EXPECT_FALSE(engine.isLoaded());
    // Whoever awaited the load goes on at once; the status keeps "Ready!" for its 0.3 s.
    ASSERT_TRUE(load.done);
    EXPECT_TRUE(load.value->has_value());
    clock.advance(299ms);
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_EQ(engine.loadingStatus(), "Ready!");
    clock.advance(1ms);
    EXPECT_TRUE(engine.isLoaded());
    EXPECT_EQ(engine.loadingStatus(), "");
    // The progress task is gone.
    const double p = engine.loadingProgress();
    clock.advance(5s);
    EXPECT_EQ(engine.loadingProgress(), p);
}

// A recognition that waits for a load (it loads on demand here, as a dictation does) runs as
// soon as the pipeline is stored, while the status still shows "Ready!". The published order
// stays: "Ready!", then the empty status with isLoaded. During the pause the engine counts as
// loaded: no second load starts. An unload in the pause leaves isLoaded false.
TEST(WhisperEngine, ARecognitionWaitingForTheLoadIsNotHeldByTheReadyPause)
{
    FakeClock clock;
    Engine engine(clock);
    engine.setRandomSource([] { return 0.5; });
    SpeechTestModels::useWhisperTestOptions(engine);
    SpeechTestModels::installWhisper(QStringLiteral("tmp"), QStringLiteral("m.bin"));
    auto loaded = WhisperRuntime::load(Engine::modelStorageURL() + "/tmp/m.bin");
    ASSERT_TRUE(loaded.has_value());
    std::shared_ptr<WhisperRuntime> runtime = *loaded;
    QDir(Engine::modelStorageURL() + "/tmp").removeRecursively();
    std::atomic<int> creations{0};
    std::atomic<bool> release{false};
    engine.setPipelineFactory([&](const Engine::WhisperModelInfo&) -> std::expected<std::shared_ptr<WhisperRuntime>, QString> {
        ++creations;
        while (!release)
            QThread::msleep(5);
        return runtime;
    });
    // What the engine publishes, in order.
    QStringList published;
    QObject::connect(&engine, &Engine::loadingStatusChanged, [&] { published << "status " + engine.loadingStatus(); });
    QObject::connect(&engine, &Engine::isLoadedChanged, [&] { published << QStringLiteral("isLoaded %1").arg(engine.isLoaded()); });

    auto recognise = [&](Outcome<Engine::Result<QString>>& out) {
        engine.transcribeSamples(SpeechTestModels::signal(1.0), 16000, [&out, &published](Engine::Result<QString> r) {
            published << QStringLiteral("text");
            out.value = r;
            out.done = true;
        });
    };
    engine.loadModel("whisper-small-mlx"); // the launch preload, say
    release = true;
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine.loadingStatus() == "Ready!"; }, 30s));
    Outcome<Engine::Result<QString>> first;
    recognise(first); // while "Ready!" shows
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(first.value->has_value()) << first.value->error().description().toStdString();
    EXPECT_EQ(engine.loadingStatus(), "Ready!"); // the clock has not moved: the pause held nothing
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_EQ(creations.load(), 1);
    EXPECT_FALSE(logMessages().contains("Model not loaded, attempting to load..."));
    Outcome<Engine::Result<void>> again;
    engine.loadModel("whisper-small-mlx", [&](Engine::Result<void> r) { again.value = r; again.done = true; });
    ASSERT_TRUE(again.done);
    EXPECT_TRUE(logMessages().contains("Whisper model whisper-small-mlx already loaded, skipping"));
    clock.advance(std::chrono::milliseconds(Engine::readyPauseMs));
    EXPECT_TRUE(engine.isLoaded());
    EXPECT_EQ(engine.loadingStatus(), "");
    const qsizetype ready = published.lastIndexOf("status Ready!");
    ASSERT_GE(ready, 0);
    EXPECT_EQ(published.mid(ready), (QStringList{"status Ready!", "text", "status ", "isLoaded 1"})) << published.join(", ").toStdString();
    EXPECT_TRUE(logMessages().contains("Whisper model loaded successfully"));

    // Not loaded: the recognition loads on demand and runs before the pause is over.
    engine.unloadModel();
    published.clear();
    Outcome<Engine::Result<QString>> second;
    recognise(second);
    ASSERT_TRUE(second.wait());
    ASSERT_TRUE(second.value->has_value()) << second.value->error().description().toStdString();
    EXPECT_EQ(creations.load(), 2);
    EXPECT_EQ(engine.loadingStatus(), "Ready!");
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_EQ(published.mid(published.indexOf("status Ready!")), (QStringList{"status Ready!", "text"}));

    // Unloaded during the pause: the status clears, isLoaded stays false.
    engine.unloadModel();
    clock.advance(std::chrono::milliseconds(Engine::readyPauseMs));
    EXPECT_EQ(engine.loadingStatus(), "");
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_FALSE(engine.hasPipeline());
}
