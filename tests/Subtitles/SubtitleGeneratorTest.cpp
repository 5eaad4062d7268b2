// The file transcriber: real audio files read on a worker thread (too short, unreadable, a real
// WAV), the recognition through the given transcriber, and its published progress.

#include "Platform/AudioFile.h"
#include "Subtitles/SubtitleGenerator.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
QString writeTone(const QString& name, double seconds)
{
    std::vector<float> samples(size_t(16000 * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(double(i) * 0.05));
    const QString path = QDir(TestSupport::homeFolder()).filePath(name);
    EXPECT_TRUE(AudioFile::writePcm16Wav(path, samples, 16000).has_value());
    return path;
}

struct Transcription {
    std::optional<std::optional<QString>> outcome;
    QStringList transcribed;
    SubtitleGenerator generator{[this](const QString& path, std::function<void(std::expected<SubtitleGenerator::Segments, QString>)> done) {
        transcribed << path;
        if (path.contains("failing"))
            done(std::unexpected(QString("decoder on fire")));
        else
            done(SubtitleGenerator::Segments{{"Hello", 0, 1, {}}, {"there.", 1, 2, {}}});
    }};
    void start(const QString& path, bool video)
    {
        auto done = [this](std::optional<QString> error) { outcome = error; };
        video ? generator.generateFromVideo(path, done) : generator.generateFromAudio(path, done);
        ASSERT_TRUE(generator.isProcessing());
        ASSERT_TRUE(TestSupport::waitFor([&] { return outcome.has_value(); }));
        EXPECT_FALSE(generator.isProcessing()); // on success and failure alike
    }
};
}

TEST(SubtitleGenerator, ReadableAudioIsTranscribedIntoSegments)
{
    Transcription run;
    const QString wav = writeTone("speech.wav", 2.0);
    QSignalSpy changes(&run.generator, &SubtitleGenerator::changed);
    run.start(wav, false);
    EXPECT_FALSE(run.outcome->has_value());
    EXPECT_EQ(run.transcribed, QStringList({wav}));
    ASSERT_EQ(run.generator.segments().size(), 2);
    EXPECT_EQ(run.generator.segments()[1].text, QString("there."));
    EXPECT_DOUBLE_EQ(run.generator.progress(), 1.0);
    EXPECT_GE(changes.count(), 3);
}

TEST(SubtitleGenerator, ShortUnreadableOrFailingInputsSayWhy)
{
    struct Case {
        QString path;
        bool video;
        QString error;
    };
    QFile notMedia(QDir(TestSupport::homeFolder()).filePath("notes.mp4"));
    ASSERT_TRUE(notMedia.open(QIODevice::WriteOnly));
    notMedia.write("plain text, no audio in here");
    notMedia.close();
    const Case cases[] = {
        {writeTone("short.wav", 0.5), false, "The audio is shorter than one second."},
        {notMedia.fileName(), true, "The file has no audio that can be read: "},
        {writeTone("failing.wav", 1.5), false, "Transcription failed: decoder on fire"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Transcription run;
        run.start(c.path, c.video);
        ASSERT_TRUE(run.outcome->has_value());
        EXPECT_TRUE(run.outcome->value().startsWith(c.error)) << run.outcome->value().toStdString();
        EXPECT_TRUE(run.generator.segments().isEmpty());
    }
}
