// Recording into a note without a sound server: the recorder on a stand-in source (the file's
// format, level, clock, private files), a recording stopped in another note, and the
// transcription's outcomes on a stand-in recognizer.

#include "Dictation/ParakeetSTTEngine.h"
#include "Notes/NoteRecorder.h"
#include "Notes/NoteRecordingSession.h"
#include "Notes/NoteTranscriber.h"
#include "Notes/TimedWordStorage.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include "FakeClock.h"
#include "NotesTestDoubles.h"
#include "NotesTestWorld.h"
#include "SpeechTestModels.h"
#include "SilentSoundServer.h"
#include "SpokenPhrases.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

struct Recorded {
    int rate = 0, channels = 0, format = 0;
    std::vector<float> samples;
};
Recorded readWav(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path.toStdString();
    if (!f)
        return {};
    Recorded r{info.samplerate, info.channels, info.format, std::vector<float>(size_t(info.frames * info.channels))};
    sf_readf_float(f, r.samples.data(), info.frames);
    sf_close(f);
    return r;
}

/// The permission bits of group and others (0 for an owner-only file or folder).
int groupAndOthers(const QString& path) { return QFileInfo(path).permissions().toInt() & 0x0077; }

struct RecorderWorld {
    FakeClock clock;
    PushSource* source = new PushSource;
    QString folder = QDir(TestSupport::homeFolder()).filePath("TranscriptionRecordings");
    NoteRecorder recorder{std::unique_ptr<NoteRecorder::AudioSource>(source), clock, folder};
};
}

TEST(NoteRecorder, WritesTheFirstChannelAsFloatMonoAtTheInputRatePrivately)
{
    RecorderWorld w;
    EXPECT_EQ(w.recorder.stopRecording(), std::nullopt) << "stopping while idle does nothing";
    auto path = w.recorder.startRecording();
    ASSERT_TRUE(path.has_value()) << path.error().toStdString();
    EXPECT_TRUE(w.recorder.isRecording());
    EXPECT_EQ(QFileInfo(*path).dir().path(), w.folder);
    EXPECT_TRUE(QFileInfo(*path).fileName().endsWith(".wav"));
    EXPECT_EQ(QFileInfo(*path).fileName(), QFileInfo(*path).fileName().toUpper().replace(".WAV", ".wav")) << "an upper-case UUID";
    EXPECT_EQ(groupAndOthers(*path), 0) << "the file is the owner's only";
    EXPECT_EQ(groupAndOthers(w.folder), 0) << "so is the folder";
    // Starting again returns the same file and starts nothing.
    EXPECT_EQ(w.recorder.startRecording(), *path);
    EXPECT_EQ(w.source->starts, 1);

    // Stereo frames: the left channel is recorded. A silent block, then a full-scale square.
    w.source->push(std::vector<float>(2 * 480, 0.0f), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.recorder.micLevel(), 0.0f);
    std::vector<float> square;
    for (int i = 0; i < 480; ++i) {
        square.push_back(i % 20 < 10 ? 1.0f : -1.0f); // left
        square.push_back(0.25f);                       // right
    }
    w.source->push(square, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.recorder.micLevel(), 1.0f);
    // The header is current while recording: the file reads back as it stands.
    EXPECT_EQ(readWav(*path).samples.size(), 960u);

    w.clock.advance(std::chrono::milliseconds(750));
    EXPECT_NEAR(w.recorder.recordingDuration(), 0.7, 1e-9) << "the clock ticks every 0.1 s";
    EXPECT_EQ(w.recorder.stopRecording(), *path);
    EXPECT_FALSE(w.recorder.isRecording());
    w.source->push(square, 2); // after the stop nothing is written
    EXPECT_NEAR(w.recorder.recordingDuration(), 0.7, 1e-9) << "kept after the stop";

    const Recorded r = readWav(*path);
    EXPECT_EQ(r.rate, 48000);
    EXPECT_EQ(r.channels, 1);
    EXPECT_EQ(r.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(r.samples.size(), 960u);
    EXPECT_EQ(r.samples[0], 0.0f);
    EXPECT_EQ(r.samples[480], 1.0f);
    EXPECT_EQ(r.samples[490], -1.0f);

    // A second recording is a second file.
    auto second = w.recorder.startRecording();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *path);
    EXPECT_EQ(w.recorder.recordingDuration(), 0.0) << "a new recording's clock starts at zero";
    w.recorder.stopRecording();
}

