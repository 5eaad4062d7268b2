// The audio export: the WAV layout (golden sizes), the sample conversion, the joined text, a
// real espeak-ng render of two sections written whole, and a Kokoro voice rendered by the Kokoro
// engine (the tiny test model) while its model is on disk, by the system voice without it.

#include "Documents/Reading/DocumentReaderEngine.h"
#include "Platform/AppPaths.h"
#include "Platform/AudioFile.h"
#include "Speech/EspeakSynthesizer.h"
#include "KokoroTestModel.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
qint16 s16(const QByteArray& b, int at) { return qFromLittleEndian<qint16>(b.constData() + at); }

DocumentSection section(const QString& content, std::optional<QString> title = std::nullopt, bool skip = false,
                        SectionType type = SectionType::paragraph)
{
    DocumentSection s;
    s.content = content;
    s.title = std::move(title);
    s.shouldSkipTTS = skip;
    s.type = type;
    return s;
}

/// The threads of this process: their ids and names.
QMap<QString, QString> threads()
{
    QMap<QString, QString> named;
    for (const QString& id : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(id));
        named.insert(id, comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString());
    }
    return named;
}

} // namespace

// An engine without a read-aloud engine given (an export of its own) makes one only when it
// first reads: an export alone starts no player and no sound-server loop, and its file is the
// same.
TEST(AudioExport, AnEngineThatOnlyExportsStartsNoPlayer)
{
    const QMap<QString, QString> before = threads();
    DocumentReaderEngine engine(nullptr, DocumentReadingSettings());
    QStringList started;
    for (auto [id, name] : threads().asKeyValueRange())
        if (!before.contains(id))
            started << name;
    EXPECT_TRUE(started.isEmpty()) << started.join(", ").toStdString();
}

TEST(AudioExport, GoldenHeaderForMonoAndStereo)
{
    const QByteArray pcm(96000, '\x01');
    const QByteArray wav = DocumentReaderEngine::makeWAVData(pcm, 22050, 1);
    ASSERT_EQ(wav.size(), 96044);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 96036u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1);
    EXPECT_EQ(u16(wav, 22), 1);
    EXPECT_EQ(u32(wav, 24), 22050u);
    EXPECT_EQ(u32(wav, 28), 44100u);
    EXPECT_EQ(u16(wav, 32), 2);
    EXPECT_EQ(u16(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 96000u);
    const QByteArray stereo = DocumentReaderEngine::makeWAVData(QByteArray(8, '\0'), 44100, 2);
    EXPECT_EQ(u16(stereo, 32), 4);
    EXPECT_EQ(u32(stereo, 28), 4u * 44100u);
}

TEST(AudioExport, SampleConversionTable)
{
    const std::vector<float> samples{0.5f, -1.0f, 1.5f, -1.5f, 0.0f, -0.25f, 1e-6f};
    const QByteArray pcm = DocumentReaderEngine::pcm16(samples);
    const qint16 expected[] = {16383, -32767, 32767, -32768, 0, -8191, 0};
    ASSERT_EQ(pcm.size(), 14);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s16(pcm, 2 * i), expected[i]) << i;
}

TEST(AudioExport, JoinedTextAndTheSectionsChosen)
{
    EXPECT_EQ(DocumentReaderEngine::exportText({section("Hello", "Intro"), section("World")}), QStringLiteral("Intro\n\nHello\n\nWorld"));
    QTemporaryDir dir;
    DocumentReaderEngine engine(nullptr, DocumentReadingSettings());
    ParsedDocument d;
    d.sections = {section("Skipped", std::nullopt, true)};
    std::optional<DocumentReaderEngine::ExportResult> result;
    engine.exportAudio(d, std::nullopt, dir.filePath("none.wav"), std::nullopt, [&](const auto& r) { result = r; });
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().errorDescription(), QStringLiteral("No sections available to export"));
    EXPECT_FALSE(engine.isExporting());
    EXPECT_EQ(engine.exportProgress(), 0.0);
    EXPECT_EQ(engine.exportError(), std::nullopt);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.wav")));
}

