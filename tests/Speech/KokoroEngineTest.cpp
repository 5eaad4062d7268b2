// The Kokoro engine on ONNX Runtime with a tiny random model written by the test (the
// export's inputs and outputs) and two real voice files from the kokoro-js package: loading
// and voice checks, streamed reading through the read-aloud engine with its chunk progress,
// export with its silences, failures reported so the fallback runs, and the pause that holds
// the wait for the last buffer.

#include "Models/ModelMemoryManager.h"
#include "Platform/AppPaths.h"
#include "Platform/AudioFile.h"
#include "Platform/AudioOutput.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "Speech/KokoroTTSEngine.h"
#include "Speech/ReadAloudEngine.h"
#include "KokoroTestModel.h"
#include "SpeechTestDoubles.h"
#include "SilentSoundServer.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace std::chrono_literals;

namespace {

constexpr int kSamplesPerToken = 50; // as the test model makes them

// A safetensors voice whose data area was cut off by a broken download.
void writeTruncatedSafetensorsVoice(const QString& folder)
{
    const QByteArray header = R"({"embedding":{"dtype":"F32","shape":[510,256],"data_offsets":[0,522240]}})";
    QByteArray bytes(8, '\0');
    qToLittleEndian(quint64(header.size()), bytes.data());
    bytes += header + QByteArray(1000, '\0');
    QFile f(folder + "/voices/af_sky.safetensors");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A runtime that fails every chunk.
struct FailingRuntime : KokoroRuntime {
    std::expected<std::vector<float>, QString> generate(const std::vector<float>&, Language, const QString&, float) override
    {
        return std::unexpected(QStringLiteral("out of memory"));
    }
};

// A runtime whose second chunk waits until the test lets it finish.
struct HeldRuntime : KokoroRuntime {
    std::mutex mutex;
    std::condition_variable wake;
    bool release = false;
    std::atomic<int> calls{0};
    std::expected<std::vector<float>, QString> generate(const std::vector<float>&, Language, const QString&, float) override
    {
        if (++calls == 2) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return release; });
        }
        return std::vector<float>(2400, 0.1f);
    }
    void letGo()
    {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        wake.notify_all();
    }
};

class KokoroEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        SharedRegistry::install<Clock>(std::move(fake));
        folder = KokoroTestModel::write(TestSupport::homeFolder() + "/Models/kokoro-mlx");
    }
    std::unique_ptr<KokoroTTSEngine> make(KokoroTTSEngine::RuntimeFactory factory = {}, Clock* timers = nullptr)
    {
        KokoroTTSEngine::Options o;
        o.modelFolder = folder;
        o.makeRuntime = std::move(factory);
        o.clock = timers;
        return std::make_unique<KokoroTTSEngine>(std::move(o));
    }
    void load(KokoroTTSEngine& engine)
    {
        bool done = false;
        std::optional<KokoroTTSEngine::KokoroError> failure;
        engine.loadModel([&](std::optional<KokoroTTSEngine::KokoroError> f) {
            failure = f;
            done = true;
        });
        ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, 30s));
        ASSERT_FALSE(failure.has_value()) << failure->description().toStdString();
    }
    QStringList logLines()
    {
        clock->advance(300ms);
        QCoreApplication::sendPostedEvents();
        QStringList lines;
        for (const auto& e : DebugConsole::shared().logs())
            lines << e.message;
        return lines;
    }
    FakeClock* clock = nullptr;
    QString folder;
};

TEST_F(KokoroEngine, LoadsTheExportAndRealVoicesAndSkipsADamagedVoiceFile)
{
    writeTruncatedSafetensorsVoice(folder);
    auto engine = make();
    // Two loads at once share one.
    int finished = 0;
    engine->loadModel([&](std::optional<KokoroTTSEngine::KokoroError> f) { finished += f ? 100 : 1; });
    engine->loadModel([&](std::optional<KokoroTTSEngine::KokoroError> f) { finished += f ? 100 : 1; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished >= 2; }, 30s));
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(engine->loadedVoiceIds(), QStringList({"af_heart", "bm_lewis"}));
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("Loaded 2 voice embeddings"));
    EXPECT_TRUE(lines.contains(QString("Skipping voice file af_sky.safetensors: file is truncated (needs %1 bytes, has %2)")
                                   .arg(8 + 73 + 522240)
                                   .arg(8 + 73 + 1000)))
        << lines.join("\n").toStdString();
}

