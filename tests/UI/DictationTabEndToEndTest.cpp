// A dictation started and stopped from the Dictation tab: "Start Dictation", flite's kal16 voice
// into the null sink that is the default microphone, "Stop". No speech model is installed and
// the model hub is a closed loopback port, so the recognition falls back to the system
// recognizer (pocketsphinx); the tab shows the exact words spoken.
// Runs in its own ctest entry (UIDictationEndToEnd: a desktop session of its own, xcb).

#include "State/AppState.h"
#include "Dictation/DictationEngine.h"
#include "Platform/SettingsStore.h"
#include "UI/MainWindow/DictationView.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/MainWindow/TranscriptBox.h"

#include "Dictation/SpeechTestModels.h"
#include "Dictation/SpokenPhrases.h"
#include "App/MainWindowContent.h"
#include "Base/DebugConsole.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Meetings/DiarizationEngine.h"
#include "Models/ModelManager.h"
#include "Platform/SharedRegistry.h"
#include "UI/Kit/DiarizedTranscriptView.h"
#include "DiarizationTestModels.h"
#include "UITestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <mutex>

using namespace std::chrono_literals;

namespace {
/// The pitch models of the tests, keeping the first window they are given: the start of the
/// recording, where the test finds how late the played speech came into it.
class ListeningPitchModels : public DiarizationTestModels::PitchModels {
public:
    struct Heard {
        std::mutex mutex;
        std::vector<float> firstWindow;
    };
    explicit ListeningPitchModels(std::shared_ptr<Heard> heard) : m_heard(std::move(heard)) {}
    std::expected<SegmentationFrames, QString> segment(const std::vector<float>& window) override
    {
        {
            std::lock_guard lock(m_heard->mutex);
            if (m_heard->firstWindow.empty())
                m_heard->firstWindow = window;
        }
        return PitchModels::segment(window);
    }

private:
    std::shared_ptr<Heard> m_heard;
};

/// The first sample louder than `level`, in seconds at 16 kHz; none for a silent signal.
std::optional<double> firstSound(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX, float level = 0.02f)
{
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        if (std::abs(samples[i]) > level)
            return double(i) / 16000.0;
    return std::nullopt;
}

std::optional<double> lastSound(const std::vector<float>& samples, size_t from, size_t to, float level = 0.02f)
{
    for (size_t i = std::min(to, samples.size()); i > from; --i)
        if (std::abs(samples[i - 1]) > level)
            return double(i) / 16000.0;
    return std::nullopt;
}

class UIDictationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_UI_DICTATION_E2E"))
            GTEST_SKIP() << "runs in the UIDictationEndToEnd ctest entry (a desktop session of its own)";
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        // A port nobody listens on: every download fails at once.
                SettingsStore& settings = SettingsStore::shared();
        settings.setString("modelHubBaseURL", TestSupport::closedLoopbackUrl());
        settings.setBool("useAppleSpeechFallback", true);
    }
    /// The main window on the Dictation tab.
    void open()
    {
        // Every log line of the test, as the console keeps only its last ones.
        logWatch = QObject::connect(&DebugConsole::shared(), &DebugConsole::logsChanged, [this] {
            for (const DebugConsole::LogEntry& entry : DebugConsole::shared().logs())
                logged.insert(entry.message);
        });
        state = &AppState::shared();
        state->permissionStatus().setHasMicrophonePermission(true);
        // Copy goes to the real clipboard of the entry's own X server.
        ScreenServices services = fakes.services();
        services.copyText = ScreenServices::system().copyText;
        // Save hands its text to the save panel; the panel's answer is a file in the test's home.
        services.saveText = [this](const QString& text, const QString&, const QString& name) {
            savedText = text;
            return std::optional<QString>(TestSupport::homeFolder() + "/" + name);
        };
        window = std::make_unique<MainWindow>(*state, mainWindowContent(), services);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        tab = qobject_cast<DictationView*>(window->mainView()->currentScreen());
        ASSERT_NE(tab, nullptr);
    }
    /// "Start Dictation", `wav` into the microphone, "Stop", and the dictation's end.
    void dictate(const QString& wav)
    {
        DictationEngine* engine = state->dictationEngine();
        buttonNamed(tab, "Start Dictation")->click();
        ASSERT_TRUE(TestSupport::waitFor([&] { return engine->isListening(); }, 10s)) << "the dictation did not start";
        EXPECT_EQ(tab->title(), QString("Listening..."));
        TestSupport::pump(300ms);
        QProcess play;
        play.start("paplay", {"--latency-msec=1000", "--device=virtmic", wav});
        ASSERT_TRUE(TestSupport::waitFor([&] { return play.state() == QProcess::NotRunning; }, 30s));
        EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
        TestSupport::pump(400ms);
        buttonNamed(tab, "Stop")->click();
        ASSERT_TRUE(TestSupport::waitFor([&] { return state->dictationStatus().dictationState().kind() == DictationState::Kind::idle; }, 180s));
    }

    /// The random Whisper model that says many words, where a download of catalogue model `id`
    /// puts its file, with the options that force it to speak.
    static void installDownloadedWhisper(const QString& id, const QString& fileName)
    {
        const QDir folder(QDir(ModelManager::defaultModelsDirectory()).filePath(id));
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        ASSERT_TRUE(QFile::copy(SpeechTestModels::path("whisper-words"), folder.filePath(fileName)));
        SpeechTestModels::useWhisperTestOptions(WhisperSTTEngine::shared());
    }
    /// Clicks "Identify speakers" on the tab.
    void identifySpeakers()
    {
        QCheckBox* identify = nullptr;
        for (QCheckBox* box : tab->findChildren<QCheckBox*>())
            if (box->text() == "Identify speakers")
                identify = box;
        ASSERT_NE(identify, nullptr);
        identify->click();
        ASSERT_TRUE(state->meetingState().enableDiarization());
    }
    /// Renames the first speaker "Alice" in its chip and checks that the transcript of the
    /// state, Copy (the real clipboard) and Save all carry the new name; `labels` speaker lines.
    void renameFirstSpeakerAndCopy(int labels, const QString& heard)
    {
        DiarizedTranscriptView* view = nullptr;
        ASSERT_TRUE(TestSupport::waitFor([&] { return (view = tab->transcriptBox()->diarizedView()) != nullptr; }, 5s));
        ASSERT_EQ(view->chips().size(), 2);
        SpeakerChip* chip = view->chips()[0];
        QTest::mouseClick(chip, Qt::LeftButton);
        ASSERT_TRUE(chip->isEditing());
        chip->field()->setText("Alice");
        QTest::keyClick(chip->field(), Qt::Key_Return);
        ASSERT_TRUE(TestSupport::waitFor([&] { return state->dictationStatus().currentTranscript().startsWith("[Alice]"); }, 5s))
            << state->dictationStatus().currentTranscript().toStdString();
        ASSERT_TRUE(TestSupport::waitFor([&] {
            view = tab->transcriptBox()->diarizedView();
            return view && view->chips().size() == 2 && view->chips()[0]->accessibleName() == "Rename speaker Alice";
        }, 5s));

        buttonNamed(tab, "Copy")->click();
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_EQ(copied, state->dictationStatus().currentTranscript());
        EXPECT_TRUE(copied.startsWith("[Alice]\n")) << copied.toStdString();
        EXPECT_EQ(labelLines(copied), labels) << copied.toStdString() << "\n" << heard.toStdString();
        // Save gives the same renamed transcript.
        buttonNamed(tab, "Save")->click();
        ASSERT_TRUE(savedText.has_value());
        EXPECT_EQ(*savedText, copied);
    }
    /// The speaker lines of a labelled transcript ("[Name]" alone on its line).
    static int labelLines(const QString& text)
    {
        static const QRegularExpression line(QStringLiteral("^\\[[^\\]\n]+\\]$"), QRegularExpression::MultilineOption);
        int n = 0;
        for (auto it = line.globalMatch(text); it.hasNext(); it.next())
            ++n;
        return n;
    }
    /// The segments of the state's labelled transcript and the turns, for a failure's message.
    QString heardText(const std::vector<double>& borders, double offset = 0) const
    {
        QString heard;
        if (const auto& transcript = state->meetingState().diarizedTranscript())
            for (const DiarizedSegment& segment : transcript->segments)
                heard += QStringLiteral("%1 %2-%3 s: %4\n").arg(segment.speaker.id).arg(segment.startTime, 0, 'f', 2)
                             .arg(segment.endTime, 0, 'f', 2).arg(segment.text);
        heard += QStringLiteral("turn borders (in the recording):");
        for (double border : borders)
            heard += QStringLiteral(" %1 s").arg(border + offset, 0, 'f', 2);
        return heard;
    }
    /// "Identify speakers" with `model` selected: kal16 and slt take turns into the microphone;
    /// the engine the model leads to gives timed segments whatever its (random) words are, and
    /// the labels must follow who speaks at each segment's time.
    void twoSpeakersThrough(const QString& model, const QString& labelledBy);

    void TearDown() override { QObject::disconnect(logWatch); }
    /// Whether a log line begins with `prefix`.
    bool wasLogged(const QString& prefix) const
    {
        return std::any_of(logged.begin(), logged.end(), [&](const QString& message) { return message.startsWith(prefix); });
    }

    ServiceCalls fakes;
    QMetaObject::Connection logWatch;
    QSet<QString> logged;
    AppState* state = nullptr;
    std::unique_ptr<MainWindow> window;
    DictationView* tab = nullptr;
    std::optional<QString> savedText;
};
}