TEST(AudioExport, TwoSectionsBecomeOneRealWavFile)
{
    // A Kokoro voice whose model is not downloaded: the system voice speaks instead.
    QTemporaryDir dir;
    const QString path = dir.filePath("out.wav");
    DocumentReaderEngine engine(nullptr, DocumentReadingSettings());
    ParsedDocument d;
    d.sections = {section("Hello there.", "Intro"), section("let code = 1", std::nullopt, false, SectionType::code),
                  section("Skipped text", std::nullopt, true), section("World.")};
    std::optional<DocumentReaderEngine::ExportResult> result;
    engine.exportAudio(d, VoiceOption::kokoro("af_heart", "af_heart"), path, std::nullopt, [&](const auto& r) { result = r; });
    EXPECT_TRUE(engine.isExporting());
    EXPECT_DOUBLE_EQ(engine.exportProgress(), 0.1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(result->has_value()) << result->error().errorDescription().toStdString();
    EXPECT_EQ(**result, path);
    EXPECT_EQ(engine.exportProgress(), 1.0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    ASSERT_GT(wav.size(), 44 + 22050); // at least half a second of speech
    EXPECT_EQ(u32(wav, 40), quint32(wav.size() - 44));
    EXPECT_EQ(u32(wav, 24), 22050u);
    const auto audio = AudioFile::readMono(path);
    ASSERT_TRUE(audio.has_value());
    float peak = 0;
    for (float s : audio->samples)
        peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.05f);
}

// A text long enough that its file is written out in several parts while it is made: a header
// whose sizes are the file's, and as much speech as `espeak-ng -w` makes of the same text, voice
// and rate (within a hundredth: espeak-ng's output moves with what it made before in the same
// process, here a few hundred samples); nothing is left beside it. The parts themselves are the file stream's test.
TEST(AudioExport, ALongTextIsWrittenWholeInParts)
{
    QStringList words;
    while (words.size() < 70)
        words << QStringLiteral("every section of the document goes into one file for listening later").split(' ');
    const QString text = words.join(' ') + QLatin1Char('.');
    QTemporaryDir dir;
    const QString path = dir.filePath("book.wav");
    DocumentReaderEngine engine(nullptr, DocumentReadingSettings());
    ParsedDocument d;
    d.sections = {section(text)};
    std::optional<DocumentReaderEngine::ExportResult> result;
    engine.exportAudio(d, std::nullopt, path, std::nullopt, [&](const auto& r) { result = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(result->has_value()) << result->error().errorDescription().toStdString();
    QFile ours(path);
    ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
    const QByteArray wav = ours.readAll();
    ASSERT_GT(wav.size(), 3 * 256 * 1024) << "too short to be written in parts";
    EXPECT_EQ(u32(wav, 4), quint32(wav.size() - 8));
    EXPECT_EQ(u32(wav, 40), quint32(wav.size() - 44));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"book.wav"}));

    QProcess espeak;
    espeak.start("espeak-ng", {"-v", "en-us", "-s", QString::number(EspeakSynthesizer::defaultWordsPerMinute), "-w", dir.filePath("ref.wav"), text});
    ASSERT_TRUE(espeak.waitForFinished(60000) && espeak.exitCode() == 0);
    QFile theirs(dir.filePath("ref.wav"));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    // The speech, without the silence after it (espeak-ng's program adds a pause at the end).
    auto spoken = [](const QByteArray& file) {
        qsizetype end = file.size() / 2 * 2;
        while (end > 44 && s16(file, int(end - 2)) == 0)
            end -= 2;
        return double(end - 44) / 2;
    };
    const double reference = spoken(theirs.readAll());
    EXPECT_LE(std::abs(spoken(wav) - reference), 0.01 * reference) << spoken(wav) << " samples against " << reference;
    const auto audio = AudioFile::readMono(path);
    ASSERT_TRUE(audio.has_value());
    EXPECT_GT(*std::ranges::max_element(audio->samples), 0.05f);
}

TEST(AudioExport, AKokoroVoiceIsRenderedByKokoro)
{
    KokoroTestModel::write(AppPaths::dataSubfolder(QStringLiteral("Models/kokoro-mlx")));
    QTemporaryDir dir;
    const QString path = dir.filePath("kokoro.wav");
    DocumentReaderEngine engine(nullptr, DocumentReadingSettings());
    ParsedDocument d;
    d.sections = {section("Hello there.", "Intro"), section("World.")};
    std::optional<DocumentReaderEngine::ExportResult> result;
    engine.exportAudio(d, VoiceOption::kokoro("bm_lewis", "Lewis"), path, std::nullopt, [&](const auto& r) { result = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(120)));
    ASSERT_TRUE(result->has_value()) << result->error().errorDescription().toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    EXPECT_EQ(u16(wav, 20), 1u);      // PCM
    EXPECT_EQ(u16(wav, 34), 16u);     // 16 bits, as every export
    EXPECT_EQ(u32(wav, 24), 24000u);  // Kokoro's rate, not the system voice's 22050
    EXPECT_EQ(u32(wav, 40), quint32(wav.size() - 44));
    // The test model's voice: 50 samples a phoneme token, every one between 0.05 and 0.1, which
    // no system voice renders.
    const auto audio = AudioFile::readMono(path);
    ASSERT_TRUE(audio.has_value());
    EXPECT_GT(audio->samples.size(), 20u * 50u);
    EXPECT_TRUE(std::ranges::all_of(audio->samples, [](float s) { return s > 0.045f && s < 0.105f; }));
    // The engine's own float rendering in the temporary folder is gone.
    EXPECT_TRUE(QDir(AppPaths::cacheFolder() + "/tmp").entryList({"kokoro_*.wav"}).isEmpty());
    const auto voiceMissing = [&] {
        std::optional<DocumentReaderEngine::ExportResult> r;
        engine.exportAudio(d, VoiceOption::kokoro("zz_nobody", "Nobody"), dir.filePath("none.wav"), std::nullopt, [&](const auto& x) { r = x; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return r.has_value(); }, std::chrono::seconds(60)));
        return r;
    }();
    ASSERT_TRUE(voiceMissing && !voiceMissing->has_value());
    EXPECT_TRUE(voiceMissing->error().errorDescription().contains("zz_nobody")) << voiceMissing->error().errorDescription().toStdString();
}

