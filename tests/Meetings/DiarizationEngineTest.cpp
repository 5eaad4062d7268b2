// Who spoke when: the clustering table on known embeddings, the offline diarizer's turns across
// model windows, the voice-activity-assisted mode (one id per voice across regions, times mapped
// back onto the recording), the streaming diarizer with its registry of voices, the audio
// helpers, the transcript built from timed words, and the ONNX models end to end on tiny
// random models and two flite voices.

#include "DiarizationTestModels.h"
#include "Meetings/DiarizationAudio.h"
#include "Meetings/DiarizationEngine.h"
#include "Platform/AudioFile.h"
#include "Speech/SileroVADProcessor.h"
#include "../Models/HubTestServer.h"
#include "Meetings/DiarizationModelFiles.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <set>
#include <gtest/gtest.h>

using namespace DiarizationTestModels;

namespace {

std::vector<float> unit(std::initializer_list<float> values)
{
    std::vector<float> v(256, 0.0f);
    size_t i = 0;
    for (const float x : values)
        v[i++] = x;
    return v;
}

struct Turned {
    QString speaker;
    double start, end;
};

std::vector<Turned> turnsOf(const std::vector<DiarizerSegment>& segments)
{
    std::vector<Turned> out;
    for (const auto& s : segments)
        out.push_back({s.speakerId, s.start, s.end});
    return out;
}

void expectTurns(const std::vector<Turned>& actual, const std::vector<Turned>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].speaker, expected[i].speaker) << "turn " << i;
        EXPECT_NEAR(actual[i].start, expected[i].start, 0.051) << "turn " << i;
        EXPECT_NEAR(actual[i].end, expected[i].end, 0.051) << "turn " << i;
    }
}

DiarizationEngine::Dependencies scriptedEnvironment(ScriptedVoiceActivity* vad = nullptr)
{
    DiarizationEngine::Dependencies env;
    env.models = []() -> std::expected<std::unique_ptr<SpeakerModels>, QString> { return std::make_unique<ScriptedModels>(); };
    if (vad)
        env.voiceActivity = [vad] { return vad; };
    return env;
}

}

// ---- clustering ------------------------------------------------------------------------------------

