// The Nemotron engine and its streaming sessions on our ONNX Runtime transducer, with tiny
// random ONNX graphs the test suite writes.

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <atomic>
#include <sched.h>
#include <gtest/gtest.h>

#include "Base/DebugConsole.h"
#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/SpeechAudio.h"
#include "DownloadFailureCases.h"
#include "Dictation/SpeechModelUsage.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Platform/SettingsStore.h"
#include "SpeechTestModels.h"
#include "TestSupport.h"

using namespace std::chrono_literals;
using NemotronEngine = NemotronSTTEngine;
using C = NemotronEngine::ChunkSize;

namespace {
QStringList nemotronLogs()
{
    TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, 2s);
    QStringList out;
    for (const auto& e : DebugConsole::shared().logs())
        if (e.category == u"Nemotron")
            out << e.message;
    return out;
}

std::optional<NemotronEngine::Result<void>> load(NemotronEngine& e, std::optional<C> c, bool allow, NemotronEngine::Progress p = {})
{
    std::optional<NemotronEngine::Result<void>> out;
    e.loadModel(c, allow, std::move(p), [&](NemotronEngine::Result<void> r) { out = r; });
    TestSupport::waitFor([&] { return out.has_value(); }, 30s);
    return out;
}

// An engine that does not touch the other shared engines.
struct Fixture {
    NemotronEngine engine;
    int othersUnloaded = 0;
    Fixture()
    {
        engine.setOtherEnginesUnloader([this] { ++othersUnloaded; });
    }
};
}

TEST(NemotronEngine, VariantsLanguagesAndThresholds)
{
    EXPECT_EQ(NemotronEngine::fromRawValue("nemotron-streaming-en-1120"), C::ms1120);
    EXPECT_FALSE(NemotronEngine::fromRawValue("nemotron-streaming-en").has_value());
    EXPECT_EQ(NemotronEngine::displayName(C::multilingual), "Nemotron 3.5 (Multilingual)");
    EXPECT_EQ(NemotronEngine::allCases().size(), 3);

    NemotronEngine engine;
    auto& settings = SettingsStore::shared();
    EXPECT_EQ(engine.selectedLanguage(), "auto");
    for (auto [stored, expected] : std::initializer_list<std::pair<const char*, const char*>>{
             {"auto", "auto"}, {"ja", "ja-JP"}, {"de", "de-DE"}, {"de-DE", "auto"}, {"en-US", "auto"}, {"xx", "auto"}}) {
        settings.setString("selectedLanguage", stored);
        EXPECT_EQ(engine.selectedLanguage(), expected) << stored;
    }

    EXPECT_EQ(NemotronEngine::batchThreshold(16000), 5600);
    EXPECT_EQ(NemotronEngine::batchThreshold(48000), 16800);
    EXPECT_EQ(NemotronEngine::batchThreshold(44100), 15434);
    EXPECT_EQ(NemotronEngine::batchThreshold(5), 1);

    EXPECT_TRUE(NemotronEngine::looksLikeCorruptModelError("An ESPRESSO exception"));
    EXPECT_TRUE(NemotronEngine::looksLikeCorruptModelError("Unable to load model"));
    EXPECT_FALSE(NemotronEngine::looksLikeCorruptModelError("unable to download"));
}

TEST(NemotronEngine, DownloadGateAndTheAccuracyVariantFolder)
{
    Fixture f;
    auto r = load(f.engine, C::ms560, false);
    ASSERT_TRUE(r && !r->has_value());
    EXPECT_EQ(r->error().description(), QString::fromUtf8("Failed to initialize Nemotron: \u201CNemotron 0.6B (English)\u201D isn\u2019t downloaded yet. Open Models and tap Download first."));
    EXPECT_EQ(f.engine.loadingProgress(), 0.0);
    EXPECT_FALSE(f.engine.error().has_value());
    EXPECT_EQ(f.othersUnloaded, 0);

    // A downloaded 1120 ms model is found in its own folder.
    EXPECT_FALSE(SpeechToolkitModels::exists("nemotron-streaming-en-1120"));
    SpeechTestModels::installNemotron("nemotron-streaming/1120ms");
    EXPECT_TRUE(SpeechToolkitModels::exists("nemotron-streaming-en-1120"));
    auto loaded = load(f.engine, C::ms1120, false);
    ASSERT_TRUE(loaded && loaded->has_value()) << loaded->error().description().toStdString();
    EXPECT_TRUE(f.engine.isLoaded());
    EXPECT_EQ(f.engine.currentChunkSize(), C::ms1120);
}