TEST(AudioExport, AClonedVoiceFailsWithItsEnginesError)
{
    QTemporaryDir dir;
    DocumentReaderEngine engine(nullptr, DocumentReadingSettings());
    ParsedDocument d;
    d.sections = {section("Words")};
    ClonedVoice voice;
    voice.id = QUuid::createUuid();
    voice.name = QStringLiteral("Mine");
    std::optional<DocumentReaderEngine::ExportResult> result;
    engine.exportAudio(d, VoiceOption::cloned(voice), dir.filePath("c.wav"), std::nullopt, [&](const auto& r) { result = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(10)));
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().kind(), DocumentExportError::Kind::audioGenerationFailed);
    EXPECT_EQ(engine.exportError(), result->error().errorDescription());
    EXPECT_DOUBLE_EQ(engine.exportProgress(), 0.1);
    EXPECT_FALSE(QFile::exists(dir.filePath("c.wav")));
}

TEST(AudioExport, NoAudioIsAFailureNotASilentFile)
{
    // espeak-ng makes no samples for a text of white space only.
    QTemporaryDir dir;
    DocumentReaderEngine engine(nullptr, DocumentReadingSettings());
    ParsedDocument d;
    d.sections = {section(QStringLiteral("   "))};
    std::optional<DocumentReaderEngine::ExportResult> result;
    engine.exportAudio(d, std::nullopt, dir.filePath("silent.wav"), std::nullopt, [&](const auto& r) { result = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(30)));
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().kind(), DocumentExportError::Kind::audioGenerationFailed);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "neither the file nor a part of it";
}

// The system voice is named to espeak-ng as chosen: an installed voice speaks, and no voice or one
// that is not installed gives the US English voice (what the voice list offers as "en-US").
// espeak-ng's output for the same voice can move by a sample or two from one call to the next in
// a process, so the same voice is told by a length within a hundredth of the American one's.
TEST(AudioExport, TheSystemVoiceByItsNameOrUSEnglish)
{
    const QList<SystemVoice> voices = EspeakSynthesizer::listVoices();
    const auto us = std::ranges::find_if(voices, [](const SystemVoice& v) { return v.language.compare("en-US", Qt::CaseInsensitive) == 0; });
    const auto other = std::ranges::find_if(voices, [](const SystemVoice& v) { return !v.language.startsWith("en", Qt::CaseInsensitive); });
    ASSERT_NE(us, voices.end());
    ASSERT_NE(other, voices.end());
    QTemporaryDir dir;
    DocumentReaderEngine engine(nullptr, DocumentReadingSettings());
    ParsedDocument d;
    d.sections = {section("Hello there.")};
    auto exported = [&](const std::optional<VoiceOption>& voice, const QString& name) -> std::vector<float> {
        std::optional<DocumentReaderEngine::ExportResult> result;
        engine.exportAudio(d, voice, dir.filePath(name), std::nullopt, [&](const auto& r) { result = r; });
        if (!TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(60)) || !result->has_value())
            return {};
        const auto audio = AudioFile::readMono(dir.filePath(name));
        return audio ? audio->samples : std::vector<float>{};
    };
    const std::vector<float> american = exported(VoiceOption::system(us->identifier, us->name), "us.wav");
    ASSERT_FALSE(american.empty());
    struct Case {
        const char* what;
        std::optional<VoiceOption> voice;
        bool sameAsAmerican;
    };
    const Case cases[] = {
        {"no voice", std::nullopt, true},
        {"a voice that is not installed", VoiceOption::system("No Such Voice", "No Such Voice"), true},
        {"another installed voice", VoiceOption::system(other->identifier, other->name), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::vector<float> samples = exported(c.voice, QStringLiteral("case%1.wav").arg(n++));
        ASSERT_FALSE(samples.empty()) << c.what;
        const bool closeInLength = std::abs(double(samples.size()) - double(american.size())) <= 0.01 * double(american.size());
        EXPECT_EQ(closeInLength, c.sameAsAmerican) << c.what << ": " << samples.size() << " samples against " << american.size();
    }
}