TEST(SpeakerClusteringTest, KnownEmbeddingsGroupAsTheTableSays)
{
    const auto a = unit({1, 0, 0}), a2 = unit({0.95f, 0.3f, 0}), b = unit({0, 1, 0}), b2 = unit({0.1f, 1, 0.1f}), c = unit({0, 0, 1});
    const auto far = unit({0.6f, 0.8f, 0}); // cosine 0.6 to a: distance 0.4
    const auto bc = unit({0, 0.5f, 1});      // closer to b than to anything else
    struct Case {
        const char* name;
        std::vector<std::vector<float>> embeddings;
        SpeakerClustering::Settings settings;
        std::vector<int> labels;
    } cases[] = {
        {"two voices, interleaved", {a, b, a2, b2, a}, {0.3f, 20, {}}, {0, 1, 0, 1, 0}},
        {"three voices", {c, a, b, c, a2}, {0.3f, 20, {}}, {0, 1, 2, 0, 1}},
        {"a distance below the threshold merges", {a, far}, {0.5f, 20, {}}, {0, 0}},
        {"a distance above the threshold keeps apart", {a, far}, {0.3f, 20, {}}, {0, 1}},
        {"at most two clusters", {a, b, bc}, {0.1f, 2, {}}, {0, 1, 1}},
        {"exactly two, threshold ignored", {a, a2, b, bc}, {0.01f, 0, 2}, {0, 0, 1, 1}},
        {"exactly as many as there are", {a, b}, {0.99f, 0, 2}, {0, 1}},
        {"a count above the embeddings leaves each alone", {a, b}, {0.1f, 0, 5}, {0, 1}},
        {"one embedding", {b}, {0.75f, 20, {}}, {0}},
        {"none", {}, {0.75f, 20, {}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerClustering::cluster(c.embeddings, c.settings), c.labels) << c.name;
}

// ---- offline diarizer --------------------------------------------------------------------------------

TEST(OfflineDiarizerTest, TurnsComeOutRightAcrossModelWindows)
{
    // 2 s windows: B's first half second falls in the first window (too short to embed on its
    // own; it joins the nearest voice), A comes back in a later window as another local slot.
    ScriptedModels models;
    OfflineDiarizer diarizer(models, {{0.3f, 20, {}}, 1.0, 0.3});
    const auto segments = diarizer.process(script({{1, 1.5}, {2, 1.5}, {1, 1.0}, {3, 2.0}, {2, 1.2}}));
    ASSERT_TRUE(segments) << segments.error().toStdString();
    expectTurns(turnsOf(*segments), {{"speaker_0", 0, 1.5}, {"speaker_1", 1.5, 3.0}, {"speaker_0", 3.0, 4.0},
                                     {"speaker_2", 4.0, 6.0}, {"speaker_1", 6.0, 7.2}});
}

TEST(OfflineDiarizerTest, AShortVoiceUnlikeTheOthersIsASpeakerOfItsOwn)
{
    // B speaks under a second in each 2 s window: too little to cluster on its own, and nothing
    // like A. Its turns are one speaker of their own, not A's.
    ScriptedModels models;
    const auto segments = OfflineDiarizer(models, {{0.3f, 20, {}}, 1.0, 0.3}).process(script({{2, 0.8}, {1, 1.2}, {2, 0.6}, {1, 1.4}}));
    ASSERT_TRUE(segments) << segments.error().toStdString();
    expectTurns(turnsOf(*segments), {{"speaker_0", 0, 0.8}, {"speaker_1", 0.8, 2.0}, {"speaker_0", 2.0, 2.6}, {"speaker_1", 2.6, 4.0}});

    // With the speakers at their limit, or an exact count, the nearest voice still takes it.
    for (const SpeakerClustering::Settings limited : {SpeakerClustering::Settings{0.3f, 1, {}}, SpeakerClustering::Settings{0.3f, 0, 1}}) {
        const auto one = OfflineDiarizer(models, {limited, 1.0, 0.3}).process(script({{2, 0.8}, {1, 1.2}, {2, 0.6}, {1, 1.4}}));
        ASSERT_TRUE(one);
        std::set<QString> ids;
        for (const auto& s : *one)
            ids.insert(s.speakerId);
        EXPECT_EQ(ids, std::set<QString>{"speaker_0"});
    }
}

TEST(OfflineDiarizerTest, ShortGapsOfOneVoiceJoinAndAnExpectedCountHolds)
{
    ScriptedModels models;
    // A pause of 0.2 s inside A's turn is joined; one of 0.5 s is not.
    auto joined = OfflineDiarizer(models, {{0.3f, 20, {}}, 1.0, 0.3}).process(script({{1, 1.2}, {0, 0.2}, {1, 1.0}, {0, 0.5}, {1, 1.0}}));
    ASSERT_TRUE(joined);
    expectTurns(turnsOf(*joined), {{"speaker_0", 0, 2.4}, {"speaker_0", 2.9, 3.9}});

    const auto audio = script({{1, 1.5}, {2, 1.5}, {3, 1.5}});
    auto exact = OfflineDiarizer(models, {{0.7f, 0, 2}, 1.0, 0.3}).process(audio);
    ASSERT_TRUE(exact);
    std::set<QString> ids;
    for (const auto& s : *exact)
        ids.insert(s.speakerId);
    EXPECT_EQ(ids.size(), 2u);
}

// ---- speech-only time map ----------------------------------------------------------------------------

TEST(SpeechTimeMapTest, RegionsAreCutJoinedAndMappedBackOntoTheAudio)
{
    const size_t count = 16000 * 10;
    const QList<SpeechRegion> regions = {
        {0.5, 2.0},    // 24000 samples
        {1.5, 3.0},    // overlaps the previous one: only 2.0..3.0 (16000 samples) is left, skipped
        {4.0, 5.0},    // exactly 16000 samples: skipped
        {5.5, 6.500063}, // 16001 samples: kept
        {8.5, 12.0},   // reaches past the end: cut at 10 s
    };
    const auto map = SpeechTimeMap::fromRegions(regions, count);
    const std::vector<SpeechTimeMap::Piece> expected = {{8000, 24000, 0}, {88000, 16001, 24000}, {136000, 24000, 40001}};
    EXPECT_EQ(map.pieces(), expected);

    // Every sample of the joined signal is the recording's sample at the mapped time.
    std::vector<float> audio(count);
    for (size_t i = 0; i < count; ++i)
        audio[i] = float(i);
    const auto joined = map.gather(audio);
    ASSERT_EQ(joined.size(), map.joinedLength());
    for (const auto& p : map.pieces())
        for (const size_t k : {size_t(0), p.length / 2, p.length - 1})
            EXPECT_EQ(joined[p.joinedStart + k], float(p.sourceStart + k));
    // Read a window at a time across the joins, the joined signal is the same.
    const SampleReader windows = map.joinedReader(readerOf(audio));
    std::vector<float> read, window(7000);
    while (const size_t n = windows(window.data(), window.size()))
        read.insert(read.end(), window.begin(), window.begin() + std::ptrdiff_t(n));
    EXPECT_EQ(read, joined);

    // A segment across the first join is split in two, each on the recording's time line.
    const auto back = map.toSource({{"speaker_0", 1.0f, 2.0f, 0.5f}});
    ASSERT_EQ(back.size(), 2u);
    EXPECT_NEAR(back[0].start, 1.5, 1e-4);
    EXPECT_NEAR(back[0].end, 2.0, 1e-4);
    EXPECT_NEAR(back[1].start, 5.5, 1e-4);
    EXPECT_NEAR(back[1].end, 6.0, 1e-4);
    EXPECT_EQ(back[1].speakerId, QStringLiteral("speaker_0"));
}

TEST(DiarizationEngineTest, VoiceActivityAssistedRunKeepsOneIdPerVoiceAcrossRegions)
{
    // Three regions, each starting with whoever speaks first there: diarized region by region,
    // A and B would both be "speaker_0".
    ScriptedVoiceActivity vad;
    DiarizationEngine engine(scriptedEnvironment(&vad));
    const QString path = writeScript({{1, 1.5}, {0, 1.0}, {2, 1.5}, {0, 1.0}, {1, 1.5}, {0, 0.5}, {3, 1.0}});
    const auto segments = engine.diarizeWithVAD(path);
    ASSERT_TRUE(segments) << DiarizationEngine::description(segments.error()).toStdString();
    std::vector<Turned> turns;
    for (const auto& s : *segments)
        turns.push_back({s.speakerId, s.startTime, s.endTime});
    // The last region (1.0 s exactly) is too short to diarize.
    expectTurns(turns, {{"speaker_0", 0, 1.5}, {"speaker_1", 2.5, 4.0}, {"speaker_0", 5.0, 6.5}});
    EXPECT_FALSE(engine.isDiarizing());
    EXPECT_TRUE(engine.isLoaded());
}

TEST(DiarizationEngineTest, FailuresSayWhatWentWrongAndClearTheFlag)
{
    DiarizationEngine::Dependencies env;
    env.models = DiarizationEngine::onnxModels(TestSupport::homeFolder() + "/none");
    DiarizationEngine engine(std::move(env));
    const QString path = writeScript({{1, 2.0}});
    const auto missing = engine.diarize(path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().error, DiarizationEngine::DiarizationError::diarizationFailed);
    EXPECT_TRUE(DiarizationEngine::description(missing.error()).contains("segmentation.onnx")) << DiarizationEngine::description(missing.error()).toStdString();
    EXPECT_FALSE(engine.isDiarizing());

    const auto unreadable = engine.diarize(TestSupport::homeFolder() + "/no-such.wav");
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(DiarizationEngine::description(unreadable.error()).startsWith("Failed to diarize audio: Failed to load audio: "));


    // No streaming model yet: chunks are refused, seeding does nothing.
    engine.initializeStreamingWithKnownSpeakers({{"x", "Ada", embeddingOf(1)}});
    EXPECT_TRUE(engine.streamingSpeakers().isEmpty());
    EXPECT_FALSE(engine.processStreamingChunk(script({{1, 2.0}}), 0));
}

TEST(DiarizationEngineTest, ExpectedCountLeavesTheSharedDiarizerAlone)
{
    DiarizationEngine engine(scriptedEnvironment());
    const auto segments = engine.diarizeWithExpectedSpeakers(writeScript({{1, 1.5}, {2, 1.5}, {3, 1.5}}), 1);
    ASSERT_TRUE(segments);
    for (const auto& s : *segments)
        EXPECT_EQ(s.speakerId, QStringLiteral("speaker_0"));
    EXPECT_FALSE(engine.isLoaded());
    engine.loadModel();
    engine.loadModel();
    EXPECT_TRUE(engine.isLoaded());
    engine.unloadModel();
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_EQ(engine.loadingProgress(), 0);
}

TEST(DiarizationEngineTest, BackgroundRunsLeaveTheMainThreadFreeAndStopWhenAsked)
{
    struct Case {
        const char* name;
        bool stop;          ///< a stop is requested while the first window is held
        int windows;        ///< windows the models see
        bool succeeds;
    };
    const std::vector<Case> cases = {
        {"runs to the end", false, 5, true},
        {"stopped in the first window", true, 1, false},
    };
    const QString path = writeScript({{1, 4.0}, {2, 4.0}, {1, 2.0}}); // five 2 s windows
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<Gate>();
        DiarizationEngine::Dependencies env;
        env.models = [gate]() -> std::expected<std::unique_ptr<SpeakerModels>, QString> { return std::make_unique<GatedModels>(gate); };
        DiarizationEngine engine(std::move(env));
        std::stop_source stop;
        std::optional<DiarizationEngine::Result> result;
        bool onMainThread = false;
        engine.diarizeInBackground(path, [&](DiarizationEngine::Result r) {
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            result = std::move(r);
        }, stop.get_token());
        // The call returned while the first window is still held on the worker.
        ASSERT_TRUE(TestSupport::waitFor([&] { return gate->entered() == 1; }, std::chrono::seconds(60)));
        EXPECT_FALSE(result);
        EXPECT_TRUE(engine.isDiarizing());
        if (c.stop)
            stop.request_stop();
        gate->release();
        ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(gate->entered(), c.windows);
        EXPECT_EQ(result->has_value(), c.succeeds);
        if (c.succeeds)
            EXPECT_EQ(QSet<QString>({(*result)->first().speakerId, (*result)->last().speakerId}).size(), 1); // voice A at both ends
        else
            EXPECT_EQ(DiarizationEngine::description(result->error()), "Failed to diarize audio: Diarization cancelled");
        EXPECT_FALSE(engine.isDiarizing());
    }
}

// ---- model files ------------------------------------------------------------------------------------

TEST(DiarizationModelFilesTest, ModelsAreFetchedOnFirstUseAndAMissingOneIsNamed)
{
    // Tiny random exports, served where the hub keeps the public ones.
    const QString made = TestSupport::homeFolder() + "/random-diarization-models";
    QString error;
    ASSERT_TRUE(writeRandomModels(made, &error)) << error.toStdString();
    const auto bytes = [&](const char* name) {
        QFile f(made + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString segRepo = "onnx-community/pyannote-segmentation-3.0", segFile = "onnx/model.onnx";
    const QString embRepo = "Wespeaker/wespeaker-voxceleb-resnet34-LM", embFile = "voxceleb_resnet34_LM.onnx";
    std::vector<double> borders;
    const QString speech = twoVoiceSpeech({"Good morning everyone.", "Yes, the numbers came in."}, &borders);
    ASSERT_FALSE(speech.isEmpty());

    struct Case {
        const char* name;
        bool serveSegmentation, serveEmbedding;
        QString failureNames; ///< empty: the run succeeds
    };
    const std::vector<Case> cases = {
        {"nothing reachable", false, false, "segmentation.onnx"},
        {"embedding missing on the hub", true, false, "embedding.onnx"},
        {"both served", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HubTestServer server;
        ASSERT_TRUE(server.listen());
        if (c.serveSegmentation)
            server.addFile(segRepo, segFile, bytes("segmentation.onnx"));
        if (c.serveEmbedding)
            server.addFile(embRepo, embFile, bytes("embedding.onnx"));
        SettingsStore::shared().setString("modelHubBaseURL", server.baseUrl());
        QDir(DiarizationEngine::modelFolder()).removeRecursively();

        DiarizationEngine engine; // the app's own model loading
        std::optional<DiarizationEngine::Result> result;
        engine.diarizeInBackground(speech, [&](DiarizationEngine::Result r) { result = std::move(r); });
        ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(120)));
        if (c.failureNames.isEmpty()) {
            ASSERT_TRUE(*result) << DiarizationEngine::description(result->error()).toStdString();
            EXPECT_TRUE(DiarizationModelFiles::missing(DiarizationEngine::modelFolder()).isEmpty());
            EXPECT_EQ(server.requestCount(segFile), 1);
            // Once present, the files are used as they are.
            engine.unloadModel();
            std::optional<DiarizationEngine::Result> again;
            engine.diarizeInBackground(speech, [&](DiarizationEngine::Result r) { again = std::move(r); });
            ASSERT_TRUE(TestSupport::waitFor([&] { return again.has_value(); }, std::chrono::seconds(120)));
            EXPECT_TRUE(*again);
            EXPECT_EQ(server.requestCount(segFile), 1);
            // The live diarizer gets the same files.
            std::optional<std::expected<void, QString>> streaming;
            engine.loadStreamingModel([&](std::expected<void, QString> r) { streaming = r; });
            ASSERT_TRUE(TestSupport::waitFor([&] { return streaming.has_value(); }, std::chrono::seconds(60)));
            EXPECT_TRUE(*streaming);
            EXPECT_TRUE(engine.isStreamingLoaded());
        } else {
            ASSERT_FALSE(*result);
            const QString text = DiarizationEngine::description(result->error());
            EXPECT_TRUE(text.contains(c.failureNames)) << text.toStdString();
            EXPECT_FALSE(text.contains(c.failureNames == "segmentation.onnx" ? "embedding.onnx" : "segmentation.onnx")) << text.toStdString();
            EXPECT_EQ(QFileInfo::exists(DiarizationEngine::modelFolder() + "/segmentation.onnx"), c.serveSegmentation);
        }
        EXPECT_FALSE(ModelManager::shared().isRunning(DiarizationModelFiles::kRunId));
    }
}

// ---- streaming --------------------------------------------------------------------------------------

TEST(StreamingDiarizationTest, RegistryKeepsVoicesFromChunkToChunkAndKnownVoicesSurviveReset)
{
    DiarizationEngine engine(scriptedEnvironment());
    ASSERT_TRUE(engine.loadStreamingModelNow());
    engine.initializeStreamingWithKnownSpeakers({{"db-1", "Ada", embeddingOf(3)}});
    engine.resetStreamingState();
    ASSERT_EQ(engine.streamingSpeakers().size(), 1);
    const QString ada = engine.streamingSpeakers().first().id;
    EXPECT_EQ(engine.streamingSpeakers().first().name, QStringLiteral("Ada"));

    // Chunk 1 at 0 s: A then B. Chunk 2 at 10 s: B first (local slot 0 there), then Ada.
    // Each chunk peaks at 0.9 (a blip of voice C too short to count), so normalisation keeps
    // the levels that tell the scripted voices apart.
    const auto first = engine.processStreamingChunk(script({{1, 1.5}, {2, 1.5}, {3, 0.02}}), 0);
    ASSERT_TRUE(first) << first.error().toStdString();
    const auto second = engine.processStreamingChunk(script({{2, 1.2}, {3, 1.5}, {0, 0.5}, {1, 0.5}}), 10);
    ASSERT_TRUE(second);
    ASSERT_EQ(first->size(), 2);
    ASSERT_EQ(second->size(), 3);
    const QString a = first->at(0).speakerId, b = first->at(1).speakerId;
    EXPECT_NE(a, b);
    EXPECT_NE(a, ada);
    EXPECT_NE(b, ada);
    EXPECT_EQ(second->at(0).speakerId, b);
    EXPECT_NEAR(second->at(0).startTime, 10.0, 1e-6);
    EXPECT_EQ(second->at(1).speakerId, ada);
    // Half a second of A is too little to add a voice, but enough to be recognised.
    EXPECT_EQ(second->at(2).speakerId, a);
    EXPECT_NEAR(second->at(2).startTime, 13.2, 0.051);
    EXPECT_EQ(engine.streamingSpeakers().size(), 3);

    // The next meeting: the voices met go, the known one stays, and no new id repeats it.
    engine.resetStreamingState();
    ASSERT_EQ(engine.streamingSpeakers().size(), 1);
    const auto third = engine.processStreamingChunk(script({{2, 1.5}, {1, 1.5}, {3, 0.02}}), 0);
    ASSERT_TRUE(third);
    QStringList ids;
    for (const auto& s : engine.streamingSpeakers())
        ids << s.id;
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 3);
}

TEST(StreamingDiarizationTest, RegistryUpdatesOnlyFromLongSamplesAndSeedsNeverMerge)
{
    SpeakerRegistry registry(0.3f, 2.0);
    const auto a = unit({1, 0}), tilted = unit({1, 0.5f});
    const QString id = registry.assign(a, 1.0, 1);
    EXPECT_EQ(registry.assign(tilted, 1.0, 1), id); // matched, too short to move the voice
    EXPECT_EQ(registry.speakers().first().embedding, SpeakerClustering::unitLength(a));
    EXPECT_EQ(registry.assign(tilted, 4.0, 1), id); // matched and weighted 2 s : 4 s
    const auto& moved = registry.speakers().first().embedding;
    EXPECT_NEAR(SpeakerClustering::cosineSimilarity(moved, SpeakerClustering::unitLength(tilted)), 0.9878, 0.002);
    EXPECT_NE(registry.assign(unit({0, 1}), 1.0, 1), id);
    EXPECT_NE(registry.add(a, 10, "Twin"), id); // a known voice always gets an id of its own
    EXPECT_EQ(registry.speakers().size(), 3);
}

// ---- audio and transcript -------------------------------------------------------------------------

TEST(DiarizationAudioTest, NormalisationAndResamplingFollowTheirRules)
{
    using Outcome = DiarizationAudio::Normalization::Outcome;
    struct Case {
        float peak;
        Outcome outcome;
        float scaledPeak;
    } cases[] = {
        {0.0005f, Outcome::nearlySilent, 0.0005f}, {0.001f, Outcome::nearlySilent, 0.001f}, {0.9f, Outcome::levelsGood, 0.9f},
        {1.0f, Outcome::levelsGood, 1.0f},         {0.3f, Outcome::scaled, 0.9f},           {2.0f, Outcome::scaled, 0.9f},
    };
    for (const Case& c : cases) {
        std::vector<float> samples = {0.0f, -c.peak, c.peak / 2};
        const auto n = DiarizationAudio::normalize(samples);
        EXPECT_EQ(n.outcome, c.outcome) << c.peak;
        EXPECT_NEAR(-samples[1], c.scaledPeak, 1e-6) << c.peak;
    }
    std::vector<float> nan = {std::nanf(""), 0.9f};
    EXPECT_EQ(DiarizationAudio::normalize(nan).outcome, Outcome::levelsGood); // the NaN is not a peak

    const std::vector<float> ramp = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(DiarizationAudio::linearResample(ramp, 48000, 16000), (std::vector<float>{0, 3}));
    EXPECT_EQ(DiarizationAudio::linearResample(ramp, 16000, 32000), (std::vector<float>{0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5}));
    EXPECT_TRUE(DiarizationAudio::linearResample({}, 48000, 16000).empty());

    // A 48 kHz stereo file: only its first channel, at 16 kHz.
    std::vector<float> stereo;
    for (int i = 0; i < 48000; ++i) {
        stereo.push_back(0.5f);
        stereo.push_back(-0.25f);
    }
    const QString path = TestSupport::homeFolder() + "/stereo.wav";
    ASSERT_TRUE(AudioFile::writePcm16Wav(path, stereo, 48000, 2));
    const auto first = DiarizationAudio::loadFirstChannel(path);
    ASSERT_TRUE(first) << first.error().toStdString();
    EXPECT_NEAR(double(first->size()), 16000, 50);
    EXPECT_NEAR((*first)[first->size() / 2], 0.5, 0.01);

    // Read in blocks of any size, with a gain, a file gives the very samples it gives whole.
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        std::vector<float> wave;
        for (int i = 0; i < 3 * 44100; ++i)
            for (int c = 0; c < channels; ++c)
                wave.push_back(float((c ? 0.1 : 0.4) * std::sin(i * (c + 1) * 0.01) + (c ? 0 : 0.02 * std::sin(i * 0.37))));
        const QString file = TestSupport::homeFolder() + QStringLiteral("/wave-%1.wav").arg(channels);
        ASSERT_TRUE(AudioFile::writePcm16Wav(file, wave, 44100, channels));
        auto whole = DiarizationAudio::loadFirstChannel(file);
        ASSERT_TRUE(whole);
        const auto level = DiarizationAudio::measure(file);
        ASSERT_TRUE(level);
        EXPECT_EQ(level->samples, whole->size());
        const float gain = DiarizationAudio::normalize(*whole).gain;
        EXPECT_NEAR(level->peak * gain, DiarizationAudio::kTargetPeak, 1e-6);
        auto reader = DiarizationAudio::FileReader::open(file, gain);
        ASSERT_TRUE(reader);
        std::vector<float> read;
        for (const size_t block : {size_t(1000), size_t(7), size_t(40000), size_t(100000)}) {
            std::vector<float> piece(block);
            piece.resize((*reader)->read(piece.data(), block));
            read.insert(read.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(read, *whole);
    }
    EXPECT_FALSE(DiarizationAudio::FileReader::open(TestSupport::homeFolder() + "/no-such.wav"));
}

// The pitch models of the tests on real speech: two flite voices taking turns are two speakers,
// and the first voice keeps its id when it speaks again.
TEST(DiarizationEngineTest, PitchModelsTellTwoFliteVoicesApart)
{
    std::vector<double> borders;
    const QString speech = twoVoiceSpeech({"the weather is nice today", "i will bring the report tomorrow", "thank you very much"}, &borders);
    ASSERT_FALSE(speech.isEmpty());
    DiarizationEngine::Dependencies env;
    env.models = [] { return std::expected<std::unique_ptr<SpeakerModels>, QString>(std::make_unique<PitchModels>()); };
    DiarizationEngine engine(std::move(env));
    const auto segments = engine.diarize(speech);
    ASSERT_TRUE(segments) << DiarizationEngine::description(segments.error()).toStdString();
    const auto speakerAt = [&](double t) {
        for (const SpeakerSegment& s : *segments)
            if (s.startTime <= t && t <= s.endTime)
                return s.speakerId;
        return QString();
    };
    // The middle of each turn (each ends half a second before its border).
    const QString first = speakerAt((0 + borders[0] - 0.5) / 2), second = speakerAt((borders[0] + borders[1] - 0.5) / 2),
                  third = speakerAt((borders[1] + borders[2] - 0.5) / 2);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first, third);
    QSet<QString> ids;
    for (const SpeakerSegment& s : *segments)
        ids << s.speakerId;
    EXPECT_EQ(ids.size(), 2);
}

TEST(DiarizationEngineTest, TranscriptFromTimedWordsFollowsTheMidpoints)
{
    DiarizationEngine engine(scriptedEnvironment());
    auto seg = [](const char* id, double s, double e) {
        SpeakerSegment x;
        x.speakerId = id;
        x.startTime = s;
        x.endTime = e;
        return x;
    };
    const QList<SpeakerSegment> segments = {seg("speaker_2", 0, 2), seg("speaker_10", 2, 4), seg("speaker_2", 5, 6)};
    const QList<TimedWord> words = {{"hello", 0.0, 1.0}, {"there", 1.0, 3.0}, {"over", 3.0, 3.5}, {"gap", 4.2, 4.6}, {"end", 5.0, 5.5}};
    const auto t = engine.createDiarizedTranscript(words, segments, QStringLiteral("/a.wav"));
    ASSERT_EQ(t.speakers.size(), 2);
    EXPECT_EQ(t.speakers[0].id, "speaker_10"); // sorted as text
    ASSERT_EQ(t.segments.size(), 4);
    EXPECT_EQ(t.segments[0].text, "hello there"); // midpoint 2.0: the first segment listed wins
    EXPECT_EQ(t.segments[0].speaker.id, "speaker_2");
    EXPECT_EQ(t.segments[1].text, "over");
    EXPECT_EQ(t.segments[2].text, "gap"); // uncovered: the first speaker in sorted order
    EXPECT_EQ(t.segments[2].speaker.id, "speaker_10");
    EXPECT_EQ(t.segments[3].speaker.id, "speaker_2");
    EXPECT_EQ(t.durationSeconds, 5.5);
    EXPECT_EQ(t.audioSourcePath, QStringLiteral("/a.wav"));

    const auto none = engine.createDiarizedTranscript({}, {}, std::nullopt);
    EXPECT_TRUE(none.segments.isEmpty());
    EXPECT_EQ(none.durationSeconds, 0);
    const auto noSegments = engine.createDiarizedTranscript(words, {}, std::nullopt);
    ASSERT_EQ(noSegments.segments.size(), 1);
    EXPECT_EQ(noSegments.segments[0].speaker.id, "speaker_0");
    EXPECT_TRUE(noSegments.speakers.isEmpty());
    EXPECT_EQ(engine.createDiarizedTranscript({}, segments, std::nullopt).durationSeconds, 6);
}

// ---- ONNX models -------------------------------------------------------------------------------------

TEST(DiarizationModelsTest, TinyRandomModelsRunEndToEndOnTwoFliteVoices)
{
    const QString folder = TestSupport::homeFolder() + "/diarization-models";
    QString error;
    ASSERT_TRUE(writeRandomModels(folder, &error)) << error.toStdString();
    auto models = OnnxSpeakerModels::load(folder);
    ASSERT_TRUE(models) << models.error().toStdString();
    EXPECT_EQ((*models)->embeddingSize(), 256);
    EXPECT_EQ((*models)->windowSamples(), 160000); // from the model's metadata

    std::vector<double> borders;
    const QString speech = twoVoiceSpeech({"Good morning everyone, shall we start with the budget.", "Yes, the numbers came in last night.",
                                           "Then let us look at them together."},
                                          &borders);
    ASSERT_FALSE(speech.isEmpty());
    DiarizationEngine::Dependencies env;
    env.models = DiarizationEngine::onnxModels(folder);
    DiarizationEngine engine(std::move(env));
    const auto segments = engine.diarize(speech);
    ASSERT_TRUE(segments) << DiarizationEngine::description(segments.error()).toStdString();
    for (const auto& s : *segments) {
        EXPECT_LT(s.startTime, s.endTime);
        EXPECT_GE(s.startTime, 0);
        EXPECT_LE(s.endTime, borders.back() + 0.01);
        EXPECT_TRUE(s.speakerId.startsWith("speaker_"));
    }
    ASSERT_TRUE(engine.loadStreamingModelNow());
    const auto chunk = engine.processStreamingChunk(std::vector<float>(160000, 0.1f), 20.0);
    ASSERT_TRUE(chunk) << chunk.error().toStdString();
    for (const auto& s : *chunk)
        EXPECT_GE(s.startTime, 20.0);

    // The filterbank of speech has its bins centred on zero over the frames.
    int frames = 0;
    const auto bank = logMelFilterbank(std::vector<float>(16000, 0.2f), 80, &frames);
    EXPECT_EQ(frames, 98);
    EXPECT_EQ(bank.size(), size_t(98 * 80));

    QFile::remove(folder + "/embedding.onnx");
    const auto missing = OnnxSpeakerModels::load(folder);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains("embedding.onnx"));
}

