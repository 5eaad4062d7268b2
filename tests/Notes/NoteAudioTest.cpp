// Notes against the sound server of the test services (run alone, holding the microphone):
// flite's voice played into the null sink is recorded whole into a note and transcribed, and a
// tone played at 1.5x, from a note's WAV or a meeting's M4A, keeps its pitch on the sink's
// monitor.

#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/SpeechAudio.h"
#include "Notes/NotePlayer.h"
#include "Notes/NoteRecorder.h"
#include "Notes/NoteRecordingSession.h"
#include "Notes/NoteTranscriber.h"
#include "Notes/TimedWordStorage.h"
#include "Platform/AacFileWriter.h"
#include "Platform/AudioFile.h"
#include "Platform/AudioInput.h"
#include "Platform/SettingsStore.h"

#include "CapturedSignal.h"
#include "NotesTestWorld.h"
#include "SpeechTestModels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <sndfile.h>

using namespace std::chrono_literals;

TEST(NotesAudio, SpeechIntoTheMicrophoneBecomesTheNotesRecordingAndTranscript)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    // Parakeet's model (a random one) is on disk: a note downloads nothing.
    SpeechTestModels::installParakeet(SpeechToolkitModels::folders("parakeet-tdt-v3").first());

    NotesTestWorld world;
    NoteRecorder recorder;
    NoteRecordingSession session(recorder, *world.store);
    ParakeetSTTEngine engine;
    engine.setThreads(1);
    NoteTranscriber transcriber(*world.store, NoteTranscriber::parakeet(engine));
    Meeting lecture = NotesTestWorld::note("Lecture");
    lecture.transcriptText = "old transcript";
    const qint64 id = world.add(lecture);
    QStringList states;
    QObject::connect(world.store.get(), &NoteStore::changed, [&] {
        const QString state = world.read(id).processingStateRaw;
        if (states.isEmpty() || states.last() != state)
            states << state;
    });

    const auto speech = AudioFile::readMono(SpeechTestModels::speak("the weather is nice today"));
    ASSERT_TRUE(speech.has_value());
    ASSERT_EQ(speech->sampleRate, double(CapturedSignal::kRate));
    const auto spoken = CapturedSignal::write(QDir(TestSupport::homeFolder()).filePath("speech.wav"), speech->samples);
    ASSERT_TRUE(spoken.has_value()) << spoken.error().toStdString();
    auto started = session.start(id);
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    TestSupport::pump(400ms);
    // Stopped as soon as the player has ended: the recording still holds the last word.
    ASSERT_TRUE(CapturedSignal::play(spoken->wav, 30s));
    const auto stopped = session.stop(id);
    ASSERT_TRUE(stopped.has_value());
    const QString path = stopped->path;

    // A float mono WAV at the source's rate, the owner's only.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 16000) << "the null sink's rate";
    EXPECT_EQ(QFileInfo(path).permissions().toInt() & 0x0077, 0);
    EXPECT_NEAR(double(info.frames) / info.samplerate, stopped->duration, 0.4);
    const Meeting recorded = world.read(id);
    EXPECT_EQ(recorded.audioURL, std::optional<QUrl>(QUrl::fromLocalFile(path)));
    EXPECT_TRUE(recorded.isRecordingSaved);

    // Every word is in the file, sample for sample. (The system recognizer's reading would be no
    // check of it: pocketsphinx reads this very speech as "... nice to the" when it begins at
    // some sample offsets in the recording and not at others, and the offset changes from run
    // to run.)
    const auto kept = AudioFile::readMono(path);
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(CapturedSignal::keptWhole(kept->samples, spoken->samples));

    // Parakeet (the random model) transcribes it with word timings.
    transcriber.transcribe(id, path);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !transcriber.isTranscribing(id); }, 240s));
    EXPECT_EQ(states, (QStringList{"recording", "processing", "completed"}));
    const Meeting done = world.read(id);
    EXPECT_EQ(done.processingStateRaw, "completed");
    const QList<TimedWord> words = TimedWordStorage::load(path);
    ASSERT_FALSE(words.isEmpty()) << "the random model emits words";
    EXPECT_EQ(done.transcriptText.isEmpty(), false);
    EXPECT_EQ(done.sttEngineUsed, std::optional<QString>("Parakeet"));
    double last = 0;
    for (const TimedWord& w : words) {
        EXPECT_GE(w.startTime, last);
        EXPECT_LE(w.startTime, w.endTime);
        EXPECT_LE(w.endTime, double(info.frames) / info.samplerate + 0.05);
        last = w.startTime;
    }
}

namespace {
/// Rising zero crossings, interpolated, of a window: the frequency they show, or 0.
double frequencyOf(const float* samples, size_t count, int rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < count; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double t = double(i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 3 || last <= first)
        return 0;
    return double(crossings - 1) / ((last - first) / rate);
}
}

