// Read-aloud routing and state: the system voice's utterance and callbacks, the model voices
// with their fallbacks, and the session rule (a stopped or replaced request neither plays nor
// changes the state when its engine answers late).

#include "Base/DebugConsole.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "Speech/Qwen3TTSEngine.h"
#include "Speech/ReadAloudEngine.h"
#include "Speech/Supertonic3TTSEngine.h"
#include "Speech/VoiceCloneTTSEngine.h"
#include "SpeechTestDoubles.h"
#include "FakeClock.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class ReadAloudRouting : public ::testing::Test {
public:
    RecordingSynthesizer synth;
    HeldKokoro kokoro;
    bool kokoroDownloaded = true;
    bool meeting = false;
    QStringList chunkInfos;
    std::unique_ptr<ReadAloudEngine> engine;

    FakeClock* clock = nullptr;

    void SetUp() override
    {
        // The console publishes its lines on a timer: a fake clock lets the test read them.
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        SharedRegistry::install<Clock>(std::move(fake));
        makeEngine();
    }

    void makeEngine()
    {
        engine.reset();
        synth.spoken.clear();
        kokoro = HeldKokoro{};
        kokoroDownloaded = true;
        chunkInfos.clear();
        ReadAloudEngine::Dependencies deps;
        deps.synthesizer = &synth;
        deps.kokoro = &kokoro;
        deps.isKokoroModelDownloaded = [this] { return kokoroDownloaded; };
        deps.isMeetingRecordingActive = [this] { return meeting; };
        engine = std::make_unique<ReadAloudEngine>(std::move(deps));
        QObject::connect(engine.get(), &ReadAloudEngine::chunkInfoChanged, [this](const QString& info) { chunkInfos << info; });
        settle();
        DebugConsole::shared().clear();
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::sendPostedEvents();
    }
    QStringList logLines()
    {
        settle();
        clock->advance(std::chrono::milliseconds(300));
        settle();
        QStringList lines;
        for (const auto& entry : DebugConsole::shared().logs())
            lines << entry.message;
        return lines;
    }
    bool logged(const QString& line) { return logLines().contains(line); }
    static ClonedVoice clone(bool withReference)
    {
        ClonedVoice v;
        v.id = QUuid::createUuid();
        v.name = QStringLiteral("Grandpa");
        if (withReference)
            v.referenceAudioPath = QStringLiteral("/nowhere/ref.wav");
        return v;
    }
};

TEST_F(ReadAloudRouting, SystemVoiceSpeaksTheCleanedTextAndFollowsItsCallbacks)
{
    engine->speak("## Title\n\nSome **bold** words", std::nullopt, false);
    ASSERT_EQ(synth.spoken.size(), 1);
    const auto& spoken = synth.spoken.last();
    EXPECT_EQ(spoken.utterance.text, "Title. Some bold words");
    EXPECT_EQ(spoken.utterance.voiceIdentifier, QString("English_(America)"));
    EXPECT_DOUBLE_EQ(spoken.utterance.rate, 1.0);
    EXPECT_TRUE(engine->isReading());
    EXPECT_TRUE(logged("Using default system voice"));
    EXPECT_TRUE(logged("Using en-US default voice"));
    EXPECT_TRUE(logged("Starting speech at rate 1.0x (cleaned 29 -> 22 chars)"));

    synth.start(spoken.id);
    synth.range(spoken.id, 12, 4, 22);
    EXPECT_EQ(engine->currentWord(), "bold");
    EXPECT_DOUBLE_EQ(engine->progress(), 12.0 / 22.0);
    synth.finish(spoken.id);
    EXPECT_FALSE(engine->isReading());
    EXPECT_DOUBLE_EQ(engine->progress(), 1.0);
}

TEST_F(ReadAloudRouting, SystemVoiceIdentifiers)
{
    engine->speak("Hello", VoiceOption::system("English_(Great_Britain)", "English_(Great_Britain)"), false);
    EXPECT_EQ(synth.spoken.last().utterance.voiceIdentifier, QString("English_(Great_Britain)"));
    EXPECT_TRUE(logged("Using system voice: English_(Great_Britain)"));
    EXPECT_TRUE(logged("Voice set to: English_(Great_Britain)"));

    engine->speak("Hello", VoiceOption::system("no-such-voice", "Nobody"), false);
    EXPECT_EQ(synth.spoken.last().utterance.voiceIdentifier, QString("English_(America)"));
    EXPECT_TRUE(logged("Using system voice: no-such-voice"));
    EXPECT_TRUE(logged("Using en-US default voice"));
}