TEST_F(UIDictationEndToEnd, StartAndStopFromTheTabShowTheExactText)
{
    open();
    const QString spoken = SpokenPhrases::apples.spoken;
    dictate(SpeechTestModels::speak(spoken));
    // The tab shows the transcript the dictation left in the state: the words as recognised.
    EXPECT_TRUE(TestSupport::waitFor([&] { return tab->transcriptBox()->transcript() == spoken; }, 15s))
        << tab->transcriptBox()->transcript().toStdString();
    EXPECT_TRUE(buttonNamed(tab, "Start Dictation")->isEnabled());
}

// "Identify speakers" on a real recording: flite's kal16 and slt voices take turns into the
// microphone; the system recognizer's words are labelled by the diarization (the pitch models
// of the tests stand in for the speaker models no package ships). The tab shows two speakers;
// renaming one reaches the transcript that Copy puts on the clipboard.
TEST_F(UIDictationEndToEnd, TwoVoicesGiveTwoSpeakersThatCanBeRenamedAndCopied)
{
    DiarizationEngine::Dependencies env;
    env.models = [] { return std::expected<std::unique_ptr<SpeakerModels>, QString>(std::make_unique<DiarizationTestModels::PitchModels>()); };
    SharedRegistry::install<DiarizationEngine>(std::make_unique<DiarizationEngine>(std::move(env)));
    open();
    identifySpeakers();

    std::vector<double> borders;
    const QString wav = DiarizationTestModels::twoVoiceSpeech({"the weather is nice today", "i will bring the report tomorrow"}, &borders);
    ASSERT_FALSE(wav.isEmpty());
    dictate(wav);

    // The state takes the engine's transcript on its next turn, as the other test waits for it.
    EXPECT_TRUE(TestSupport::waitFor([&] { return state->dictationStatus().currentTranscript().contains("weather"); }, 15s))
        << state->dictationStatus().currentTranscript().toStdString();
    ASSERT_TRUE(state->meetingState().diarizedTranscript()) << state->dictationStatus().currentTranscript().toStdString();
    const QString heard = heardText(borders);
    EXPECT_EQ(state->meetingState().diarizedTranscript()->speakers.size(), 2) << heard.toStdString();
    renameFirstSpeakerAndCopy(2, heard);

    const QDir shots(qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR", QDir::tempPath()));
    window->grab().save(shots.filePath("dictation-speakers.png"));
}

void UIDictationEndToEnd::twoSpeakersThrough(const QString& model, const QString& labelledBy)
{
    // Only the engine under test may give the text: no system recognizer behind it.
    SettingsStore::shared().setBool("useAppleSpeechFallback", false);
    auto heardByModels = std::make_shared<ListeningPitchModels::Heard>();
    DiarizationEngine::Dependencies env;
    env.models = [heardByModels] {
        return std::expected<std::unique_ptr<SpeakerModels>, QString>(std::make_unique<ListeningPitchModels>(heardByModels));
    };
    SharedRegistry::install<DiarizationEngine>(std::make_unique<DiarizationEngine>(std::move(env)));
    SettingsStore::shared().setString("selectedSTTModel", model);
    open();
    ASSERT_EQ(state->modelSelection().selectedSTTModel(), model);
    identifySpeakers();

    std::vector<double> borders;
    const QString wav = DiarizationTestModels::twoVoiceSpeech({"the weather is nice today and the sky is clear",
                                                               "i will bring the report tomorrow morning"}, &borders, 0.8);
    ASSERT_FALSE(wav.isEmpty());
    ASSERT_EQ(borders.size(), 2u);
    dictate(wav);
    ASSERT_FALSE(HasFatalFailure());

    const auto transcript = state->meetingState().diarizedTranscript();
    ASSERT_TRUE(transcript) << state->dictationStatus().currentTranscript().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, 2s));
    EXPECT_TRUE(wasLogged(labelledBy + " diarized transcription complete: 2 speakers")) << "the labels did not come from " << labelledBy.toStdString();
    // The state's transcript is the labelled text of the speakers' transcript.
    TestSupport::waitFor([&] { return state->dictationStatus().currentTranscript() == transcript->speakerLabeledText(); }, 5s);
    EXPECT_EQ(state->dictationStatus().currentTranscript(), transcript->speakerLabeledText());

    // Where the played turns lie in the recording: the recording starts before the speech, by
    // the lead its first sound has over the file's first sound.
    auto played = SpeechAudio::readFile(wav);
    ASSERT_TRUE(played.has_value());
    std::vector<float> recorded;
    {
        std::lock_guard lock(heardByModels->mutex);
        recorded = heardByModels->firstWindow;
    }
    const auto recordedStart = firstSound(recorded);
    const auto playedStart = firstSound(played->samples);
    ASSERT_TRUE(recordedStart && playedStart);
    const double offset = *recordedStart - *playedStart;
    struct Speech {
        double start = 0, end = 0;
    };
    std::vector<Speech> turns;
    size_t from = 0;
    for (double border : borders) {
        const size_t to = size_t(border * 16000);
        const auto start = firstSound(played->samples, from, to);
        const auto end = lastSound(played->samples, from, to);
        ASSERT_TRUE(start && end);
        turns.push_back({*start + offset, *end + offset});
        from = to;
    }
    const QString heard = heardText(borders, offset);
    // Every segment lies inside the recording (its length from the dictation's log line).
    double recordingSeconds = 0;
    static const QRegularExpression buffer(QStringLiteral("^Audio buffer: (\\d+) samples \\(~[0-9.]+s at (\\d+)Hz\\)$"));
    for (const QString& message : logged)
        if (const auto match = buffer.match(message); match.hasMatch())
            recordingSeconds = match.captured(1).toDouble() / match.captured(2).toDouble();
    ASSERT_GT(recordingSeconds, turns.back().end);
    for (const DiarizedSegment& segment : transcript->segments) {
        EXPECT_GE(segment.startTime, 0.0) << heard.toStdString();
        EXPECT_LE(segment.startTime, segment.endTime) << heard.toStdString();
        EXPECT_LE(segment.endTime, recordingSeconds + 0.01) << heard.toStdString();
    }

    // The segments' time in each turn's speech, by speaker: nearly all of it carries one
    // speaker, the other turn's speaker another, and the first turn's speaker comes first. No
    // segment runs across both turns. (The pitch models of the tests hear one stretch of about
    // 80 ms in kal16's first sentence as the high voice; the engine's pieces on it, up to two
    // of Parakeet's 0.16 s pieces, carry the other label. A shifted or missing labelling fails.)
    constexpr double tolerance = 0.3; // the speaker models hear in 20 ms frames, words lie loosely
    QHash<QString, double> spoken[2];
    QHash<QString, int> firstSegment;
    for (int i = 0; i < transcript->segments.size(); ++i) {
        const DiarizedSegment& segment = transcript->segments[i];
        double overlap[2];
        for (int t = 0; t < 2; ++t)
            overlap[t] = std::max(0.0, std::min(segment.endTime, turns[size_t(t)].end) - std::max(segment.startTime, turns[size_t(t)].start));
        EXPECT_LE(std::min(overlap[0], overlap[1]), tolerance) << "segment " << i << " runs across both turns\n" << heard.toStdString();
        for (int t = 0; t < 2; ++t)
            spoken[t][segment.speaker.id] += overlap[t];
        // Which speaker comes first counts only segments with more speech in them than the stray
        // stretch: a piece on it can come first when the recording starts a frame earlier.
        if (overlap[0] + overlap[1] > tolerance && !firstSegment.contains(segment.speaker.id))
            firstSegment.insert(segment.speaker.id, i);
    }
    QString majority[2];
    for (int t = 0; t < 2; ++t) {
        double total = 0, most = 0;
        for (auto it = spoken[t].begin(); it != spoken[t].end(); ++it) {
            total += it.value();
            if (it.value() > most) {
                most = it.value();
                majority[t] = it.key();
            }
        }
        const double speech = turns[size_t(t)].end - turns[size_t(t)].start;
        EXPECT_GE(total, 0.6 * speech) << "the segments cover little of turn " << t << "\n" << heard.toStdString();
        EXPECT_LE(total - most, 0.4) << "turn " << t << " is labelled with more than one speaker\n" << heard.toStdString();
        EXPECT_GE(most, 0.8 * total) << "turn " << t << " is labelled with more than one speaker\n" << heard.toStdString();
    }
    ASSERT_FALSE(majority[0].isEmpty() || majority[1].isEmpty()) << heard.toStdString();
    EXPECT_NE(majority[0], majority[1]) << heard.toStdString();
    EXPECT_LT(firstSegment.value(majority[0]), firstSegment.value(majority[1])) << heard.toStdString();
    EXPECT_EQ(transcript->speakers.size(), 2) << heard.toStdString();

    renameFirstSpeakerAndCopy(labelLines(transcript->speakerLabeledText()), heard);
    const QDir shots(qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR", QDir::tempPath()));
    window->grab().save(shots.filePath(QStringLiteral("dictation-speakers-%1.png").arg(model)));
}

