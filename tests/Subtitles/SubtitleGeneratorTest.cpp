// The media-file generator: real audio and video files made with flite and ffmpeg, read through
// FFmpeg; a video's audio extracted into the private folder (gone after success, kept after a
// failure); the one-second rule; garbled files; one job at a time; the system recognizer's
// cues against where the speech is; Parakeet on a random-weight model; a long video's audio
// extracted and read in blocks.

#include "Dictation/SpeechAudio.h"
#include "PeakMemory.h"
#include "Platform/AudioFile.h"
#include "SpeechTestModels.h"
#include "Subtitles/SubtitleGenerator.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
QString home(const QString& name) { return QDir(TestSupport::homeFolder()).filePath(name); }

QString writeTone(const QString& name, double seconds)
{
    std::vector<float> samples(size_t(16000 * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(double(i) * 0.05));
    EXPECT_TRUE(AudioFile::writePcm16Wav(home(name), samples, 16000).has_value());
    return home(name);
}

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-y", "-loglevel", "error"} + args);
    p.waitForFinished(120000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.exitCode() == 0;
}

/// Two flite sentences with silence around and between them, as WAV, MP4 (with a picture) and
/// MP3, and where the speech is (seconds).
struct Media {
    QString wav, mp4, mp3;
    std::vector<std::pair<double, double>> speech;
};

std::pair<double, double> speechBounds(const std::vector<float>& s, double offset)
{
    size_t first = 0, last = s.size();
    while (first < s.size() && std::abs(s[first]) < 0.02f)
        ++first;
    while (last > first && std::abs(s[last - 1]) < 0.02f)
        --last;
    return {offset + double(first) / 16000.0, offset + double(last) / 16000.0};
}

const Media& media()
{
    static QTemporaryDir folder; // outlives each test's home folder
    static Media m = [] {
        Media out;
        auto home = [](const QString& name) { return folder.filePath(name); };
        const auto one = AudioFile::readMono(SpeechTestModels::speak(QStringLiteral("Please open the window")));
        const auto two = AudioFile::readMono(SpeechTestModels::speak(QStringLiteral("The weather report is good")));
        std::vector<float> all(16000, 0.0f);
        out.speech.push_back(speechBounds(one->samples, double(all.size()) / 16000.0));
        all.insert(all.end(), one->samples.begin(), one->samples.end());
        all.insert(all.end(), 24000, 0.0f);
        out.speech.push_back(speechBounds(two->samples, double(all.size()) / 16000.0));
        all.insert(all.end(), two->samples.begin(), two->samples.end());
        all.insert(all.end(), 16000, 0.0f);
        out.wav = home("two-sentences.wav");
        EXPECT_TRUE(AudioFile::writePcm16Wav(out.wav, all, 16000).has_value());
        out.mp4 = home("two-sentences.mp4");
        ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x64:r=5", "-i", out.wav, "-shortest", "-c:v", "mpeg4", "-c:a", "aac", "-ar", "44100",
                "-ac", "2", out.mp4});
        out.mp3 = home("two-sentences.mp3");
        ffmpeg({"-i", out.wav, "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k", out.mp3});
        return out;
    }();
    return m;
}

struct Job {
    std::optional<std::optional<QString>> outcome;
    void start(SubtitleGenerator& g, const QString& path, bool video)
    {
        auto done = [this](std::optional<QString> error) { outcome = error; };
        video ? g.generateFromVideo(path, done) : g.generateFromAudio(path, done);
        ASSERT_TRUE(TestSupport::waitFor([&] { return outcome.has_value(); }, std::chrono::seconds(120)));
        EXPECT_FALSE(g.isProcessing());
    }
};

SubtitleGenerator::Transcriber answering(std::function<std::expected<SubtitleGenerator::Segments, QString>(const QString&)> f)
{
    return [f](const QString& path, std::function<void(std::expected<SubtitleGenerator::Segments, QString>)> done) { done(f(path)); };
}

QStringList extracted(const SubtitleGenerator& g) { return QDir(g.workFolder()).entryList({"audio_*.m4a"}, QDir::Files); }
}

