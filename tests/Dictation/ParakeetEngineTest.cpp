// The Parakeet engine on whisper.cpp's Parakeet runtime with a random-weight model the test
// suite writes.

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "../Models/HubTestServer.h"
#include "DownloadFailureCases.h"
#include "Base/DebugConsole.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechModelUsage.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Platform/AudioFile.h"
#include "Platform/SettingsStore.h"
#include "SpeechTestModels.h"
#include "TestSupport.h"

using namespace std::chrono_literals;
using SpeechTestModels::await;
using ParakeetEngine = ParakeetSTTEngine;
using ParakeetVersion = ParakeetEngine::ParakeetModelVersion;
using Token = ParakeetRuntime::TokenTiming;

namespace {
QStringList parakeetLogs()
{
    TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, 2s);
    QStringList out;
    for (const auto& e : DebugConsole::shared().logs())
        if (e.category == u"Parakeet")
            out << e.message;
    return out;
}

QList<Token> tokens(std::initializer_list<std::tuple<const char*, double, double>> list)
{
    QList<Token> out;
    for (const auto& [t, s, e] : list)
        out.append(Token{QString::fromUtf8(t), 0, s, e, 1.0});
    return out;
}

}

TEST(ParakeetSegments, SentencesAndWordsFromTokenTimings)
{
    const auto segs = ParakeetEngine::segmentsFromTokens(tokens({{"Hello", 0.1, 0.4}, {" world", 0.4, 0.8}, {".", 0.8, 0.9},
                                                         {" How", 1.2, 1.4}, {" are", 1.4, 1.6}, {" you", 1.6, 1.8}, {"?", 1.8, 1.9}}));
    ASSERT_EQ(segs.size(), 2);
    EXPECT_EQ(segs[0].text, "Hello world.");
    EXPECT_DOUBLE_EQ(segs[0].start, 0.1);
    EXPECT_DOUBLE_EQ(segs[0].end, 0.9);
    EXPECT_EQ(segs[1].text, "How are you?");
    EXPECT_DOUBLE_EQ(segs[1].start, 1.2);
    EXPECT_DOUBLE_EQ(segs[1].end, 1.9);

    // A decimal point ends a segment too; text after the last point is a final segment.
    const auto decimal = ParakeetEngine::segmentsFromTokens(tokens({{" It", 0, 0.2}, {" is", 0.2, 0.3}, {" 3.", 0.3, 0.5},
                                                            {"5", 0.5, 0.6}, {" percent", 0.6, 1.0}}));
    ASSERT_EQ(decimal.size(), 2);
    EXPECT_EQ(decimal[0].text, "It is 3.");
    EXPECT_DOUBLE_EQ(decimal[0].end, 0.5);
    EXPECT_EQ(decimal[1].text, "5 percent");
    EXPECT_DOUBLE_EQ(decimal[1].start, 0.5);
    EXPECT_DOUBLE_EQ(decimal[1].end, 1.0);

    // Each segment carries its whole words (speaker labels join them with spaces): a token
    // without a space in front continues the word before, within its segment only.
    EXPECT_EQ(segs[0].words, (QList<TimedWord>{{"Hello", 0.1, 0.4}, {"world.", 0.4, 0.9}}));
    EXPECT_EQ(segs[1].words, (QList<TimedWord>{{"How", 1.2, 1.4}, {"are", 1.4, 1.6}, {"you?", 1.6, 1.9}}));
    EXPECT_EQ(decimal[0].words.last(), (TimedWord{"3.", 0.3, 0.5}));
    EXPECT_EQ(decimal[1].words, (QList<TimedWord>{{"5", 0.5, 0.6}, {"percent", 0.6, 1.0}}));
    const auto split = ParakeetEngine::segmentsFromTokens(tokens({{" un", 0, 0.1}, {"rav", 0.1, 0.2}, {"el", 0.2, 0.3}, {"  ", 0.3, 0.4},
                                                          {"ing", 0.4, 0.5}, {" knots ", 0.5, 0.6}, {"now", 0.6, 0.7}}));
    ASSERT_EQ(split.size(), 1);
    EXPECT_EQ(split[0].words, (QList<TimedWord>{{"unravel", 0, 0.3}, {"ing", 0.4, 0.5}, {"knots", 0.5, 0.6}, {"now", 0.6, 0.7}}));

    const auto words = ParakeetEngine::wordsFromTokens(tokens({{" hel", 0, 0.1}, {"lo", 0.1, 0.2}, {"  ", 0.2, 0.3}, {" x\n", 0.3, 0.4}}));
    ASSERT_EQ(words.size(), 3);
    EXPECT_EQ(words[0], (TimedWord{"hel", 0, 0.1}));
    EXPECT_EQ(words[1], (TimedWord{"lo", 0.1, 0.2}));
    EXPECT_EQ(words[2].word, "x\n"); // only spaces and tabs are trimmed
}