TEST_F(KokoroEngine, MissingFilesAndUnknownVoices)
{
    QFile::remove(folder + "/onnx/model_quantized.onnx");
    auto engine = make();
    std::optional<KokoroTTSEngine::KokoroError> failure;
    bool done = false;
    engine->loadModel([&](std::optional<KokoroTTSEngine::KokoroError> f) { failure = f; done = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return done; }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->description(), "Kokoro model not downloaded. Please download it from Models.");

    folder = KokoroTestModel::write(TestSupport::homeFolder() + "/Models/kokoro-mlx");
    auto loaded = make();
    load(*loaded);
    done = false;
    loaded->speak("Hello", "zz_nobody", true, {}, [&](std::optional<KokoroTTSEngine::KokoroError> f) { failure = f; done = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return done; }));
    EXPECT_EQ(failure, (KokoroTTSEngine::KokoroError{KokoroTTSEngine::KokoroError::Kind::voiceNotFound, "zz_nobody"}));
    EXPECT_TRUE(logLines().contains("Voice not found: zz_nobody. Available: [\"af_heart\", \"bm_lewis\"]"));
    EXPECT_FALSE(loaded->isGenerating());
}

TEST_F(KokoroEngine, RuntimeMakesAudioThatFollowsThePhonemes)
{
    auto runtime = OnnxKokoroRuntime::load(folder + "/onnx/model_quantized.onnx", folder + "/tokenizer.json");
    ASSERT_TRUE(runtime.has_value()) << runtime.error().toStdString();
    QFile f(QString(QUORVEL_KOKORO_TEST_VOICES) + "/af_heart.bin");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 510 * 256 * 4); // a real voice: 510 rows of 256 values
    std::vector<float> heart(510 * 256);
    std::memcpy(heart.data(), bytes.constData(), bytes.size());

    const auto tokens = (*runtime)->tokenize(QStringLiteral("həlˈoʊ"));
    EXPECT_EQ(tokens.size(), 6u);
    const auto audio = (*runtime)->generate(heart, KokoroRuntime::Language::americanEnglish, "Hello there", 1.0f);
    ASSERT_TRUE(audio.has_value()) << audio.error().toStdString();
    // Two pads around the phonemes, 50 samples each, all inside the model's range.
    ASSERT_GT(audio->size(), size_t(4 * kSamplesPerToken));
    EXPECT_EQ(audio->size() % kSamplesPerToken, 0u);
    for (float s : *audio)
        ASSERT_TRUE(s > 0.049f && s < 0.101f) << s;
    const auto longer = (*runtime)->generate(heart, KokoroRuntime::Language::britishEnglish, "Hello there, how are you today", 1.0f);
    ASSERT_TRUE(longer.has_value());
    EXPECT_GT(longer->size(), audio->size());
}

TEST_F(KokoroEngine, StreamedReadingReportsEachChunkThroughReadAloud)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    auto kokoro = make();
    load(*kokoro);
    RecordingSynthesizer synth;
    ReadAloudEngine::Dependencies deps;
    deps.synthesizer = &synth;
    deps.kokoro = kokoro.get();
    deps.isKokoroModelDownloaded = [] { return true; };
    ReadAloudEngine reader(std::move(deps));
    QStringList chunkInfos;
    QObject::connect(&reader, &ReadAloudEngine::chunkInfoChanged, [&](const QString& i) { chunkInfos << i; });
    QList<bool> generatingAtChunk;
    QObject::connect(&reader, &ReadAloudEngine::progressChanged, [&] { generatingAtChunk << reader.isGenerating(); });

    // Five paragraphs over the chunk limit together: five chunks.
    QStringList paragraphs;
    for (int i = 0; i < 5; ++i)
        paragraphs << QString("Paragraph %1 says a few words. ").arg(i + 1).repeated(4).trimmed();
    bool done = false;
    reader.speak(paragraphs.join("\n\n"), VoiceOption::kokoro("af_heart", "Heart (US)"), true, [&] { done = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, 60s));
    EXPECT_EQ(chunkInfos, QStringList({"1/5", "2/5", "3/5", "4/5", "5/5", ""}));
    EXPECT_FALSE(reader.isReading());
    EXPECT_DOUBLE_EQ(reader.progress(), 1.0);
    EXPECT_TRUE(synth.spoken.isEmpty()); // no fallback
    EXPECT_FALSE(kokoro->isGenerating());
    EXPECT_EQ(kokoro->totalChunkCount(), 0);
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("Split text into 5 chunks (max 500 chars each)"));
    EXPECT_TRUE(lines.contains("Kokoro TTS playback complete"));
    // No chunk's words reach the log, only its length.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("says a few words")) << line.toStdString();
}

