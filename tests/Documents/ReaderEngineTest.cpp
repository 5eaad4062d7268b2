// The reading engine on a fake clock, speaking through the read-aloud engine with a recording
// synthesizer: which sections are read, with which voice, the pauses, progress, time remaining,
// stopping and skipping.

#include "Base/DebugConsole.h"
#include "Documents/Reading/DocumentReaderEngine.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "Speech/ReadAloudEngine.h"
#include "Speech/SpeechTestDoubles.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

DocumentSection readerSection(SectionType type, const QString& content, std::optional<QString> title = std::nullopt)
{
    DocumentSection s;
    s.type = type;
    s.content = content;
    s.title = std::move(title);
    s.level = type == SectionType::chapter ? 1 : type == SectionType::heading ? 2 : 0;
    return s;
}

ParsedDocument documentOf(QList<DocumentSection> sections)
{
    ParsedDocument d;
    d.title = QStringLiteral("Doc");
    d.sections = std::move(sections);
    return d;
}

QString readerWords(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(QStringLiteral("w"));
    return list.join(' ');
}

class ReaderEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        SharedRegistry::install<Clock>(std::move(fake));
        ReadAloudEngine::Dependencies deps;
        deps.synthesizer = &synth;
        deps.kokoro = &kokoro;
        deps.isKokoroModelDownloaded = [] { return false; };
        deps.isMeetingRecordingActive = [] { return false; };
        readAloud = std::make_unique<ReadAloudEngine>(std::move(deps));
    }
    void TearDown() override
    {
        engine.reset();
        readAloud.reset();
    }
    DocumentReaderEngine& make(DocumentReadingSettings settings = {})
    {
        engine = std::make_unique<DocumentReaderEngine>(readAloud.get(), settings, clock);
        return *engine;
    }
    /// The synthesizer ends the utterance being spoken.
    void finishUtterance() { synth.finish(synth.lastId()); }
    QStringList logLines()
    {
        clock->advance(1s); // publishes the log
        QCoreApplication::sendPostedEvents();
        QStringList lines;
        for (const auto& e : DebugConsole::shared().logs())
            if (e.category == QLatin1String("DocumentReader"))
                lines.append(e.message);
        return lines;
    }
    QStringList spokenTexts() const
    {
        QStringList out;
        for (const auto& s : synth.spoken)
            out.append(s.utterance.text);
        return out;
    }

    FakeClock* clock = nullptr;
    RecordingSynthesizer synth;
    HeldKokoro kokoro;
    std::unique_ptr<ReadAloudEngine> readAloud;
    std::unique_ptr<DocumentReaderEngine> engine;
};

} // namespace

TEST_F(ReaderEngine, SkipRulesDecideWhatIsRead)
{
    DocumentSection indexed = readerSection(SectionType::paragraph, "Indexed words");
    DocumentTag tag;
    tag.type = TagType::index;
    indexed.tags.append(tag);
    DocumentSection skipped = readerSection(SectionType::paragraph, "Marked");
    skipped.shouldSkipTTS = true;
    auto& e = make();
    e.read(documentOf({readerSection(SectionType::paragraph, "First"), readerSection(SectionType::code, "let x"), indexed, skipped,
                       readerSection(SectionType::footnote, "Note"), readerSection(SectionType::paragraph, "Last")}),
           0, std::nullopt);
    ASSERT_EQ(e.sectionsToRead().size(), 3);
    EXPECT_TRUE(e.isReading());
    EXPECT_EQ(e.currentSectionIndex(), 0);
    finishUtterance();
    clock->advance(100ms);
    clock->advance(500ms);
    EXPECT_EQ(e.currentSectionIndex(), 1);
    EXPECT_EQ(spokenTexts(), QStringList({"First", "Note"}));
    EXPECT_TRUE(logLines().contains("Starting reading with 3 sections"));

    auto& late = make();
    late.read(documentOf({readerSection(SectionType::paragraph, "Only")}), 1, std::nullopt);
    EXPECT_FALSE(late.isReading());
    EXPECT_EQ(late.readingStatus(), DocumentReaderEngine::ReadingStatus::idle);
    EXPECT_TRUE(logLines().contains("No sections to read after filtering"));
}