TEST(NemotronEngine, LoadsOnceSwapsVariantsAndUnloads)
{
    SpeechTestModels::installNemotron("nemotron-streaming/560ms");
    SpeechTestModels::installNemotron("Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML");
    SettingsStore::shared().setString("selectedSTTModel", "parakeet-tdt-v3");
    Fixture f;
    QList<double> progress;
    QStringList status;
    QObject::connect(&f.engine, &NemotronEngine::loadingProgressChanged, [&] { progress << f.engine.loadingProgress(); });
    QObject::connect(&f.engine, &NemotronEngine::loadingStatusChanged, [&] { status << f.engine.loadingStatus(); });
    auto r = load(f.engine, std::nullopt, false); // not a Nemotron id: the 560 ms variant
    ASSERT_TRUE(r && r->has_value()) << r->error().description().toStdString();
    EXPECT_EQ(f.engine.currentChunkSize(), C::ms560);
    EXPECT_EQ(progress, (QList<double>{0.1, 0.2, 1.0}));
    EXPECT_EQ(status, (QStringList{"Initializing Nemotron...", "Downloading Nemotron model...", ""}));
    EXPECT_EQ(f.othersUnloaded, 1);

    progress.clear();
    double reported = -1;
    auto again = load(f.engine, C::ms560, false, [&](double p) { reported = p; });
    ASSERT_TRUE(again && again->has_value());
    EXPECT_EQ(reported, 1.0);
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(f.othersUnloaded, 1);
    EXPECT_TRUE(nemotronLogs().contains("Nemotron model already loaded"));

    auto swapped = load(f.engine, C::multilingual, false);
    ASSERT_TRUE(swapped && swapped->has_value());
    EXPECT_TRUE(nemotronLogs().contains(QString::fromUtf8("Nemotron variant changed (nemotron-streaming-en-560 \u2192 nemotron-streaming-ml-2240); swapping")));
    EXPECT_EQ(f.othersUnloaded, 2);

    f.engine.unloadModel();
    EXPECT_FALSE(f.engine.isLoaded());
    EXPECT_FALSE(f.engine.manager());
    EXPECT_EQ(f.engine.currentChunkSize(), C::multilingual);
}

TEST(NemotronEngine, CorruptFilesAreRepairedOnceWhenDownloadsAreAllowed)
{
    SpeechTestModels::installNemotron("nemotron-streaming/560ms");
    Fixture f;
    std::atomic<int> calls{0};
    f.engine.setManagerFactory([&](C, std::optional<NemotronTransducer::Config> config, const NemotronEngine::Progress&)
                                   -> std::expected<std::shared_ptr<NemotronTransducer>, NemotronEngine::NemotronError> {
        ++calls;
        if (calls <= 2)
            return std::unexpected(NemotronEngine::NemotronError{NemotronEngine::NemotronError::Kind::initializationFailed,
                                                         QStringLiteral("Error reading the ESPRESSO network (config %1)").arg(config ? "fallback" : "default")});
        return *NemotronTransducer::load(SpeechTestModels::path("nemotron"));
    });
    QStringList status;
    QObject::connect(&f.engine, &NemotronEngine::loadingStatusChanged, [&] { status << f.engine.loadingStatus(); });
    auto r = load(f.engine, C::ms560, true);
    ASSERT_TRUE(r && r->has_value()) << r->error().description().toStdString();
    EXPECT_EQ(calls.load(), 3); // default, fallback, repaired
    EXPECT_FALSE(SpeechToolkitModels::exists("nemotron-streaming-en-560")); // the folder was cleared
    EXPECT_TRUE(status.contains(QString::fromUtf8("Repairing model download\u2026")));
    const QStringList logs = nemotronLogs();
    EXPECT_TRUE(logs.contains("Nemotron recovered after cache repair + re-download"));
    EXPECT_TRUE(logs.contains("Nemotron load failed on default compute units: Error reading the ESPRESSO network (config default). Retrying CPU+GPU..."));

    // Without downloads: no repair, the hint in the error, the raw text in the log.
    Fixture g;
    SpeechTestModels::installNemotron("nemotron-streaming/560ms");
    g.engine.setManagerFactory([](C, std::optional<NemotronTransducer::Config>, const NemotronEngine::Progress&)
                                   -> std::expected<std::shared_ptr<NemotronTransducer>, NemotronEngine::NemotronError> {
        return std::unexpected(NemotronEngine::NemotronError{NemotronEngine::NemotronError::Kind::initializationFailed, QStringLiteral("ESPRESSO exploded")});
    });
    auto failed = load(g.engine, C::ms560, false);
    ASSERT_TRUE(failed && !failed->has_value());
    EXPECT_EQ(failed->error().message, "Nemotron's model files look corrupt. Open Models, delete Nemotron, then Download it again.");
    ASSERT_TRUE(g.engine.error().has_value());
    EXPECT_EQ(*g.engine.error(), failed->error());
    EXPECT_TRUE(SpeechToolkitModels::exists("nemotron-streaming-en-560"));
    EXPECT_TRUE(nemotronLogs().contains("Nemotron load failed: ESPRESSO exploded"));
    EXPECT_EQ(g.engine.loadingProgress(), 0.0);
    EXPECT_EQ(g.engine.loadingStatus(), "");
}