namespace {
// The recordings a note plays: its own float WAV, and a meeting's AAC in MPEG-4 at the meeting
// recorder's 48 kHz stereo (the encoder's delay and last frame make it a little longer).
struct ToneFile {
    const char* name;
    int rate;
    int channels;
    double durationTolerance;
};
const ToneFile kToneFiles[] = {
    {"tone.wav", 16000, 1, 0.01},
    {"tone.m4a", 48000, 2, 0.1},
};

std::expected<void, QString> writeTone(const ToneFile& file, const QString& path, double seconds)
{
    const size_t frames = size_t(seconds * file.rate);
    std::vector<float> tone(frames * size_t(file.channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < file.channels; ++c)
            tone[i * size_t(file.channels) + size_t(c)] = float(0.5 * std::sin(2 * M_PI * 440.0 * double(i) / file.rate));
    if (file.channels == 1)
        return SpeechAudio::writeWav(path, tone, file.rate) ? std::expected<void, QString>() : std::unexpected(QStringLiteral("no WAV"));
    auto writer = AacFileWriter::create(path, file.rate, file.channels);
    if (!writer)
        return std::unexpected(writer.error());
    if (auto wrote = (*writer)->write(tone.data(), frames); !wrote)
        return wrote;
    return (*writer)->finish();
}
}

TEST(NotesAudio, AToneAtOneAndAHalfTimesKeepsItsPitch)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    const double seconds = 6.0;
    for (const ToneFile& file : kToneFiles) {
        SCOPED_TRACE(file.name);
        const QString path = QDir(TestSupport::homeFolder()).filePath(file.name);
        const auto written = writeTone(file, path, seconds);
        ASSERT_TRUE(written.has_value()) << written.error().toStdString();

        auto opened = NotePlayer::open(path);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        NotePlayer& player = **opened;
        EXPECT_NEAR(player.duration(), seconds, file.durationTolerance);

        AudioInput monitor;
        std::mutex lock;
        std::vector<float> heard;
        auto format = monitor.inputFormat("virtmic.monitor");
        ASSERT_TRUE(format.has_value());
        ASSERT_TRUE(monitor.start(*format, [&](const float* s, size_t n) {
            std::lock_guard g(lock);
            heard.insert(heard.end(), s, s + n);
        }).has_value());
        TestSupport::pump(300ms);

        player.setRate(1.5);
        ASSERT_TRUE(player.play()) << player.error().toStdString();
        EXPECT_TRUE(player.isPlaying());
        TestSupport::pump(1000ms);
        // One second of listening covers a second and a half of the recording.
        EXPECT_NEAR(player.currentTime(), 1.5, 0.35);
        ASSERT_TRUE(TestSupport::waitFor([&] { return !player.isPlaying(); }, 15s));
        TestSupport::pump(300ms);
        monitor.stop();

        std::lock_guard g(lock);
        const int monitorRate = int(format->sampleRate);
        size_t audible = 0;
        for (float s : heard)
            audible += std::abs(s) > 0.05f ? 1 : 0;
        // The tone lasted about 4 s instead of 6 (samples above the threshold: about 95 % of them).
        EXPECT_NEAR(double(audible) / monitorRate, seconds / 1.5 * 0.95, 0.5);

        const size_t window = size_t(monitorRate) / 4;
        int windows = 0, inTune = 0;
        for (size_t at = 0; at + window <= heard.size(); at += window) {
            float peak = 0;
            for (size_t i = at; i < at + window; ++i)
                peak = std::max(peak, std::abs(heard[i]));
            if (peak < 0.2f)
                continue; // silence before and after
            ++windows;
            const double f = frequencyOf(heard.data() + at, window, monitorRate);
            inTune += std::abs(f - 440.0) <= 440.0 * 0.02 ? 1 : 0;
        }
        EXPECT_GE(windows, 12);
        EXPECT_GE(inTune * 3, windows * 2) << inTune << " of " << windows << " windows at 440 Hz";
        EXPECT_EQ(player.currentTime(), 0.0) << "at the end the player goes back to the start";
    }
}

TEST(NotesAudio, PauseHoldsThePositionAndSeekingMovesIt)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    const QString path = QDir(TestSupport::homeFolder()).filePath("noise.wav");
    ASSERT_TRUE(SpeechAudio::writeWav(path, SpeechTestModels::signal(8.0), 16000));
    auto opened = NotePlayer::open(path);
    ASSERT_TRUE(opened.has_value());
    NotePlayer& player = **opened;
    player.setCurrentTime(3.0);
    EXPECT_EQ(player.currentTime(), 3.0);
    ASSERT_TRUE(player.play());
    TestSupport::pump(600ms);
    player.pause();
    const double held = player.currentTime();
    EXPECT_GT(held, 3.2);
    EXPECT_LT(held, 4.0);
    TestSupport::pump(300ms);
    EXPECT_EQ(player.currentTime(), held);
    ASSERT_TRUE(player.play());
    player.setCurrentTime(7.5);
    TestSupport::pump(200ms);
    EXPECT_GE(player.currentTime(), 7.5);
    player.setCurrentTime(100); // clamped to the end
    EXPECT_LE(player.currentTime(), 8.0 + 1e-9);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), 0.0);
}