TEST_F(ReaderEngine, ProgressTimeRemainingAndStatus)
{
    auto& e = make();
    e.read(documentOf({readerSection(SectionType::paragraph, "a"), readerSection(SectionType::paragraph, "b"), readerSection(SectionType::paragraph, readerWords(149)),
                       readerSection(SectionType::paragraph, readerWords(150))}),
           0, std::nullopt);
    finishUtterance();
    clock->advance(100ms);
    clock->advance(500ms);
    ASSERT_EQ(e.currentSectionIndex(), 1);
    readAloud->setProgress(0.5);
    clock->advance(100ms);
    EXPECT_DOUBLE_EQ(e.progress(), 0.375);
    EXPECT_EQ(e.progressPercentage(), 37);
    EXPECT_EQ(e.readingStatus(), DocumentReaderEngine::ReadingStatus::reading);
    EXPECT_EQ(e.formattedTimeRemaining(), QStringLiteral("1m 59s"));
    e.pause();
    EXPECT_EQ(e.readingStatus(), DocumentReaderEngine::ReadingStatus::paused);
    e.resume();

    struct Row {
        int words;
        const char* text;
    };
    // The section being read ("now", one word: 0.4 s) has not started yet and counts whole.
    for (const Row& row : {Row{0, "0s"}, Row{148, "59s"}, Row{150, "1m 0s"}, Row{300, "2m 0s"}}) {
        auto& probe = make();
        probe.read(documentOf({readerSection(SectionType::paragraph, "now"), readerSection(SectionType::paragraph, readerWords(row.words))}), 0, std::nullopt);
        EXPECT_EQ(probe.formattedTimeRemaining(), QString::fromUtf8(row.text)) << row.words;
        probe.stop();
        clock->advance(0ms);
    }
}

TEST_F(ReaderEngine, TimeRemainingCountsTheRestOfTheSectionBeingRead)
{
    // One section of 300 words (two minutes), a quarter read: a minute and a half to go.
    auto& e = make();
    e.read(documentOf({readerSection(SectionType::paragraph, readerWords(300))}), 0, std::nullopt);
    readAloud->setProgress(0.25);
    clock->advance(100ms);
    ASSERT_EQ(e.progressPercentage(), 25);
    EXPECT_EQ(e.formattedTimeRemaining(), QStringLiteral("1m 30s"));
    readAloud->setProgress(1.0);
    clock->advance(100ms);
    EXPECT_EQ(e.formattedTimeRemaining(), QStringLiteral("0s"));
}

TEST_F(ReaderEngine, VoicesByKindAndPausesByType)
{
    DocumentReadingSettings settings;
    settings.headingVoice = QStringLiteral("system:German");
    settings.quoteVoice = QStringLiteral("system:English_(Great_Britain)");
    DocumentSection override = readerSection(SectionType::paragraph, "Override");
    override.voiceOverride = QStringLiteral("cloned:not-a-uuid");
    auto& e = make(settings);
    e.read(documentOf({readerSection(SectionType::title, "Title"), readerSection(SectionType::heading, "Heading", "Heading"),
                       readerSection(SectionType::quote, "Quote"), override, readerSection(SectionType::paragraph, "Plain")}),
           0, VoiceOption::system("English_(Great_Britain)", "GB"));
    auto advanceAfter = [&](std::chrono::milliseconds pause) {
        finishUtterance();
        clock->advance(100ms);
        const qsizetype before = synth.spoken.size();
        clock->advance(pause - 1ms);
        EXPECT_EQ(synth.spoken.size(), before) << "started before the pause ended";
        clock->advance(1ms);
        EXPECT_EQ(synth.spoken.size(), before + 1);
    };
    advanceAfter(500ms);  // a title takes the pause between sections
    advanceAfter(1000ms); // a heading the pause after headings
    advanceAfter(500ms);
    advanceAfter(500ms);
    QList<std::optional<QString>> voices;
    for (const auto& s : synth.spoken)
        voices.append(s.utterance.voiceIdentifier);
    EXPECT_EQ(voices, (QList<std::optional<QString>>{"German", "German", "English_(Great_Britain)", "English_(America)", "English_(Great_Britain)"}));

    const auto kokoroVoice = e.resolveVoice("kokoro:af_heart");
    ASSERT_TRUE(kokoroVoice.has_value());
    EXPECT_EQ(kokoroVoice->voiceId(), QStringLiteral("af_heart"));
    EXPECT_EQ(kokoroVoice->name(), QStringLiteral("af_heart"));
    EXPECT_EQ(e.resolveVoice("Kokoro:af_heart"), std::nullopt);
    EXPECT_EQ(e.resolveVoice("supertonic3:x"), std::nullopt);
    EXPECT_EQ(e.resolveVoice("designed:" + QUuid::createUuid().toString(QUuid::WithoutBraces)), std::nullopt);
}