TEST(NoteRecorder, WithoutAUsableInputTheStartFailsAndLeavesNoFile)
{
    const struct {
        std::optional<QString> error;
        double rate;
        int channels;
    } rows[] = {{QString("No microphone was found."), 48000, 1}, {std::nullopt, 0, 1}, {std::nullopt, 16000, 0}};
    for (const auto& row : rows) {
        RecorderWorld w;
        w.source->formatError = row.error;
        w.source->format_ = {row.rate, row.channels};
        auto started = w.recorder.startRecording();
        ASSERT_FALSE(started.has_value());
        EXPECT_TRUE(started.error().startsWith("Failed to setup audio recording")) << started.error().toStdString();
        EXPECT_FALSE(w.recorder.isRecording());
        EXPECT_TRUE(QDir(w.folder).entryList(QDir::Files).isEmpty());
    }
    EXPECT_EQ(NoteRecorder::meanAbsoluteLevel(nullptr, 0, 1), 0.0f);
}

// The sound server is never waited on by the thread that starts a note's recording: with a
// server that takes the connection and does not answer, the start returns its file's path and the
// thread runs on; when the server goes away, the recording fails with why and leaves no file.
TEST(NoteRecorder, StartingNeverWaitsOnTheSoundServer)
{
    SilentSoundServer silent;
    ASSERT_TRUE(silent.listen());
    FakeClock clock;
    const QString folder = QDir(TestSupport::homeFolder()).filePath("SilentRecordings");
    NoteRecorder recorder(nullptr, clock, folder); // the microphone
    std::optional<QString> failed;
    QObject::connect(&recorder, &NoteRecorder::recordingFailed, [&](const QString& why) { failed = why; });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer took;
    took.start();
    const auto path = recorder.startRecording();
    ASSERT_TRUE(path.has_value()) << path.error().toStdString();
    EXPECT_LT(took.elapsed(), 1000) << "the start waited for the sound server";
    EXPECT_TRUE(recorder.isStarting());
    EXPECT_EQ(recorder.startRecording(), *path) << "a second start while the first opens starts nothing";
    ASSERT_TRUE(TestSupport::waitFor([&] { return silent.hasClient(); }, std::chrono::seconds(30)));
    const int before = ticks;
    ASSERT_TRUE(TestSupport::waitFor([&] { return ticks >= before + 5; }, std::chrono::seconds(30)));
    EXPECT_FALSE(failed.has_value());
    ASSERT_TRUE(TestSupport::waitFor([&] {
        silent.dropClients();
        return failed.has_value();
    }, std::chrono::seconds(30)));
    EXPECT_EQ(*failed, "Failed to setup audio recording: The sound server is not available.");
    EXPECT_FALSE(recorder.isStarting());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST(NoteTranscription, EachOutcomeEndsInItsStateAndAFailureSaysWhy)
{
    using WT = NoteTranscriber::Recognizer::WordTimings;
    const QList<TimedWord> spoken{{"hello", 0.1, 0.4}, {"there", 0.5, 0.9}};
    const struct {
        const char* name;
        bool loadSucceeds;
        std::optional<QString> loadError;
        std::optional<std::expected<WT, QString>> timed;
        std::optional<std::expected<QString, QString>> plain;
        const char* state;
        const char* transcript;
        const char* status;
        bool wordsFile;
    } rows[] = {
        {"timed words", true, std::nullopt, WT{"hello there", spoken}, std::nullopt, "completed", "hello there", "", true},
        {"nothing heard", true, std::nullopt, WT{"", {}}, std::nullopt, "completed", "old transcript", "", false},
        {"plain text after timed failed", true, std::nullopt, std::unexpected(QString("timing failed")), QString("plain words"), "completed",
         "plain words", "", false},
        {"both failed", true, std::nullopt, std::unexpected(QString("timing failed")), std::unexpected(QString("Transcription failed: decoder broke")),
         "failed", "old transcript", "Transcription failed: decoder broke", false},
        {"no model", false, QString("Failed to initialize Parakeet: the model could not be downloaded"), std::nullopt, std::nullopt, "failed",
         "old transcript", "Transcription failed: Failed to initialize Parakeet: the model could not be downloaded", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        NotesTestWorld world;
        Meeting n = NotesTestWorld::note("Lecture");
        n.transcriptText = "old transcript";
        const qint64 id = world.add(n);
        const QString audio = QDir(TestSupport::homeFolder()).filePath(QString("rec-%1.wav").arg(id));
        FakeRecognizer fake;
        fake.loadSucceeds = row.loadSucceeds;
        fake.loadError = row.loadError;
        fake.timed = row.timed;
        fake.plain = row.plain;
        NoteTranscriber transcriber(*world.store, fake.make());
        QStringList states;
        QObject::connect(world.store.get(), &NoteStore::changed, [&] { states << world.read(id).processingStateRaw; });
        transcriber.transcribe(id, audio);
        EXPECT_FALSE(transcriber.isTranscribing(id));
        const Meeting after = world.read(id);
        EXPECT_EQ(states.value(0), "processing");
        EXPECT_EQ(after.processingStateRaw, row.state);
        EXPECT_EQ(after.transcriptText, row.transcript);
        EXPECT_EQ(after.processingStatus, row.status);
        EXPECT_EQ(QFileInfo::exists(TimedWordStorage::wordsFilePath(audio)), row.wordsFile);
        if (QString(row.transcript) != "old transcript")
            EXPECT_EQ(after.sttEngineUsed, std::optional<QString>("Parakeet"));
    }
}

// A note whose recording never gets its sound (the microphone fails once it answers, or the
// recording is stopped before it does) gets back what it had.
TEST(NoteTranscription, ANoteWhoseRecordingNeverGotItsSoundGetsItsOwnBack)
{
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "the microphone fails" : "stopped before it answers");
        NotesTestWorld world;
        FakeClock clock;
        auto* source = new LaterSource;
        NoteRecorder recorder(std::unique_ptr<NoteRecorder::AudioSource>(source), clock,
                              QDir(TestSupport::homeFolder()).filePath(fails ? "LaterFails" : "LaterStopped"));
        NoteRecordingSession session(recorder, *world.store);
        Meeting note = NotesTestWorld::note("Earlier");
        note.audioURL = QUrl::fromLocalFile("/earlier/note.wav");
        note.processingStateRaw = "completed";
        const qint64 id = world.add(note);

        ASSERT_TRUE(session.start(id).has_value());
        EXPECT_TRUE(recorder.isStarting());
        EXPECT_EQ(world.read(id).processingStateRaw, "recording");
        if (fails) {
            QSignalSpy failed(&recorder, &NoteRecorder::recordingFailed);
            source->answer(std::unexpected(QStringLiteral("No microphone was found.")));
            ASSERT_EQ(failed.size(), 1);
            EXPECT_EQ(failed[0][0].toString(), "Failed to setup audio recording: No microphone was found.");
        } else {
            EXPECT_EQ(session.stop(id), std::nullopt);
            source->answer(NoteRecorder::AudioSource::Format{48000, 1}); // too late: dropped
        }
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_FALSE(recorder.isStarting());
        const Meeting after = world.read(id);
        EXPECT_EQ(after.audioURL, std::optional<QUrl>(QUrl::fromLocalFile("/earlier/note.wav")));
        EXPECT_EQ(after.processingStateRaw, "completed");
        EXPECT_EQ(session.startedIn(), std::nullopt);
    }
}