TEST(ParakeetSegments, LinearResampling)
{
    std::vector<float> in(48000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i);
    const auto out = SpeechAudio::resampleLinear(in, 48000);
    ASSERT_EQ(out.size(), 16000u);
    EXPECT_FLOAT_EQ(out[1], 3.0f);
    const auto odd = SpeechAudio::resampleLinear(std::vector<float>(44100, 1.0f), 44100);
    EXPECT_EQ(odd.size(), 16000u);
    const auto up = SpeechAudio::resampleLinear({0.0f, 1.0f}, 8000);
    ASSERT_EQ(up.size(), 4u);
    EXPECT_FLOAT_EQ(up[1], 0.5f);
    EXPECT_FLOAT_EQ(up[3], 1.0f); // the last input repeats at the end
    EXPECT_TRUE(SpeechAudio::resampleLinear({}, 48000).empty());
}

// What the engines hear of a file: mono at 16 kHz as the general reader makes it (a mono file is
// read straight into its samples, the others mixed), and other rates converted with the
// file's own length kept.
TEST(ParakeetSegments, ReadsFilesAsMonoAt16kHz)
{
    struct Case {
        const char* name;
        int channels;
        int rate;
        int format;
    };
    const Case cases[] = {
        {"mono, 16-bit", 1, 16000, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"mono, float", 1, 16000, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"stereo, 16-bit", 2, 16000, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"mono, 48 kHz", 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int frames = c.rate / 2;
        std::vector<float> interleaved(size_t(frames) * size_t(c.channels));
        for (size_t i = 0; i < interleaved.size(); ++i)
            interleaved[i] = 0.5f * std::sin(float(i) * 0.01f) + (i % 2 ? 0.25f : -0.25f);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".wav");
        SF_INFO info{};
        info.samplerate = c.rate;
        info.channels = c.channels;
        info.format = c.format;
        SNDFILE* out = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(sf_writef_float(out, interleaved.data(), frames), frames);
        sf_close(out);

        const auto decoded = SpeechAudio::readFile(path);
        const auto general = AudioFile::readMono(path);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().toStdString();
        ASSERT_TRUE(general.has_value());
        EXPECT_DOUBLE_EQ(decoded->duration, 0.5);
        if (c.rate == SpeechAudio::sampleRate)
            EXPECT_EQ(decoded->samples, general->samples); // bit for bit
        else
            EXPECT_NEAR(double(decoded->samples.size()), SpeechAudio::sampleRate / 2, 2);
    }
}