// A model that cannot be fetched says that the download failed and why (it said it failed to
// initialize Nemotron), and is not fetched a second time for the fallback compute units.
TEST(NemotronEngine, AModelThatCannotBeDownloadedSaysTheDownloadFailedAndWhy)
{
    expectDownloadFailuresSaySo<NemotronEngine>([](NemotronEngine& engine, auto done) {
        engine.setOtherEnginesUnloader([] {});
        engine.loadModel(C::ms560, true, {}, done);
    });
    for (const QString& line : nemotronLogs())
        EXPECT_FALSE(line.startsWith("Nemotron load failed on default compute units")) << line.toStdString();
}

TEST(NemotronEngine, BrokenModelFilesFailClearly)
{
    SpeechTestModels::installNemotron("nemotron-streaming/560ms");
    QFile enc(QDir(SpeechToolkitModels::root()).filePath("nemotron-streaming/560ms/encoder.onnx"));
    ASSERT_TRUE(enc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    enc.write("not a model");
    enc.close();
    Fixture f;
    auto r = load(f.engine, C::ms560, false);
    ASSERT_TRUE(r && !r->has_value());
    EXPECT_EQ(r->error().kind, NemotronEngine::NemotronError::Kind::initializationFailed);
    EXPECT_FALSE(f.engine.isLoaded());
}

TEST(NemotronStreaming, BatchesPartialsAndFinalText)
{
    SpeechTestModels::installNemotron("nemotron-streaming/560ms");
    SettingsStore::shared().setString("selectedSTTModel", "nemotron-streaming-en-560");
    Fixture f;
    const std::vector<float> audio = SpeechTestModels::signal(4.0);

    // Samples before a session are dropped; finishing without one gives the empty text.
    f.engine.appendStreamingSamples(std::vector<float>(100, 0.1f));
    std::optional<QString> none;
    f.engine.finishStreaming([&](QString t) { none = t; });
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, "");
    EXPECT_FALSE(f.engine.isTranscribing());

    QStringList partials;
    std::optional<NemotronEngine::Result<void>> started;
    f.engine.startStreaming([&](const QString& t) { partials << t; }, 16000, [&](auto r) { started = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return started.has_value(); }, 30s));
    ASSERT_TRUE(started->has_value()) << started->error().description().toStdString();
    EXPECT_TRUE(f.engine.isStreaming());
    EXPECT_TRUE(SpeechModelUsage::lastUsage(ModelMemoryManager::ModelType::nemotron).isValid());
    auto manager = f.engine.manager();
    ASSERT_TRUE(manager);
    const int before = manager->processedBatchSizes().size();

    // 5000 then 1000 samples: one batch of 6000; then the rest in capture-sized blocks.
    f.engine.appendStreamingSamples(std::vector<float>(audio.begin(), audio.begin() + 5000));
    f.engine.appendStreamingSamples(std::vector<float>(audio.begin() + 5000, audio.begin() + 6000));
    size_t at = 6000;
    while (at < audio.size()) {
        const size_t n = std::min<size_t>(1024, audio.size() - at);
        f.engine.appendStreamingSamples(std::vector<float>(audio.begin() + at, audio.begin() + at + n));
        at += n;
    }
    std::optional<QString> final;
    f.engine.finishStreaming([&](QString t) { final = t; });
    EXPECT_TRUE(f.engine.isTranscribing());
    ASSERT_TRUE(TestSupport::waitFor([&] { return final.has_value(); }, 30s));
    EXPECT_FALSE(f.engine.isStreaming());
    EXPECT_FALSE(f.engine.isTranscribing());

    const QList<int> batches = manager->processedBatchSizes().mid(before);
    ASSERT_GE(batches.size(), 2);
    EXPECT_EQ(batches.first(), 6000);
    int total = 0;
    for (int i = 0; i < batches.size(); ++i) {
        total += batches[i];
        if (i + 1 < batches.size())
            EXPECT_GE(batches[i], 5600) << i;
        EXPECT_LT(batches[i], 5600 + 1024) << i;
    }
    EXPECT_EQ(total, int(audio.size()));

    // The final text is the streamed text, and the same as a batch transcription of the audio.
    TestSupport::pump(50ms);
    ASSERT_FALSE(final->isEmpty());
    ASSERT_FALSE(partials.isEmpty());
    EXPECT_EQ(*final, partials.last());
    for (int i = 1; i < partials.size(); ++i)
        EXPECT_TRUE(partials[i].startsWith(partials[i - 1].left(partials[i - 1].size() - 4))) << i;
    const QString wav = QDir(TestSupport::homeFolder()).filePath("clip.wav");
    ASSERT_TRUE(SpeechAudio::writeWav(wav, audio));
    std::optional<NemotronEngine::Result<QString>> batch;
    f.engine.transcribe(wav, [&](auto r) { batch = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return batch.has_value(); }, 30s));
    ASSERT_TRUE(batch->has_value());
    // The WAV holds 16-bit samples: compare with a stream of the same quantised audio.
    auto decoded = SpeechAudio::readFile(wav);
    ASSERT_TRUE(decoded.has_value());
    started.reset();
    f.engine.startStreaming({}, 16000, [&](auto r) { started = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return started.has_value(); }, 30s));
    f.engine.appendStreamingSamples(decoded->samples);
    final.reset();
    f.engine.finishStreaming([&](QString t) { final = t; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return final.has_value(); }, 30s));
    EXPECT_EQ(*final, **batch);
    EXPECT_TRUE(nemotronLogs().contains("Nemotron streaming session started (16000Hz, ~0.35s batches)"));
}