TEST_F(KokoroEngine, ExportPutsSilencesBetweenChunks)
{
    auto engine = make();
    const QString text = QString("First part of the text. ").repeated(15).trimmed() + "\n\n" + QString("Second part. ").repeated(30).trimmed()
        + "\n\n" + QString("Third and last part. ").repeated(20).trimmed();
    ASSERT_EQ(KokoroTTSEngine::splitIntoChunks(KokoroTTSEngine::cleanTextForSpeech(text)).size(), 3);
    std::optional<std::expected<QString, KokoroTTSEngine::KokoroError>> result;
    engine->exportAudio(text, "bm_lewis", [&](std::expected<QString, KokoroTTSEngine::KokoroError> r) { result = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, 60s));
    ASSERT_TRUE(result->has_value()) << result->error().description().toStdString();
    const QString path = **result;
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("kokoro_"));
    EXPECT_TRUE(path.startsWith(AppPaths::cacheFolder())); // the app's own folder, not the shared one
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const auto audio = AudioFile::readMono(path);
    ASSERT_TRUE(audio.has_value()) << audio.error().toStdString();
    EXPECT_EQ(audio->sampleRate, 24000);
    // Speech, 7,200 zeros, speech, 7,200 zeros, speech.
    QList<std::pair<size_t, size_t>> silences; // (start, length)
    for (size_t i = 0; i < audio->samples.size();) {
        if (audio->samples[i] != 0.0f) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < audio->samples.size() && audio->samples[j] == 0.0f)
            ++j;
        silences.append({i, j - i});
        i = j;
    }
    ASSERT_EQ(silences.size(), 2);
    EXPECT_EQ(silences[0].second, 7200u);
    EXPECT_EQ(silences[1].second, 7200u);
    EXPECT_EQ(audio->samples.front() > 0.04f, true);
    EXPECT_EQ(audio->samples.back() > 0.04f, true);
}

TEST_F(KokoroEngine, EveryChunkFailingIsAFailureInBothModes)
{
    auto engine = make([](const QString&, const QString&) -> std::expected<std::shared_ptr<KokoroRuntime>, QString> {
        return std::make_shared<FailingRuntime>();
    });
    load(*engine);
    const QString text = QString("A sentence that fills the chunk. ").repeated(20).trimmed() + "\n\n" + QString("More words. ").repeated(45).trimmed();
    for (bool streaming : {true, false}) {
        std::optional<std::optional<KokoroTTSEngine::KokoroError>> result;
        engine->speak(text, "af_heart", streaming, {}, [&](std::optional<KokoroTTSEngine::KokoroError> f) { result = f; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, 30s));
        ASSERT_TRUE(result->has_value()) << "streaming " << streaming;
        EXPECT_EQ((*result)->description(), "Failed to generate speech: All 4 chunks failed") << "streaming " << streaming;
        EXPECT_FALSE(engine->isGenerating());
    }
    EXPECT_TRUE(logLines().contains("4/4 chunks failed during generation")) << logLines().join("\n").toStdString();

    // Through read-aloud the failure starts the system voice.
    RecordingSynthesizer synth;
    ReadAloudEngine::Dependencies deps;
    deps.synthesizer = &synth;
    deps.kokoro = engine.get();
    deps.isKokoroModelDownloaded = [] { return true; };
    ReadAloudEngine reader(std::move(deps));
    reader.speak(text, VoiceOption::kokoro("af_heart", "Heart (US)"), false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !synth.spoken.isEmpty(); }, 30s));
    EXPECT_TRUE(logLines().contains("Kokoro TTS failed: Failed to generate speech: All 4 chunks failed"));
}