TEST(NoteTranscription, ARecordingStoppedInAnotherNoteGoesThereAndTheFirstGetsItsOwnBack)
{
    NotesTestWorld world;
    RecorderWorld w;
    NoteRecordingSession session(w.recorder, *world.store);
    Meeting first = NotesTestWorld::note("First");
    first.audioURL = QUrl::fromLocalFile("/earlier/first.wav");
    first.processingStateRaw = "failed";
    first.processingStatus = "Transcription failed: earlier";
    const qint64 a = world.add(first);
    const qint64 b = world.add(NotesTestWorld::note("Second"));

    auto path = session.start(a);
    ASSERT_TRUE(path.has_value());
    Meeting recording = world.read(a);
    EXPECT_EQ(recording.processingStateRaw, "recording");
    EXPECT_EQ(recording.processingStatus, "") << "a new recording clears the earlier failure";
    EXPECT_EQ(recording.audioURL, std::optional<QUrl>(QUrl::fromLocalFile(*path)));
    EXPECT_EQ(session.startedIn(), a);

    w.source->push(std::vector<float>(1600, 0.1f), 1);
    w.clock.advance(std::chrono::milliseconds(2000));
    auto stopped = session.stop(b);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->path, *path);
    EXPECT_NEAR(stopped->duration, 2.0, 1e-9);

    const Meeting second = world.read(b);
    EXPECT_EQ(second.audioURL, std::optional<QUrl>(QUrl::fromLocalFile(*path)));
    EXPECT_NEAR(second.duration, 2.0, 1e-9);
    EXPECT_TRUE(second.isRecordingSaved);
    const Meeting restored = world.read(a);
    EXPECT_EQ(restored.audioURL, std::optional<QUrl>(QUrl::fromLocalFile("/earlier/first.wav")));
    EXPECT_EQ(restored.processingStateRaw, "failed");
    EXPECT_EQ(restored.processingStatus, "Transcription failed: earlier");
    EXPECT_EQ(session.startedIn(), std::nullopt);
    EXPECT_EQ(session.stop(b), std::nullopt) << "nothing is recording any more";

    // Stopped in the note it started in: that note keeps the new file.
    auto again = session.start(b);
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(session.stop(b).has_value());
    EXPECT_EQ(world.read(b).audioURL, std::optional<QUrl>(QUrl::fromLocalFile(*again)));
    EXPECT_EQ(world.read(a).audioURL, std::optional<QUrl>(QUrl::fromLocalFile("/earlier/first.wav")));
}