TEST(SubtitleGenerator, PiecesBecomeTrimmedSegmentsWithProgress)
{
    SubtitleGenerator g(answering([](const QString&) {
        return SubtitleGenerator::Segments{{"  Hello there. ", 1.04, 3.88, {}}, {" \n", 4, 5, {}}, {"Again.", 5, 6, {}}};
    }));
    QList<double> progress;
    QObject::connect(&g, &SubtitleGenerator::changed, [&] {
        if (progress.isEmpty() || progress.last() != g.progress())
            progress << g.progress();
    });
    Job run;
    run.start(g, writeTone("tone.wav", 2.0), false);
    EXPECT_FALSE(run.outcome->has_value());
    ASSERT_EQ(g.segments().size(), 2);
    EXPECT_EQ(g.segments()[0].text, QStringLiteral("Hello there."));
    EXPECT_DOUBLE_EQ(g.segments()[0].startTime, 1.04);
    EXPECT_DOUBLE_EQ(g.segments()[0].endTime, 3.88);
    EXPECT_DOUBLE_EQ(g.segments()[0].confidence, 1.0);
    EXPECT_EQ(progress, (QList<double>{0.0, 0.2, 0.9, 1.0}));
    EXPECT_TRUE(g.statusMessage().isEmpty());
    EXPECT_NEAR(g.audioDuration(), 2.0, 0.01);
    EXPECT_TRUE(QFileInfo::exists(home("tone.wav"))); // an audio job never touches its file
}

TEST(SubtitleGenerator, ShortGarbledAndFailingInputsEndInFailure)
{
    QFile garbled(home("garbled.mp4"));
    ASSERT_TRUE(garbled.open(QIODevice::WriteOnly));
    for (int i = 0; i < 4096; ++i)
        garbled.write(QByteArray::number(i * 7919 % 251));
    garbled.close();
    struct Case {
        QString path;
        bool video;
        QString error;
    };
    const Case cases[] = {
        {writeTone("short.wav", 0.9), false, "Transcription failed: Audio must be at least 1 second long"},
        {garbled.fileName(), true, "Transcription failed: "},
        {garbled.fileName(), false, "Transcription failed: "},
        {writeTone("failing.wav", 1.5), false, "decoder on fire"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        SubtitleGenerator g(answering([](const QString& path) -> std::expected<SubtitleGenerator::Segments, QString> {
            if (path.contains("failing"))
                return std::unexpected(QStringLiteral("decoder on fire"));
            return SubtitleGenerator::Segments{{"Fine.", 0, 1, {}}};
        }));
        Job run;
        run.start(g, c.path, c.video);
        ASSERT_TRUE(run.outcome->has_value());
        EXPECT_TRUE(run.outcome->value().startsWith(c.error)) << run.outcome->value().toStdString();
        EXPECT_TRUE(g.segments().isEmpty());
    }
    SubtitleGenerator exact(answering([](const QString&) { return SubtitleGenerator::Segments{}; }));
    Job run;
    run.start(exact, writeTone("exact.wav", 1.0), false);
    EXPECT_FALSE(run.outcome->has_value()); // exactly a second passes; no pieces is no failure
}

TEST(SubtitleGenerator, AVideosAudioGoesThroughAPrivateM4aThatGoesAfterSuccess)
{
    QStringList heard;
    bool fail = false;
    SubtitleGenerator g(answering([&](const QString& path) -> std::expected<SubtitleGenerator::Segments, QString> {
        heard << path;
        if (fail)
            return std::unexpected(QStringLiteral("no luck"));
        return SubtitleGenerator::Segments{{"Fine.", 0, 1, {}}};
    }));
    g.setWorkFolder(home("work-audio"));
    Job ok;
    ok.start(g, media().mp4, true);
    ASSERT_FALSE(ok.outcome->has_value()) << ok.outcome->value().toStdString();
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(QFileInfo(heard[0]).fileName().startsWith(QStringLiteral("audio_")));
    EXPECT_TRUE(heard[0].startsWith(home("work-audio")));
    EXPECT_EQ(g.audioURL(), heard[0]);
    EXPECT_FALSE(QFileInfo::exists(heard[0]));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(home("work-audio")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NEAR(g.audioDuration(), 1.0 + 1.5 + 1.0 + (media().speech[1].second - media().speech[0].first), 2.0);

    fail = true;
    Job failed;
    failed.start(g, media().mp4, true);
    ASSERT_TRUE(failed.outcome->has_value());
    EXPECT_EQ(extracted(g).size(), 1); // kept after a failure
    EXPECT_TRUE(QFileInfo::exists(heard.last()));
}

TEST(SubtitleGenerator, ASecondJobWaitsForTheFirst)
{
    std::vector<std::function<void(std::expected<SubtitleGenerator::Segments, QString>)>> pending;
    QStringList order;
    SubtitleGenerator g([&](const QString& path, std::function<void(std::expected<SubtitleGenerator::Segments, QString>)> done) {
        order << QFileInfo(path).fileName();
        pending.push_back(std::move(done));
    });
    QStringList finished;
    g.generateFromAudio(writeTone("first.wav", 1.5), [&](std::optional<QString>) { finished << "first"; });
    g.generateFromAudio(writeTone("second.wav", 1.5), [&](std::optional<QString>) { finished << "second"; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return pending.size() == 1; }));
    TestSupport::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(pending.size(), 1u);
    pending[0](SubtitleGenerator::Segments{{"One.", 0, 1, {}}});
    ASSERT_TRUE(TestSupport::waitFor([&] { return pending.size() == 2; }));
    EXPECT_EQ(order, (QStringList{"first.wav", "second.wav"}));
    pending[1](SubtitleGenerator::Segments{{"Two.", 0, 1, {}}});
    ASSERT_TRUE(TestSupport::waitFor([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished, (QStringList{"first", "second"}));
    EXPECT_EQ(g.segments()[0].text, QStringLiteral("Two."));
}

TEST(SubtitleGenerator, SystemRecognizerCuesFallOnTheSpeechInMp4AndMp3)
{
    for (const auto& [path, video] : {std::pair{media().mp4, true}, std::pair{media().mp3, false}}) {
        SCOPED_TRACE(path.toStdString());
        // No Parakeet model is downloaded: the generator's own choice is the system recognizer,
        // and its status says so.
        SubtitleGenerator g;
        g.setWorkFolder(home("work-real"));
        QStringList statuses;
        QObject::connect(&g, &SubtitleGenerator::changed, [&] {
            if (statuses.isEmpty() || statuses.last() != g.statusMessage())
                statuses << g.statusMessage();
        });
        Job run;
        run.start(g, path, video);
        EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
            return s.startsWith("Transcribing ") && s.endsWith(" of audio with pocketsphinx...");
        })) << statuses.join(" | ").toStdString();
        ASSERT_FALSE(run.outcome->has_value()) << run.outcome->value().toStdString();
        ASSERT_EQ(g.segments().size(), 2) << (g.segments().isEmpty() ? std::string() : g.segments()[0].text.toStdString());
        EXPECT_TRUE(g.segments()[0].text.contains(QStringLiteral("window"))) << g.segments()[0].text.toStdString();
        EXPECT_TRUE(g.segments()[1].text.contains(QStringLiteral("weather"))) << g.segments()[1].text.toStdString();
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(g.segments()[i].startTime, media().speech[size_t(i)].first, 0.2);
            EXPECT_NEAR(g.segments()[i].endTime, media().speech[size_t(i)].second, 0.2);
        }
        EXPECT_TRUE(extracted(g).isEmpty());
    }
}