TEST_F(ReadAloudRouting, EmptyTextIsAnErrorAndTheReadingGoesOn)
{
    engine->speak("Some text", VoiceOption::kokoro("af_heart", "Heart (US)"), true);
    ASSERT_EQ(kokoro.requests.size(), 1);
    const int stopsBefore = kokoro.stops;
    engine->speak("", std::nullopt, false);
    ASSERT_TRUE(engine->error().has_value());
    EXPECT_EQ(engine->error()->kind(), ReadAloudEngine::ReadAloudError::Kind::noTextProvided);
    EXPECT_EQ(engine->error()->description(), "No text provided for reading");
    EXPECT_TRUE(engine->isReading());
    EXPECT_EQ(kokoro.stops, stopsBefore);
    EXPECT_TRUE(logged("speak() called with 0 characters (streaming: false)"));
    EXPECT_TRUE(logged("No text provided"));

    // White space is text: the previous reading stops and an empty utterance is queued.
    engine->speak("   ", std::nullopt, false);
    EXPECT_EQ(kokoro.stops, stopsBefore + 1);
    EXPECT_EQ(synth.spoken.last().utterance.text, "");
    EXPECT_TRUE(logged("Starting speech at rate 1.0x (cleaned 3 -> 0 chars)"));
}

TEST_F(ReadAloudRouting, StreamedKokoroReportsChunksAndEnds)
{
    engine->speak("Five chunks of text", VoiceOption::kokoro("af_heart", "Heart (US)"), true);
    ASSERT_EQ(kokoro.requests.size(), 1);
    EXPECT_TRUE(engine->isGenerating());
    auto& request = kokoro.requests.last();
    EXPECT_EQ(request.voiceId, "af_heart");
    EXPECT_TRUE(request.streaming);
    for (int done = 1; done <= 5; ++done) {
        request.progress(done, 5);
        EXPECT_FALSE(engine->isGenerating()) << done;
        EXPECT_DOUBLE_EQ(engine->progress(), done / 5.0);
    }
    EXPECT_EQ(chunkInfos, QStringList({"1/5", "2/5", "3/5", "4/5", "5/5"}));
    request.done(std::nullopt);
    EXPECT_EQ(chunkInfos.last(), "");
    EXPECT_FALSE(engine->isReading());
    EXPECT_DOUBLE_EQ(engine->progress(), 1.0);
    EXPECT_TRUE(logged("Kokoro TTS playback complete"));
    EXPECT_TRUE(synth.spoken.isEmpty());
}

TEST_F(ReadAloudRouting, UnstreamedKokoroStaysGeneratingAndOneChunkWritesNoChunkInfo)
{
    engine->speak("Short", VoiceOption::kokoro("bf_emma", "Emma (UK)"), false);
    auto& request = kokoro.requests.last();
    request.progress(1, 1);
    EXPECT_TRUE(engine->isGenerating());
    EXPECT_TRUE(chunkInfos.isEmpty());
    request.done(std::nullopt);
    EXPECT_FALSE(engine->isGenerating());
}

TEST_F(ReadAloudRouting, VoicesThatCannotSpeakFallBackToTheSystemVoiceAndSayWhy)
{
    struct Case {
        const char* name;
        std::function<void(ReadAloudRouting&)> arrange;
        VoiceOption voice;
        QString failureLine;
        QString why; ///< what the user is told
        bool generatedBeforeFallback;
    };
    DesignedVoice designed{QUuid::createUuid(), "Narrator", "a calm low voice", QDateTime::currentDateTimeUtc()};
    const QList<Case> cases = {
        {"kokoro not downloaded", [](ReadAloudRouting& t) { t.kokoroDownloaded = false; }, VoiceOption::kokoro("af_sky", "Sky (US)"),
         "Kokoro model not downloaded. Falling back to system voice.", ReadAloudEngine::kokoroMissingText(), false},
        {"kokoro fails to load", [](ReadAloudRouting& t) { t.kokoro.loaded = false; }, VoiceOption::kokoro("af_sky", "Sky (US)"),
         "Kokoro TTS failed: weights damaged", "The Kokoro voice couldn't speak (weights damaged).", true},
        // No runtime here for these: nothing is loaded, the system voice reads at once.
        {"qwen3 has no runtime", [](ReadAloudRouting&) {}, VoiceOption::qwen3("ryan", "Ryan (English)"),
         "Qwen3 AI voices cannot speak on this system - reading with the system voice", "Qwen3 voices are not available on Linux.", false},
        {"supertonic3 is not available", [](ReadAloudRouting&) {}, VoiceOption::supertonic3("F1", "F1"),
         "Supertonic3 AI voices cannot speak on this system - reading with the system voice", "Supertonic3 voices are not available on Linux.",
         false},
        {"a designed voice", [](ReadAloudRouting&) {}, VoiceOption::designed(designed),
         "Designed voices cannot speak on this system - reading with the system voice",
         "Speaking with designed voices is not available on Linux.", false},
        {"a cloned voice", [](ReadAloudRouting&) {}, VoiceOption::cloned(clone(true)),
         "Cloned voices cannot speak on this system - reading with the system voice", "Speaking with cloned voices is not available on Linux.",
         false},
        {"a cloned voice without its recording", [](ReadAloudRouting&) {}, VoiceOption::cloned(clone(false)),
         "Cloned voices cannot speak on this system - reading with the system voice", "Speaking with cloned voices is not available on Linux.",
         false},
    };
    for (const Case& c : cases) {
        makeEngine();
        c.arrange(*this);
        bool everGenerating = false;
        QObject::connect(engine.get(), &ReadAloudEngine::isGeneratingChanged, [&] { everGenerating |= engine->isGenerating(); });
        QStringList told;
        QObject::connect(engine.get(), &ReadAloudEngine::systemVoiceStoodIn, [&](VoiceOption::Kind kind, const QString& why) {
            EXPECT_EQ(kind, c.voice.kind()) << c.name;
            told << why;
        });
        engine->speak("Read this please", c.voice, true);
        if (!kokoro.loads.isEmpty())
            kokoro.loads.last()(QStringLiteral("weights damaged"));
        settle();
        ASSERT_EQ(synth.spoken.size(), 1) << c.name;
        EXPECT_EQ(synth.spoken.last().utterance.text, "Read this please") << c.name;
        EXPECT_EQ(synth.spoken.last().utterance.voiceIdentifier, QString("English_(America)")) << c.name;
        EXPECT_TRUE(logged(c.failureLine)) << c.name << "\n" << logLines().join("\n").toStdString();
        EXPECT_EQ(told, QStringList{c.why}) << c.name;
        EXPECT_EQ(everGenerating, c.generatedBeforeFallback) << c.name;
        EXPECT_FALSE(engine->isGenerating()) << c.name;
        EXPECT_FALSE(engine->error().has_value()) << c.name << ": the reading goes on, it is no failure";
        EXPECT_TRUE(engine->isReading()) << c.name; // until the fallback utterance ends
        synth.spoken.clear();
    }
}