TEST(NemotronStreaming, RestartTearsDownAndUnloadEndsEmpty)
{
    SpeechTestModels::installNemotron("nemotron-streaming/560ms");
    SettingsStore::shared().setString("selectedSTTModel", "nemotron-streaming-en-560");
    Fixture f;
    int firstCalls = 0;
    std::optional<NemotronEngine::Result<void>> s1, s2;
    f.engine.startStreaming([&](const QString&) { ++firstCalls; }, 48000, [&](auto r) { s1 = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return s1.has_value(); }, 30s));
    ASSERT_TRUE(s1->has_value());
    EXPECT_TRUE(nemotronLogs().contains("Nemotron streaming session started (48000Hz, ~0.35s batches)"));
    QStringList second;
    f.engine.startStreaming([&](const QString& t) { second << t; }, 16000, [&](auto r) { s2 = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return s2.has_value(); }, 30s));
    const auto audio = SpeechTestModels::signal(2.0);
    f.engine.appendStreamingSamples(audio);
    std::optional<QString> final;
    f.engine.finishStreaming([&](QString t) { final = t; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return final.has_value(); }, 30s));
    TestSupport::pump(50ms);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_FALSE(second.isEmpty());

    // Unloaded during a session: the session ends with the empty text.
    std::optional<NemotronEngine::Result<void>> s3;
    f.engine.startStreaming({}, 16000, [&](auto r) { s3 = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return s3.has_value(); }, 30s));
    f.engine.appendStreamingSamples(audio);
    f.engine.unloadModel();
    final.reset();
    f.engine.finishStreaming([&](QString t) { final = t; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return final.has_value(); }, 30s));
    EXPECT_EQ(*final, "");
    EXPECT_FALSE(f.engine.isStreaming());
}