TEST(ParakeetEngine, LoadsAndRecognisesWithTheRandomModel)
{
    SpeechTestModels::installParakeet("parakeet-tdt-0.6b-v3");
    ParakeetEngine engine;
    engine.setThreads(1);
    QList<double> progressSeen;
    QStringList statusSeen;
    QObject::connect(&engine, &ParakeetEngine::loadingProgressChanged, [&] { progressSeen << engine.loadingProgress(); });
    QObject::connect(&engine, &ParakeetEngine::loadingStatusChanged, [&] { statusSeen << engine.loadingStatus(); });
    auto loaded = await<ParakeetEngine::Result<void>>([&](auto done) { engine.loadModel(ParakeetVersion::v3, {}, done); });
    ASSERT_TRUE(loaded.has_value());
    ASSERT_TRUE(loaded->has_value()) << loaded->error().description().toStdString();
    EXPECT_EQ(progressSeen, (QList<double>{0.1, 0.2, 0.6, 1.0}));
    EXPECT_EQ(statusSeen, (QStringList{"Initializing speech model...", "Loading speech model...",
                                       "Compiling for Neural Engine...", "Speech model ready", ""}));
    EXPECT_TRUE(engine.isLoaded());
    EXPECT_EQ(engine.loadedModelVersion(), ParakeetVersion::v3);

    // Already loaded: progress 1.0 at once.
    double reported = -1;
    bool done = false;
    engine.loadModel(ParakeetVersion::v3, [&](double p) { reported = p; }, [&](ParakeetEngine::Result<void>) { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(reported, 1.0);

    // The random model emits tokens.
    const std::vector<float> audio = SpeechTestModels::signal(3.0);
    auto text = await<ParakeetEngine::Result<QString>>([&](auto d) {
        engine.transcribeSamples(audio, 16000, ParakeetEngine::AudioSourceType::microphone, d);
    });
    ASSERT_TRUE(text && text->has_value()) << (text ? text->error().description().toStdString() : "timeout");
    EXPECT_FALSE((*text)->isEmpty());
    EXPECT_EQ(**text, (*text)->trimmed());
    // Samples at 48 kHz are converted to 16 kHz: the same audio with each sample three times
    // is heard as the 16 kHz audio (the model's output is deterministic).
    std::vector<float> tripled;
    for (float s : audio)
        tripled.insert(tripled.end(), 3, s);
    auto converted = await<ParakeetEngine::Result<QString>>([&](auto d) {
        engine.transcribeSamples(tripled, 48000, ParakeetEngine::AudioSourceType::system, d);
    });
    ASSERT_TRUE(converted && converted->has_value());
    EXPECT_EQ(**converted, **text);
    EXPECT_TRUE(SpeechModelUsage::lastUsage(ModelMemoryManager::ModelType::parakeet).isValid());
    EXPECT_TRUE(parakeetLogs().contains(QStringLiteral("Parakeet transcription: %1 characters").arg((*text)->size())));

    const QString wav = QDir(TestSupport::homeFolder()).filePath("clip.wav");
    ASSERT_TRUE(SpeechAudio::writeWav(wav, SpeechTestModels::signal(5.0)));
    auto segs = await<ParakeetEngine::Result<QList<TimedSegment>>>([&](auto d) { engine.transcribeWithSegments(wav, d); });
    ASSERT_TRUE(segs && segs->has_value());
    ASSERT_GE((*segs)->size(), 1);
    double lastEnd = 0;
    for (const TimedSegment& s : **segs) {
        EXPECT_GE(s.start, lastEnd - 1e-9);
        EXPECT_LE(s.start, s.end);
        EXPECT_LE(s.end, 5.0 + 1e-9);
        lastEnd = s.end;
    }
    auto words = await<ParakeetEngine::Result<ParakeetEngine::WordTimings>>([&](auto d) { engine.transcribeWithWordTimings(wav, d); });
    ASSERT_TRUE(words && words->has_value());
    ASSERT_FALSE((*words)->words.isEmpty());
    double lastStart = 0;
    for (const TimedWord& w : (*words)->words) {
        EXPECT_GE(w.startTime, lastStart);
        EXPECT_LE(w.startTime, w.endTime);
        EXPECT_LE(w.endTime, 5.0 + 1e-9);
        lastStart = w.startTime;
    }
    EXPECT_FALSE(engine.isTranscribing());

    engine.unloadModel();
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_FALSE(engine.loadedModelVersion().has_value());
    EXPECT_EQ(engine.currentModelVersion(), ParakeetVersion::v3);
}

TEST(ParakeetEngine, SwitchingVersionReloads)
{
    // Both versions on disk; asking for v2 while v3 is loaded loads v2.
    SpeechTestModels::installParakeet("parakeet-tdt-0.6b-v3");
    SpeechTestModels::installParakeet("parakeet-tdt-0.6b-v2");
    ParakeetEngine engine;
    engine.setThreads(1);
    auto a = await<ParakeetEngine::Result<void>>([&](auto d) { engine.loadModel(ParakeetVersion::v3, {}, d); });
    ASSERT_TRUE(a && a->has_value());
    auto b = await<ParakeetEngine::Result<void>>([&](auto d) { engine.loadModel(ParakeetVersion::v2, {}, d); });
    ASSERT_TRUE(b && b->has_value());
    EXPECT_EQ(engine.loadedModelVersion(), ParakeetVersion::v2);
    EXPECT_EQ(engine.currentModelVersion(), ParakeetVersion::v2);
    EXPECT_TRUE(parakeetLogs().contains("Parakeet version changed (parakeet-tdt-v3 → parakeet-tdt-v2); swapping"));
}

TEST(ParakeetEngine, ConcurrentLoadsShareOneAndFailuresReachEveryCaller)
{
    ParakeetEngine engine;
    engine.setThreads(1);
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    engine.setRuntimeFactory([&](ParakeetVersion, const ParakeetEngine::Progress& progress) -> std::expected<std::shared_ptr<ParakeetRuntime>, ParakeetEngine::ParakeetError> {
        ++calls;
        if (progress)
            progress(0.5);
        while (!release)
            QThread::msleep(2);
        return std::unexpected(ParakeetEngine::ParakeetError{ParakeetEngine::ParakeetError::Kind::initializationFailed, QStringLiteral("disk on fire")});
    });
    QList<double> first, second;
    std::optional<ParakeetEngine::Result<void>> r1, r2;
    engine.loadModel(ParakeetVersion::v3, [&](double p) { first << p; }, [&](auto r) { r1 = r; });
    engine.loadModel(ParakeetVersion::v3, [&](double p) { second << p; }, [&](auto r) { r2 = r; });
    EXPECT_TRUE(engine.isLoading());
    TestSupport::waitFor([&] { return !first.isEmpty(); }, 5s);
    release = true;
    ASSERT_TRUE(TestSupport::waitFor([&] { return r1 && r2; }, 10s));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(first, QList<double>{0.5});
    EXPECT_TRUE(second.isEmpty());
    ASSERT_FALSE(r1->has_value());
    ASSERT_FALSE(r2->has_value());
    EXPECT_EQ(r1->error().description(), "Failed to initialize Parakeet: disk on fire");
    EXPECT_EQ(r2->error(), r1->error());
    ASSERT_TRUE(engine.error().has_value());
    EXPECT_EQ(engine.loadingStatus(), "");
    EXPECT_EQ(engine.loadingProgress(), 0.0);
    EXPECT_FALSE(engine.isLoading());
    EXPECT_TRUE(parakeetLogs().contains("Failed to load Parakeet model: disk on fire"));

    // A new call starts afresh.
    std::optional<ParakeetEngine::Result<void>> r3;
    engine.loadModel(ParakeetVersion::v3, {}, [&](auto r) { r3 = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return r3.has_value(); }, 10s));
    EXPECT_EQ(calls.load(), 2);
}

TEST(ParakeetEngine, MissingModelAndOnDemandLoad)
{
    // The model is missing and the hub does not have it either: the fetch through the model
    // downloads fails, and so does the recognition.
    HubTestServer hub;
    ASSERT_TRUE(hub.listen());
    SettingsStore::shared().setString("modelHubBaseURL", hub.baseUrl());
    ParakeetEngine engine;
    engine.setThreads(1);
    auto text = await<ParakeetEngine::Result<QString>>([&](auto d) { engine.transcribe(QDir(TestSupport::homeFolder()).filePath("x.wav"), d); });
    ASSERT_TRUE(text.has_value());
    ASSERT_FALSE(text->has_value());
    EXPECT_EQ(text->error().kind, ParakeetEngine::ParakeetError::Kind::downloadFailed);
    EXPECT_EQ(hub.requestCount("ggml-parakeet-tdt-0.6b-v3-q8_0.bin"), 1);
    EXPECT_FALSE(engine.isLoaded());
    const QStringList logs = parakeetLogs();
    EXPECT_TRUE(logs.contains("Model not loaded, loading now..."));
    engine.unloadModel();
    EXPECT_TRUE(parakeetLogs().contains("Parakeet model unloaded"));
}

// A model that cannot be fetched says that the download failed, in the download's own words
// (what went wrong on the way to the hub and what to do), never that the engine failed to start.
TEST(ParakeetEngine, AModelThatCannotBeDownloadedSaysTheDownloadFailedAndWhy)
{
    expectDownloadFailuresSaySo<ParakeetEngine>([](ParakeetEngine& engine, auto done) { engine.loadModel(ParakeetVersion::v3, {}, done); });
}

// Whatever a runtime recognised before or recognises beside a call, the call hears what a
// fresh runtime hears: overlapping calls each decode on a state of their own.
TEST(ParakeetRuntime, RecognitionsHearTheSameAfterOthersAndBesideThem)
{
    SpeechTestModels::installParakeet("parakeet-tdt-0.6b-v3");
    const QString model = QDir(SpeechToolkitModels::root()).filePath("parakeet-tdt-0.6b-v3/ggml-parakeet-tdt-0.6b-v3-q8_0.bin");
    const std::vector<float> a = SpeechTestModels::signal(3.0);
    std::vector<float> b = SpeechTestModels::signal(5.0);
    std::reverse(b.begin(), b.end());
    using Heard = std::pair<QString, QList<std::tuple<int, double, double>>>;
    auto heard = [](const std::expected<ParakeetRuntime::Result, QString>& r) {
        Heard h;
        if (!r)
            return Heard{QStringLiteral("failed: ") + r.error(), {}};
        h.first = r->text;
        for (const Token& t : r->tokenTimings)
            h.second.append({t.tokenId, t.start, t.end});
        return h;
    };
    auto fresh = [&](const std::vector<float>& samples) {
        auto runtime = ParakeetRuntime::load(model);
        EXPECT_TRUE(runtime.has_value());
        return runtime ? heard((*runtime)->transcribe(samples, 1)) : Heard{};
    };
    const Heard freshA = fresh(a), freshB = fresh(b);
    ASSERT_FALSE(freshA.second.isEmpty());
    ASSERT_FALSE(freshB.second.isEmpty());
    ASSERT_NE(freshA, freshB); // else the checks below could not tell one from the other

    auto runtime = ParakeetRuntime::load(model);
    ASSERT_TRUE(runtime.has_value()) << runtime.error().toStdString();
    const std::shared_ptr<ParakeetRuntime> r = *runtime;
    EXPECT_EQ(heard(r->transcribe(b, 1)), freshB);
    EXPECT_EQ(heard(r->transcribe(a, 1)), freshA);
    EXPECT_EQ(heard(r->transcribe(b, 1)), freshB);

    // Four at once on the same runtime, two of each.
    std::vector<Heard> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = heard(r->transcribe(i % 2 ? b : a, 1)); });
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], i % 2 ? freshB : freshA) << i;
    EXPECT_EQ(heard(r->transcribe(a, 1)), freshA);

    // Audio longer than the model's window (5,000 frames of 10 ms) is heard window by window on
    // the same state; the recognitions after it, of either length, still hear as a fresh state
    // does.
    const std::vector<float> c = SpeechTestModels::signal(52.0);
    const Heard freshC = fresh(c);
    ASSERT_FALSE(freshC.second.isEmpty());
    EXPECT_EQ(heard(r->transcribe(c, 1)), freshC);
    EXPECT_EQ(heard(r->transcribe(a, 1)), freshA);
    EXPECT_EQ(heard(r->transcribe(c, 1)), freshC);
    EXPECT_EQ(heard(r->transcribe(b, 1)), freshB);
}