TEST_F(ReadAloudRouting, AStoppedOrReplacedRequestNeitherPlaysNorChangesState)
{
    // A failing Kokoro request that answers after Stop: no fallback utterance, no state change.
    engine->speak("Old text", VoiceOption::kokoro("af_heart", "Heart (US)"), true);
    auto oldRequest = kokoro.requests.last();
    const int stopsBefore = kokoro.stops;
    engine->stop();
    EXPECT_EQ(kokoro.stops, stopsBefore + 1);
    EXPECT_FALSE(engine->isReading());
    oldRequest.progress(1, 3);
    oldRequest.done(QStringLiteral("engine crashed"));
    settle();
    EXPECT_TRUE(synth.spoken.isEmpty());
    EXPECT_DOUBLE_EQ(engine->progress(), 0.0);
    EXPECT_TRUE(chunkInfos.isEmpty());

    // A newer request is under way when the older one's engine answers.
    engine->speak("First", VoiceOption::kokoro("af_heart", "Heart (US)"), true);
    auto first = kokoro.requests.last();
    engine->speak("Second", std::nullopt, false);
    const auto secondId = synth.lastId();
    synth.start(secondId);
    first.done(std::nullopt); // the old success must not end the new reading
    first.done(QStringLiteral("late failure")); // nor its failure start a fallback
    EXPECT_TRUE(engine->isReading());
    EXPECT_EQ(synth.spoken.size(), 1);
    EXPECT_EQ(synth.spoken.last().utterance.text, "Second");

    // Callbacks of an older utterance are ignored too.
    engine->speak("Third", std::nullopt, false);
    synth.finish(secondId);
    EXPECT_TRUE(engine->isReading());
    synth.finish(synth.lastId());
    EXPECT_FALSE(engine->isReading());
}

TEST_F(ReadAloudRouting, PauseResumeAndStopReachEveryPlayer)
{
    engine->speak("Text", std::nullopt, false);
    engine->pause();
    EXPECT_TRUE(engine->isPaused());
    EXPECT_EQ(synth.pauses, 1);
    EXPECT_EQ(kokoro.pauses, 1);
    engine->resume();
    EXPECT_FALSE(engine->isPaused());
    EXPECT_EQ(synth.resumes, 1);
    EXPECT_EQ(kokoro.resumes, 1);
    engine->pause();
    engine->stop();
    EXPECT_FALSE(engine->isPaused());
    EXPECT_FALSE(engine->isReading());
    EXPECT_DOUBLE_EQ(engine->progress(), 0.0);
    EXPECT_TRUE(engine->currentWord().isEmpty());
    EXPECT_TRUE(logged("Stopping all playback"));
}

TEST_F(ReadAloudRouting, DuringAMeetingRecordingOnlyTheSystemVoiceSpeaks)
{
    meeting = true;
    engine->speak("Meeting notes", VoiceOption::kokoro("af_heart", "Heart (US)"), true);
    EXPECT_TRUE(kokoro.requests.isEmpty());
    ASSERT_EQ(synth.spoken.size(), 1);
    EXPECT_EQ(synth.spoken.last().utterance.voiceIdentifier, QString("English_(America)"));
    EXPECT_TRUE(logged("Meeting recording in progress — TTS playback may conflict with audio engine. Queueing for system voice only."));
}

}