TEST_F(KokoroEngine, AThrowWhileTheAudioStartsFailsTheSpeakAndTheSystemVoiceReads)
{
    // The sound system's set-up throwing (a format it refuses, a thread it cannot start) ends
    // this reading with a playback failure, never the app.
    KokoroTTSEngine::Options o;
    o.modelFolder = folder;
    int starts = 0;
    o.startAudio = [&starts](int, AudioOutput::FailureHandler) -> std::expected<AudioOutput::StreamId, AudioOutput::Error> {
        ++starts;
        throw std::invalid_argument("formats do not match");
    };
    KokoroTTSEngine engine(std::move(o));
    load(engine);
    for (bool streaming : {true, false}) {
        std::optional<std::optional<KokoroTTSEngine::KokoroError>> result;
        engine.speak("A short sentence to read.", "af_heart", streaming, {}, [&](std::optional<KokoroTTSEngine::KokoroError> f) { result = f; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, 30s)) << "streaming " << streaming;
        ASSERT_TRUE(result->has_value()) << "streaming " << streaming;
        EXPECT_FALSE(engine.isGenerating());
    }
    EXPECT_GE(starts, 2);
    EXPECT_TRUE(logLines().contains("Audio engine start failed: formats do not match (output 24000 Hz)")) << logLines().join("\n").toStdString();

    // Through read-aloud the failure starts the system voice.
    RecordingSynthesizer synth;
    ReadAloudEngine::Dependencies deps;
    deps.synthesizer = &synth;
    deps.kokoro = &engine;
    deps.isKokoroModelDownloaded = [] { return true; };
    ReadAloudEngine reader(std::move(deps));
    reader.speak("A short sentence to read.", VoiceOption::kokoro("af_heart", "Heart (US)"), false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !synth.spoken.isEmpty(); }, 30s));
}

// A sound server that sits on the connection never holds the thread that reads aloud: the
// reading's audio start returns while the server has not answered, and when the server goes
// away the reading fails with that reason, so the system voice can take over.
TEST_F(KokoroEngine, ASoundServerThatDoesNotAnswerNeverHoldsTheReadingsThread)
{
    SilentSoundServer silent;
    ASSERT_TRUE(silent.listen());
    AudioOutput output(QStringLiteral("Test reading"));
    KokoroTTSEngine::Options o;
    o.modelFolder = folder;
    o.output = &output;
    KokoroTTSEngine engine(std::move(o));
    load(engine);
    for (bool streaming : {false, true}) {
        std::optional<std::optional<KokoroTTSEngine::KokoroError>> result;
        engine.speak("A short sentence to read.", "af_heart", streaming, {}, [&](std::optional<KokoroTTSEngine::KokoroError> f) { result = f; });
        // The server has the connection and has not answered, yet this thread runs on.
        ASSERT_TRUE(TestSupport::waitFor([&] { return silent.hasClient() || result.has_value(); }, 30s)) << "streaming " << streaming;
        ASSERT_FALSE(result.has_value()) << "streaming " << streaming << ": " << (*result ? (*result)->description().toStdString() : "no error");
        EXPECT_TRUE(output.isStarted());
        EXPECT_TRUE(engine.isGenerating());
        ASSERT_TRUE(TestSupport::waitFor([&] {
            silent.dropClients();
            return result.has_value();
        }, 30s)) << "streaming " << streaming;
        ASSERT_TRUE(result->has_value()) << "streaming " << streaming;
        EXPECT_FALSE(engine.isGenerating());
    }
    EXPECT_TRUE(logLines().contains("Audio engine start failed: The sound server is not available. (output 24000 Hz)")) << logLines().join("\n").toStdString();
}

