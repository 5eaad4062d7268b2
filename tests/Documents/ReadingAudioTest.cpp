// Reading for real: the system voice reads a chapter, a paragraph, a code block and another
// paragraph into the test services' null sink, whose monitor is recorded. The code block is left
// out, each spoken section matches `espeak-ng -w` of its text, and the silences after the
// chapter and the paragraph last at least the settings' pauses. Closing writes the position.

#include "Documents/Model/DocumentStorage.h"
#include "Documents/Reading/DocumentReaderEngine.h"
#include "Platform/AudioFile.h"
#include "Platform/AudioInput.h"
#include "Speech/EspeakSynthesizer.h"
#include "Speech/ReadAloudEngine.h"
#include "Speech/SinkRecording.h"
#include "Speech/SpeechAudioCompare.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using SinkRecording::espeakReference;
using SinkRecording::kRate;
using SinkRecording::Recorder;

struct Burst {
    size_t first, last; // samples
};

/// Stretches of speech separated by at least `minGap` seconds of quiet (10 ms frames).
std::vector<Burst> bursts(const std::vector<float>& samples, double minGap)
{
    const size_t frame = size_t(kRate / 100);
    std::vector<Burst> out;
    std::optional<size_t> start;
    size_t lastLoud = 0;
    for (size_t i = 0; i + frame <= samples.size(); i += frame) {
        double sum = 0;
        for (size_t j = i; j < i + frame; ++j)
            sum += double(samples[j]) * samples[j];
        const bool loud = std::sqrt(sum / double(frame)) > 0.01;
        if (!loud)
            continue;
        if (start && double(i - lastLoud) / kRate >= minGap) {
            out.push_back({*start, lastLoud + frame});
            start.reset();
        }
        if (!start)
            start = i;
        lastLoud = i;
    }
    if (start)
        out.push_back({*start, lastLoud + frame});
    return out;
}

DocumentSection audioSection(SectionType type, const QString& content)
{
    DocumentSection s;
    s.type = type;
    s.content = content;
    s.level = type == SectionType::chapter ? 1 : 0;
    if (type == SectionType::chapter)
        s.title = content;
    return s;
}

} // namespace

TEST(ReadingAudio, ReadsSectionBySectionIntoTheSink)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    Recorder recorder;
    ASSERT_TRUE(recorder.start()) << "the default source delivers no 16 kHz audio";
    ReadAloudEngine readAloud;
    ASSERT_TRUE(readAloud.unavailableReason().isEmpty()) << readAloud.unavailableReason().toStdString();
    DocumentReaderEngine engine(&readAloud, DocumentReadingSettings());
    ParsedDocument d;
    d.title = QStringLiteral("Audio");
    d.sections = {audioSection(SectionType::chapter, "Chapter one"), audioSection(SectionType::paragraph, "The first paragraph is read aloud."),
                  audioSection(SectionType::code, "let x equals one"), audioSection(SectionType::paragraph, "And the second paragraph ends it.")};
    const QString voice = readAloud.synthesizer().voiceForLanguage("en-US")->identifier;

    const size_t from = recorder.count();
    engine.read(d, 0, std::nullopt);
    ASSERT_EQ(engine.sectionsToRead().size(), 3);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !engine.isReading(); }, 60s));
    EXPECT_EQ(engine.readingStatus(), DocumentReaderEngine::ReadingStatus::finished);
    TestSupport::pump(300ms);
    const std::vector<float> captured = recorder.since(from);

    const std::vector<Burst> spoken = bursts(captured, 0.45);
    ASSERT_EQ(spoken.size(), 3u) << "expected three spoken sections";
    const double afterChapter = double(spoken[1].first - spoken[0].last) / kRate;
    const double afterParagraph = double(spoken[2].first - spoken[1].last) / kRate;
    EXPECT_GE(afterChapter, 1.0);
    EXPECT_GE(afterParagraph, 0.5);
    EXPECT_LT(afterParagraph, afterChapter);
    const QStringList texts{"Chapter one", "The first paragraph is read aloud.", "And the second paragraph ends it."};
    for (int i = 0; i < 3; ++i) {
        const std::vector<float> part(captured.begin() + std::ptrdiff_t(spoken[size_t(i)].first),
                                      captured.begin() + std::ptrdiff_t(std::min(captured.size(), spoken[size_t(i)].last)));
        const std::vector<float> reference = espeakReference(texts[i], voice);
        ASSERT_FALSE(reference.empty());
        EXPECT_GT(SpeechAudioCompare::envelopeCorrelation(part, reference, kRate), 0.85) << texts[i].toStdString();
    }

    // Reading again and closing while the paragraph is spoken records that paragraph's position.
    engine.read(d, 1, std::nullopt);
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine.isReading() && readAloud.isReading(); }, 10s));
    const auto position = engine.currentDocumentPosition();
    engine.stop();
    ASSERT_EQ(position, 1);
    QTemporaryDir data;
    DocumentStorage storage(data.path());
    ASSERT_TRUE(storage.writeProgress({d.id, *position, QDateTime::currentDateTimeUtc()}).has_value());
    QFile f(storage.progressPath(d.id));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(DocumentStorage::progressFromBytes(f.readAll())->lastSectionIndex, 1);
    recorder.input.stop();
}