TEST(NoteTranscription, WithoutTheSpeechModelTheSystemRecognizerTranscribesTheNoteWithWordTimes)
{
    // A fresh profile: no Parakeet model on disk and no hub to fetch one from. The note is heard
    // by the system recognizer, with its word times, and says which engine made it.
    SettingsStore::shared().setString("modelHubBaseURL", SpeechTestModels::closedHubUrl());
    NotesTestWorld world;
    const qint64 id = world.add(NotesTestWorld::note("Lecture"));
    ParakeetSTTEngine engine;
    NoteTranscriber transcriber(*world.store, NoteTranscriber::parakeet(engine), NoteTranscriber::system());
    const QString audio = SpeechTestModels::speak(QString::fromLatin1(SpokenPhrases::niceWeather.spoken));
    QList<TimedWord> stored;
    QObject::connect(&transcriber, &NoteTranscriber::wordsStored, [&](qint64, const QString&, const QList<TimedWord>& words) { stored = words; });
    transcriber.transcribe(id, audio);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !transcriber.isTranscribing(id); }, std::chrono::seconds(60)));
    const Meeting after = world.read(id);
    EXPECT_EQ(after.processingStateRaw, "completed") << after.processingStatus.toStdString();
    EXPECT_TRUE(after.transcriptText.contains(SpokenPhrases::niceWeather.heard)) << after.transcriptText.toStdString();
    EXPECT_EQ(after.sttEngineUsed, std::optional<QString>("pocketsphinx"));
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_EQ(TimedWordStorage::load(audio), stored) << "the word times are kept beside the recording";
    EXPECT_FALSE(engine.isLoaded()) << "nothing was loaded or fetched for it";
}

TEST(NoteTranscription, WithTheModelHubClosedItFailsSaysSoAndKeepsTheTranscript)
{
    SettingsStore::shared().setString("modelHubBaseURL", SpeechTestModels::closedHubUrl());

    NotesTestWorld world;
    Meeting n = NotesTestWorld::note("Lecture");
    n.transcriptText = "old transcript";
    const qint64 id = world.add(n);
    ParakeetSTTEngine engine;
    engine.setThreads(1);
    NoteTranscriber transcriber(*world.store, NoteTranscriber::parakeet(engine));
    transcriber.transcribe(id, SpeechTestModels::speak("hello there"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !transcriber.isTranscribing(id); }, std::chrono::seconds(60)));
    const Meeting after = world.read(id);
    EXPECT_EQ(after.processingStateRaw, "failed");
    EXPECT_TRUE(after.processingStatus.startsWith("Transcription failed: ")) << after.processingStatus.toStdString();
    EXPECT_GT(after.processingStatus.size(), QString("Transcription failed: ").size() + 5);
    EXPECT_EQ(after.transcriptText, "old transcript");
}