TEST(SubtitleGenerator, ParakeetOnARandomModelRunsTheWholePath)
{
    SpeechTestModels::installParakeet("parakeet-tdt-0.6b-v3");
    SubtitleGenerator g;
    g.setWorkFolder(home("work-parakeet"));
    QList<double> progress;
    QStringList statuses;
    QObject::connect(&g, &SubtitleGenerator::changed, [&] {
        if (progress.isEmpty() || progress.last() != g.progress())
            progress << g.progress();
        if (statuses.isEmpty() || statuses.last() != g.statusMessage())
            statuses << g.statusMessage();
    });
    Job run;
    run.start(g, media().mp4, true);
    ASSERT_FALSE(run.outcome->has_value()) << run.outcome->value().toStdString();
    EXPECT_DOUBLE_EQ(g.progress(), 1.0);
    // The model load moves the bar between 0.1 and 0.2 (0.1 + 0.1 x the engine's progress)
    // with the engine's status, before the transcription's 0.2.
    const auto loading = std::find_if(progress.begin(), progress.end(), [](double p) { return p > 0.1 && p < 0.2; });
    ASSERT_NE(loading, progress.end()) << "no load progress";
    const auto transcribing = std::find(progress.begin(), progress.end(), 0.2);
    EXPECT_LT(loading, transcribing);
    EXPECT_TRUE(statuses.contains("Loading speech model...")) << statuses.join(" | ").toStdString();
    EXPECT_FALSE(std::any_of(statuses.begin(), statuses.end(), [](const QString& s) { return s.contains("pocketsphinx"); }))
        << "a Parakeet model on disk is used";
    for (const TranscriptionSegment& s : g.segments())
        EXPECT_FALSE(s.text.trimmed().isEmpty());
    EXPECT_TRUE(extracted(g).isEmpty());
}