// A long text, streamed or read whole: each chunk is made at once, ten seconds of audio each, yet
// a chunk is made only while playback is near the end of what is queued, so a long reading keeps
// a few chunks in memory, never the whole text's audio. A stop ends the making.
TEST_F(KokoroEngine, ALongReadingMakesItsChunksOnlyAFewAheadOfPlaybackInBothModes)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    struct TenSecondRuntime : KokoroRuntime {
        std::atomic<int> calls{0};
        std::expected<std::vector<float>, QString> generate(const std::vector<float>&, Language, const QString&, float) override
        {
            ++calls;
            return std::vector<float>(size_t(10 * KokoroTTSEngine::sampleRate), 0.01f);
        }
    };
    QStringList paragraphs;
    for (int i = 0; i < 60; ++i)
        paragraphs << QString("Paragraph %1 has some words in it. ").arg(i + 1).repeated(4).trimmed();
    for (bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streamed" : "whole text");
        auto runtime = std::make_shared<TenSecondRuntime>();
        auto engine = make([runtime](const QString&, const QString&) -> std::expected<std::shared_ptr<KokoroRuntime>, QString> { return runtime; });
        load(*engine);
        std::optional<std::optional<KokoroTTSEngine::KokoroError>> result;
        AudioOutput& output = AudioOutput::shared();
        engine->speak(paragraphs.join("\n\n"), "af_heart", streaming, {}, [&](std::optional<KokoroTTSEngine::KokoroError> f) { result = f; });
        // The stream of this reading (the last one's ended with its stop) three seconds in.
        ASSERT_TRUE(TestSupport::waitFor([&] {
            return (runtime->calls.load() > 0 && output.isStarted() && output.playedFrames() > 3 * KokoroTTSEngine::sampleRate) || result.has_value();
        }, 60s));
        ASSERT_FALSE(result.has_value()) << "the reading ended early";
        // Twenty seconds ahead of playback and the chunk that crosses it, at three seconds in.
        EXPECT_LE(runtime->calls.load(), 4) << "chunks made ahead of playback";
        EXPECT_LE(output.queuedFrames() - output.playedFrames(), 31 * KokoroTTSEngine::sampleRate);
        engine->stop();
        ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, 30s));
        const int made = runtime->calls.load();
        TestSupport::pump(300ms);
        EXPECT_EQ(runtime->calls.load(), made) << "a chunk was made after the stop";
    }
}

TEST_F(KokoroEngine, StopWhileAChunkIsMadeEndsTheReadingWithoutPlayingIt)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    auto runtime = std::make_shared<HeldRuntime>();
    auto engine = make([runtime](const QString&, const QString&) -> std::expected<std::shared_ptr<KokoroRuntime>, QString> { return runtime; });
    load(*engine);
    QStringList paragraphs;
    for (int i = 0; i < 5; ++i)
        paragraphs << QString("Paragraph %1 has some words in it. ").arg(i + 1).repeated(4).trimmed();
    QList<int> progress;
    std::optional<std::optional<KokoroTTSEngine::KokoroError>> result;
    engine->speak(paragraphs.join("\n\n"), "af_heart", true, [&](int done, int) { progress << done; },
                  [&](std::optional<KokoroTTSEngine::KokoroError> f) { result = f; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return runtime->calls == 2; }, 30s)); // chunk 2 is being made
    engine->stop();
    runtime->letGo();
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, 30s));
    EXPECT_FALSE(result->has_value()); // a normal return
    EXPECT_EQ(progress, QList<int>({1}));
    EXPECT_EQ(runtime->calls, 2); // no chunk after the stop
    EXPECT_FALSE(engine->isGenerating());
    for (const QString& line : logLines())
        EXPECT_FALSE(line.startsWith("Playback stopped")) << line.toStdString();
}

TEST_F(KokoroEngine, APauseHoldsTheWaitForTheLastBuffer)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    // The wait's timer runs on a fake clock; the sound server's end-of-playback report is what
    // ends a wait normally.
    auto engine = make({}, clock);
    load(*engine);
    bool done = false;
    // Several chunks of long sentences: seconds of audio in one buffer.
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QString("This is a rather long sentence which is read aloud slowly. ").repeated(7).trimmed();
    engine->speak(parts.join("\n\n"), "af_heart", false, {}, [&](std::optional<KokoroTTSEngine::KokoroError>) { done = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine->isGenerating() && !done && clock->pendingCount() > 0; }, 30s));
    engine->pause();
    // However long the pause, the reading is not over while its audio waits.
    clock->advance(120s);
    TestSupport::pump(300ms);
    EXPECT_FALSE(done);
    engine->resume();
    ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, 30s));
    EXPECT_FALSE(engine->isGenerating());
}