TEST_F(ReaderEngine, ARunReadToItsEndIsFinished)
{
    auto& e = make();
    e.read(documentOf({readerSection(SectionType::paragraph, "One")}), 0, std::nullopt);
    finishUtterance();
    clock->advance(100ms);
    clock->advance(500ms);
    EXPECT_FALSE(e.isReading());
    EXPECT_EQ(e.progress(), 1.0);
    EXPECT_EQ(e.readingStatus(), DocumentReaderEngine::ReadingStatus::finished);
    EXPECT_EQ(e.currentSection(), std::nullopt);
    EXPECT_TRUE(logLines().contains("Reading completed"));
}

TEST_F(ReaderEngine, AStopLeavesTheEngineIdleAndTheOldRunQuiet)
{
    auto& e = make();
    e.read(documentOf({readerSection(SectionType::paragraph, "One"), readerSection(SectionType::paragraph, "Two")}), 0, std::nullopt);
    e.stop();
    EXPECT_TRUE(e.isStopping());
    EXPECT_FALSE(e.isReading());
    clock->advance(0ms);
    EXPECT_FALSE(e.isStopping());
    clock->advance(2s);
    EXPECT_EQ(e.progress(), 0.0) << "a stop does not look finished";
    EXPECT_EQ(e.readingStatus(), DocumentReaderEngine::ReadingStatus::idle);
    const QStringList lines = logLines();
    const qsizetype stopped = lines.indexOf("Reading stopped or cancelled after section 0");
    ASSERT_GE(stopped, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.indexOf("Reading completed", stopped), stopped + 1);
    EXPECT_TRUE(lines.contains("Stop completed, ready to restart"));

    auto& idle = make();
    idle.stop();
    EXPECT_TRUE(idle.isStopping());
    clock->advance(0ms);
    EXPECT_TRUE(logLines().contains("stop() called"));
}

TEST_F(ReaderEngine, NextKeepsTheVoiceAndTheNewRunsState)
{
    auto& e = make();
    const ParsedDocument d = documentOf({readerSection(SectionType::paragraph, "One"), readerSection(SectionType::paragraph, "Two"), readerSection(SectionType::paragraph, "Three")});
    e.read(d, 0, VoiceOption::system("German", "German"));
    e.skipToSection(1);
    EXPECT_TRUE(logLines().contains("Waiting for stop to complete before starting"));
    clock->advance(100ms);
    ASSERT_TRUE(e.isReading());
    EXPECT_EQ(e.currentSection()->content, QStringLiteral("Two"));
    EXPECT_EQ(synth.spoken.last().utterance.voiceIdentifier, QStringLiteral("German"));
    clock->advance(3s); // the stopped run winds down meanwhile
    EXPECT_TRUE(e.isReading());
    EXPECT_EQ(e.currentSection()->content, QStringLiteral("Two"));
    EXPECT_LT(e.progress(), 1.0);
    EXPECT_EQ(e.currentDocumentPosition(), 1);

    e.skipToSection(int(e.sectionsToRead().size()));
    clock->advance(1s);
    EXPECT_FALSE(e.isReading());
}