TEST(SubtitleGenerator, FormatTime)
{
    struct Case {
        double s;
        const char* text;
    };
    for (const Case& c : {Case{0, "0:00"}, Case{59.99, "0:59"}, Case{60, "1:00"}, Case{83.4, "1:23"}, Case{3599.5, "59:59"},
                          Case{3600, "1:00:00"}, Case{3725, "1:02:05"}, Case{36000, "10:00:00"}})
        EXPECT_EQ(SubtitleGenerator::formatTime(c.s), QString::fromLatin1(c.text)) << c.s;
}

// A long video's audio is extracted and then heard a block at a time: neither the extraction nor
// the reading of its M4A holds the whole recording (16 kHz floats, about 3.8 MB a minute, each
// held whole before), and the blocks are the very samples the whole-file decoding gives.
TEST(SubtitleGenerator, ALongVideosAudioIsExtractedAndReadInTheMemoryOfAShortOnes)
{
    const auto videoOf = [](double minutes) {
        const QString out = home(QStringLiteral("tone-%1.mp4").arg(minutes));
        const QString length = QString::number(minutes * 60);
        EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=32x32:r=1:d=" + length, "-f", "lavfi", "-i",
                            "sine=frequency=300:sample_rate=44100:duration=" + length, "-shortest", "-c:v", "mpeg4", "-c:a", "aac", out}));
        return out;
    };
    struct Peaks {
        qint64 extraction = 0, reading = 0;
        size_t samples = 0;
    };
    const auto peaksOf = [&](double minutes) {
        const QString video = videoOf(minutes);
        const QString m4a = home(QStringLiteral("heard-%1.m4a").arg(minutes));
        Peaks p;
        qint64 before = PeakMemory::restart();
        const auto extracted = SubtitleGenerator::extractAudio(video, m4a);
        p.extraction = PeakMemory::statusBytes("VmHWM:") - before;
        EXPECT_TRUE(extracted.has_value()) << extracted.error().toStdString();
        auto reader = SpeechAudio::openMono(m4a);
        EXPECT_TRUE(reader.has_value());
        if (!reader)
            return p;
        before = PeakMemory::restart();
        std::vector<float> block;
        for (;;) {
            block.clear();
            const auto got = (*reader)(block, 16000 * 30);
            EXPECT_TRUE(got.has_value());
            if (!got || *got == 0)
                break;
            p.samples += *got;
        }
        p.reading = PeakMemory::statusBytes("VmHWM:") - before;
        return p;
    };
    peaksOf(0.5); // FFmpeg's libraries and first buffers
    const Peaks two = peaksOf(2), eight = peaksOf(8);
    std::printf("extraction peak %.1f / %.1f MB, reading peak %.1f / %.1f MB at 2 / 8 minutes\n", double(two.extraction) / 1e6,
                double(eight.extraction) / 1e6, double(two.reading) / 1e6, double(eight.reading) / 1e6);
    EXPECT_LE(double(eight.extraction), 1.2 * double(two.extraction) + 8e6);
    EXPECT_LE(double(eight.reading), 1.2 * double(two.reading) + 8e6);
    EXPECT_NEAR(double(eight.samples) / 16000.0, 480.0, 1.0);

    // The blocks are the samples the whole decoding gives.
    const QString m4a = home(QStringLiteral("heard-2.m4a"));
    const auto whole = SpeechAudio::readFile(m4a);
    ASSERT_TRUE(whole.has_value()) << whole.error().toStdString();
    auto reader = SpeechAudio::openMono(m4a);
    ASSERT_TRUE(reader.has_value());
    std::vector<float> read;
    while (true) {
        const auto got = (*reader)(read, 7001);
        ASSERT_TRUE(got.has_value());
        if (*got == 0)
            break;
    }
    EXPECT_EQ(read, whole->samples);
}