// ---- the real voice-activity model ----------------------------------------------------------------

TEST(SileroVoiceActivityTest, SpeechRegionsOfTwoFliteVoicesLeaveTheGapsOut)
{
    std::vector<double> borders;
    const QString speech = twoVoiceSpeech({"Good morning everyone, shall we start.", "Yes, the numbers came in last night.",
                                           "Then let us look at them together."},
                                          &borders, 1.5);
    ASSERT_FALSE(speech.isEmpty());
    const auto audio = DiarizationAudio::loadFirstChannel(speech);
    ASSERT_TRUE(audio);
    SileroVADProcessor vad({}, SileroVADProcessor::loaderFor(QUORVEL_SILERO_TEST_MODEL));
    const auto regions = vad.segmentAudio(*audio);
    ASSERT_TRUE(regions) << vad.error().value_or("").toStdString();
    // Read in blocks (of 10 s, which end mid-window), the recording has the same regions.
    ASSERT_GT(audio->size(), size_t(160000));
    const auto streamed = vad.segmentStream(readerOf(*audio));
    ASSERT_TRUE(streamed);
    EXPECT_EQ(*streamed, *regions);
    ASSERT_GE(regions->size(), 3);
    // The middle of the pause after each turn is outside every region (whole recordings are
    // split at half a second of silence, and each span is padded by a tenth).
    for (const double border : borders)
        for (const auto& r : *regions)
            EXPECT_FALSE(r.first <= border - 0.75 && border - 0.75 <= r.second) << border;
    // Each turn has speech.
    double previous = 0;
    for (const double border : borders) {
        bool found = false;
        for (const auto& r : *regions)
            found = found || (r.first >= previous - 0.05 && r.second <= border);
        EXPECT_TRUE(found) << border;
        previous = border;
    }

    // Joined, the speech-only signal is the audio of the regions, and louder on average.
    QList<SpeechRegion> asRegions;
    for (const auto& r : *regions)
        asRegions.append({r.first, r.second});
    const auto map = SpeechTimeMap::fromRegions(asRegions, audio->size());
    const auto joined = map.gather(*audio);
    ASSERT_LT(joined.size(), audio->size());
    const auto meanSquare = [](const std::vector<float>& v) {
        double s = 0;
        for (const float x : v)
            s += double(x) * x;
        return v.empty() ? 0.0 : s / double(v.size());
    };
    EXPECT_GT(meanSquare(joined), meanSquare(*audio));
    for (const auto& p : map.pieces())
        EXPECT_EQ(joined[p.joinedStart + p.length / 2], (*audio)[p.sourceStart + p.length / 2]);

    // The engine with the tiny random models and this detector: every segment lies in speech.
    const QString folder = TestSupport::homeFolder() + "/diarization-models";
    QString error;
    ASSERT_TRUE(writeRandomModels(folder, &error)) << error.toStdString();
    DiarizationEngine::Dependencies env;
    env.models = DiarizationEngine::onnxModels(folder);
    SileroActivity adapter;
    env.voiceActivity = [&adapter] { return &adapter; };
    DiarizationEngine engine(std::move(env));
    const auto segments = engine.diarizeWithVAD(speech);
    ASSERT_TRUE(segments) << DiarizationEngine::description(segments.error()).toStdString();
    for (const auto& s : *segments) {
        bool inside = false;
        for (const auto& r : *regions)
            inside = inside || (s.startTime >= r.first - 0.01 && s.endTime <= r.second + 0.01);
        EXPECT_TRUE(inside) << s.startTime << "-" << s.endTime;
    }

    SileroVADProcessor missing({}, SileroVADProcessor::loaderFor(TestSupport::homeFolder() + "/none/silero_vad.onnx"));
    SileroVoiceActivity missingActivity(&missing);
    const auto noModel = missingActivity.segmentAudio(*audio);
    ASSERT_FALSE(noModel);
    EXPECT_TRUE(noModel.error().contains("silero_vad.onnx")) << noModel.error().toStdString();
}