// The Whisper engine labelled by speaker: a random-weight model of the tests that says many
// words, which whisper.cpp spreads over the recording.
TEST_F(UIDictationEndToEnd, WhisperSegmentsAreLabelledByWhoSpeaksAtTheirTime)
{
    installDownloadedWhisper("whisper-small-mlx", "ggml-small.bin");
    twoSpeakersThrough("whisper-small-mlx", "Whisper");
}

// The Parakeet engine labelled by speaker (a random-weight model of the tests whose every piece
// is a word): its pieces first, then the speakers.
TEST_F(UIDictationEndToEnd, ParakeetSegmentsAreLabelledByWhoSpeaksAtTheirTime)
{
    SpeechTestModels::installParakeet("parakeet-tdt-0.6b-v3", "parakeet-words");
    ParakeetSTTEngine::shared().setThreads(1);
    twoSpeakersThrough("parakeet-tdt-v3", "Parakeet");
}

// Nemotron selected: with speakers asked for, the recording is not streamed and goes through
// Whisper (the downloaded Large V3 Turbo, here the random model), which keeps the labels.
TEST_F(UIDictationEndToEnd, NemotronSelectedGoesThroughWhisperAndKeepsTheLabels)
{
    SpeechTestModels::installNemotron("nemotron-streaming/560ms");
    installDownloadedWhisper("whisper-large-v3-turbo", "ggml-large-v3-turbo.bin");
    twoSpeakersThrough("nemotron-streaming-en-560", "Whisper");
    EXPECT_TRUE(wasLogged("Diarization requested - Nemotron path doesn't support it; routing through Whisper."));
    EXPECT_TRUE(wasLogged("Starting Nemotron recording (streaming: false)"));
}