TEST(NemotronTransducer, ReadsTheVocabularyFormsOfTheExport)
{
    const QString original = SpeechTestModels::path("nemotron");
    auto reference = NemotronTransducer::load(original);
    ASSERT_TRUE(reference.has_value()) << reference.error().toStdString();
    const auto audio = SpeechTestModels::signal(3.0);
    ASSERT_TRUE((*reference)->process(audio));
    auto expected = (*reference)->finish();
    ASSERT_TRUE(expected.has_value());
    ASSERT_FALSE(expected->isEmpty());

    QFile vocab(QDir(original).filePath("vocab.txt"));
    ASSERT_TRUE(vocab.open(QIODevice::ReadOnly));
    QStringList pieces = QString::fromUtf8(vocab.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(pieces.takeLast(), "<blk>");
    struct Form {
        const char* name;
        std::function<QString(int, const QString&)> line;
        bool withBlank;
    };
    const std::vector<Form> forms = {
        {"pieces without the blank", [](int, const QString& p) { return p; }, false},
        {"SentencePiece scores", [](int i, const QString& p) { return p + "\t-" + QString::number(i) + ".5"; }, true},
        {"numbered pieces", [](int i, const QString& p) { return p + " " + QString::number(i); }, true},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const QString folder = QDir(TestSupport::homeFolder()).filePath(QString::fromLatin1(form.name));
        QDir().mkpath(folder);
        for (const QFileInfo& f : QDir(original).entryInfoList(QDir::Files))
            QFile::copy(f.filePath(), QDir(folder).filePath(f.fileName()));
        QFile out(QDir(folder).filePath("vocab.txt"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i < pieces.size(); ++i)
            out.write((form.line(i, pieces[i]) + "\n").toUtf8());
        if (form.withBlank)
            out.write(form.line(int(pieces.size()), "<blk>").toUtf8() + "\n");
        out.close();
        auto t = NemotronTransducer::load(folder);
        ASSERT_TRUE(t.has_value()) << t.error().toStdString();
        ASSERT_TRUE((*t)->process(audio));
        EXPECT_EQ((*t)->finish().value_or("failed"), *expected);
    }

    // A joint that is not the export's fails the load with a clear text.
    const QString broken = QDir(TestSupport::homeFolder()).filePath("swapped");
    QDir().mkpath(broken);
    for (const QFileInfo& f : QDir(original).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), QDir(broken).filePath(f.fileName()));
    QFile::remove(QDir(broken).filePath("joint.onnx"));
    QFile::copy(QDir(original).filePath("decoder.onnx"), QDir(broken).filePath("joint.onnx"));
    auto refused = NemotronTransducer::load(broken);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().startsWith("unable to load the model: joint.onnx takes")) << refused.error().toStdString();
}

namespace {
// The process's threads by id, from /proc.
QSet<pid_t> threadIds()
{
    QSet<pid_t> ids;
    for (const QString& name : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.insert(pid_t(name.toInt()));
    return ids;
}
}

TEST(NemotronTransducer, ItsThreadsStayOnTheCoresTheProcessWasGiven)
{
    // A user's `taskset` or a container's cpuset: the recognizer's pool must stay inside it.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof(allowed), &allowed); });

    const QSet<pid_t> before = threadIds();
    auto t = NemotronTransducer::load(SpeechTestModels::path("nemotron"));
    ASSERT_TRUE(t.has_value()) << t.error().toStdString();
    ASSERT_TRUE((*t)->process(SpeechTestModels::signal(2.0)));
    ASSERT_TRUE((*t)->finish().has_value());
    for (pid_t id : threadIds() - before) {
        cpu_set_t its;
        CPU_ZERO(&its);
        if (sched_getaffinity(id, sizeof(its), &its) != 0)
            continue; // ended meanwhile
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            const bool outside = cpu != first && CPU_ISSET(cpu, &its);
            EXPECT_FALSE(outside) << "thread " << id << " may run on core " << cpu << ", outside the process's core " << first;
        }
    }
}