// A runtime that makes five seconds of sound for every chunk.
struct LongRuntime : KokoroRuntime {
    std::expected<std::vector<float>, QString> generate(const std::vector<float>&, Language, const QString&, float) override
    {
        return std::vector<float>(KokoroTTSEngine::sampleRate * 5, 0.1f);
    }
};

QString pactl(const QStringList& args)
{
    QProcess p;
    p.start("pactl", args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The index of this process's playback stream on the sound server, or -1.
int ownSinkInput()
{
    const QJsonArray inputs = QJsonDocument::fromJson(pactl({"-f", "json", "list", "sink-inputs"}).toUtf8()).array();
    for (const QJsonValue& v : inputs) {
        const QJsonObject o = v.toObject();
        if (o["properties"].toObject()["application.process.id"].toString() == QString::number(QCoreApplication::applicationPid()))
            return o["index"].toInt();
    }
    return -1;
}

TEST_F(KokoroEngine, MovingTheOutputToAnotherDeviceStopsTheReading)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    auto engine = make([](const QString&, const QString&) -> std::expected<std::shared_ptr<KokoroRuntime>, QString> {
        return std::make_shared<LongRuntime>();
    });
    load(*engine);
    std::optional<std::optional<KokoroTTSEngine::KokoroError>> result;
    engine->speak("First sentence here.\n\nSecond sentence there.\n\nThird one.", "af_heart", true, {},
                  [&](std::optional<KokoroTTSEngine::KokoroError> f) { result = f; });
    int input = -1;
    ASSERT_TRUE(TestSupport::waitFor([&] { return (input = ownSinkInput()) >= 0; }, 30s));
    const QString module = pactl({"load-module", "module-null-sink", "sink_name=quorvel_kokoro_other"});
    ASSERT_FALSE(module.isEmpty());
    pactl({"move-sink-input", QString::number(input), "quorvel_kokoro_other"});
    const bool ended = TestSupport::waitFor([&] { return result.has_value(); }, 30s);
    pactl({"unload-module", module});
    ASSERT_TRUE(ended); // ten seconds of sound were still to come
    EXPECT_FALSE(result->has_value());
    EXPECT_FALSE(engine->isGenerating());
    EXPECT_TRUE(logLines().contains("Audio output changed during playback; stopping"));
    // Idle, a move changes nothing.
    engine->handleAudioConfigurationChange();
    EXPECT_EQ(logLines().count("Audio output changed during playback; stopping"), 1);
}

TEST_F(KokoroEngine, TheMemoryManagerSeesEachUseAndUnloadsTheIdleModel)
{
    SettingsStore settings(TestSupport::homeFolder() + "/memory.ini");
    ModelMemoryManager::Dependencies env;
    env.clock = clock;
    env.settings = &settings;
    env.print = [](const QString&) {};
    ModelMemoryManager memory(env);
    KokoroTTSEngine::Options o;
    o.modelFolder = folder;
    o.memory = &memory;
    auto engine = std::make_unique<KokoroTTSEngine>(std::move(o));
    EXPECT_FALSE(memory.isModelLoaded(ModelMemoryManager::ModelType::kokoro));
    load(*engine);
    EXPECT_TRUE(memory.isModelLoaded(ModelMemoryManager::ModelType::kokoro));
    const auto loadedAt = memory.lastUsageTime(ModelMemoryManager::ModelType::kokoro);
    ASSERT_TRUE(loadedAt.has_value());

    clock->advance(100s);
    memory.unloadIdleModels(); // used 100 s ago: kept
    EXPECT_TRUE(engine->isLoaded());
    clock->advance(30s);
    memory.unloadIdleModels();
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_FALSE(memory.lastUsageTime(ModelMemoryManager::ModelType::kokoro).has_value());

    engine.reset(); // unregisters
    memory.unloadModel(ModelMemoryManager::ModelType::kokoro);
}

}
