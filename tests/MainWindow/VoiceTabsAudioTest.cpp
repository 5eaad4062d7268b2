// The Read Aloud tab for real, through the test services' null sink and its monitor (the
// default source): a typed sentence streamed with the system voice is the speech of
// `espeak-ng -w`; pause holds it, resume continues it, stop silences it at once and the reading
// buttons come back; an imported file opens the tab with its text and is heard; a Kokoro voice
// (the tiny random model with a real kokoro-js voice) plays and exports a WAV file over an
// earlier one, and a failing write keeps the earlier file; and a reference recording from the
// null-sink microphone, stored, lists as a cloned voice.

#include "Platform/AppPaths.h"
#include "Platform/AudioFile.h"
#include "Platform/JsonCodec.h"
#include "Speech/VoiceCloningEngine.h"
#include "State/AppState.h"
#include "UI/MainWindow/EngineOptionsView.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/ReadAloudView.h"
#include "Base/Theme.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QtEndian>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "KokoroTestModel.h"
#include "SinkRecording.h"
#include "SpeechAudioCompare.h"
#include "VoiceTabsTestSupport.h"

using namespace std::chrono_literals;
using SinkRecording::kRate;

namespace {
const QString kVoice = QStringLiteral("English (America)"); // the system voice for en-US

class VoiceTabsAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        ASSERT_TRUE(recorder.start()) << "the default source delivers no 16 kHz audio";
    }
    void TearDown() override { recorder.input.stop(); }

    /// The tab over a fresh state; no voice chosen, so the system voice reads.
    ReadAloudView& open(AppState& state)
    {
        view = std::make_unique<ReadAloudView>(readAloudTab(state), desktop.services());
        view->resize(900, 700);
        view->show();
        return *view;
    }

    SinkRecording::Recorder recorder;
    DesktopCalls desktop;
    std::unique_ptr<ReadAloudView> view;
};

bool reading(const AppState& s) { return s.readAloudStatus().isReading() || s.readAloudStatus().isGeneratingAudio(); }
}

TEST_F(VoiceTabsAudio, ATypedSentenceStreamsAsEspeakNgSpeaksIt)
{
    AppStateWorld world;
    AppState& state = world.make();
    state.voiceLibrary().setSelectedVoice(std::nullopt);
    ReadAloudView& tab = open(state);
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank.");
    QTest::keyClicks(tab.editor(), text);
    ASSERT_EQ(tab.textToRead(), text);
    const std::vector<float> reference = SinkRecording::espeakReference(text, kVoice);
    ASSERT_GT(reference.size(), size_t(kRate)) << "espeak-ng -w made no audio";

    const size_t from = recorder.count();
    QTest::mouseClick(tab.streamButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return reading(state); }, 10s));
    EXPECT_FALSE(tab.stopButton()->isHidden());
    EXPECT_TRUE(tab.streamButton()->isHidden());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !reading(state); }, 30s));
    TestSupport::pump(300ms);
    const std::vector<float> captured = recorder.since(from);
    const auto heard = SpeechAudioCompare::speechSpan(captured, kRate);
    const auto expected = SpeechAudioCompare::speechSpan(reference, kRate);
    ASSERT_TRUE(heard.has_value()) << "the sink heard nothing";
    ASSERT_TRUE(expected.has_value());
    EXPECT_NEAR(heard->seconds(kRate), expected->seconds(kRate), 0.1 * expected->seconds(kRate));
    EXPECT_GT(SpeechAudioCompare::envelopeCorrelation(captured, reference, kRate), 0.9);
    EXPECT_FALSE(tab.streamButton()->isHidden());
    EXPECT_FALSE(state.readAloudStatus().readAloudError().has_value());
}

TEST_F(VoiceTabsAudio, PauseHoldsResumeContinuesAndStopSilencesAtOnce)
{
    AppStateWorld world;
    AppState& state = world.make();
    state.voiceLibrary().setSelectedVoice(std::nullopt);
    ReadAloudView& tab = open(state);
    tab.setTextToRead(QStringLiteral("Reading aloud can be held for a moment, and then it carries on from the very same word until the "
                                     "reader decides that it has heard enough of this long sentence and stops it."));
    const size_t from = recorder.count();
    QTest::mouseClick(tab.streamButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return SpeechAudioCompare::speechSpan(recorder.since(from), kRate).has_value(); }, 10s));
    TestSupport::pump(600ms);
    ASSERT_TRUE(tab.pauseButton()->isEnabled());
    QTest::mouseClick(tab.pauseButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return state.readAloudStatus().isPausedReading(); }, 2s));
    EXPECT_EQ(tab.pauseButton()->text(), QString("Resume"));
    const size_t pausedAt = recorder.count();
    TestSupport::pump(1500ms);
    const size_t resumedAt = recorder.count();
    // Silence while paused, after the one buffer still in flight.
    const std::vector<float> held = recorder.since(pausedAt);
    EXPECT_LT(SpeechAudioCompare::peak(std::vector<float>(held.begin() + std::ptrdiff_t(0.1 * kRate), held.begin() + std::ptrdiff_t(resumedAt - pausedAt))),
              0.01);
    QTest::mouseClick(tab.pauseButton(), Qt::LeftButton);
    // The engine's report reaches the state on the next pass of the event loop, while the sound
    // may already be back in the sink: wait for the state, as for the pause.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !state.readAloudStatus().isPausedReading(); }, 2s));
    EXPECT_EQ(tab.pauseButton()->text(), QString("Pause"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return SpeechAudioCompare::speechSpan(recorder.since(resumedAt), kRate).has_value(); }, 5s))
        << "resume brought no speech back";
    TestSupport::pump(700ms);
    QTest::mouseClick(tab.stopButton(), Qt::LeftButton);
    const size_t stoppedAt = recorder.count();
    TestSupport::pump(800ms);
    EXPECT_FALSE(reading(state));
    const std::vector<float> captured = recorder.since(from);
    const auto last = SpeechAudioCompare::lastLoudSample(captured, 0.01);
    ASSERT_TRUE(last.has_value());
    // Within 100 ms of the click (the capture lags by up to one 10 ms block of its own).
    EXPECT_LE(double(*last) - double(stoppedAt - from), 0.11 * kRate);
    // The reading buttons are back.
    EXPECT_FALSE(tab.streamButton()->isHidden());
    EXPECT_TRUE(tab.stopButton()->isHidden());
    EXPECT_TRUE(tab.progressBlock()->isHidden());
}

TEST_F(VoiceTabsAudio, AnImportedFileOpensTheTabWithItsTextAndIsHeard)
{
    const QString path = TestSupport::homeFolder() + "/note.txt";
    const QString text = QStringLiteral("This note was imported from a text file.");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    AppStateWorld world;
    AppState::ReadAloudAccess access;
    access.chooseFile = [path](const QString& message, const QStringList&) {
        EXPECT_EQ(message, QString("Select a text file to read aloud"));
        return std::optional<QString>(path);
    };
    world.readAloud = access;
    AppState& state = world.make();
    state.voiceLibrary().setSelectedVoice(std::nullopt);
    MainViewContent content;
    content.tabs = {{AppTab::readAloud, [this](AppState& s, const ScreenServices&) -> QWidget* { return new ReadAloudView(readAloudTab(s), desktop.services()); }}};
    MainView main(state, content, desktop.services());
    main.resize(1100, 760);
    main.show();
    EXPECT_EQ(main.selectedTab(), AppTab::dictation);

    state.importTextFile(); // what File → Import Text File... does
    ASSERT_EQ(main.selectedTab(), AppTab::readAloud);
    auto* tab = qobject_cast<ReadAloudView*>(main.currentScreen());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->textToRead(), text);
    ASSERT_TRUE(tab->streamButton()->isEnabled());
    const std::vector<float> reference = SinkRecording::espeakReference(text, kVoice);
    const size_t from = recorder.count();
    QTest::mouseClick(tab->streamButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return reading(state); }, 10s));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !reading(state); }, 30s));
    TestSupport::pump(300ms);
    const std::vector<float> captured = recorder.since(from);
    ASSERT_TRUE(SpeechAudioCompare::speechSpan(captured, kRate).has_value()) << "the sink heard nothing";
    EXPECT_GT(SpeechAudioCompare::envelopeCorrelation(captured, reference, kRate), 0.9);
}

namespace {
quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
}

TEST_F(VoiceTabsAudio, AKokoroVoicePlaysAndExportsAWavFileOverAnEarlierOne)
{
    KokoroTestModel::write(AppPaths::dataSubfolder(QStringLiteral("Models/kokoro-mlx")));
    AppStateWorld world;
    world.models.downloaded = {"kokoro-mlx"};
    world.models.onDisk = {"kokoro-mlx"};
    AppState& state = world.make();
    state.voiceLibrary().setSelectedVoice(VoiceOption::kokoro("af_heart", "Heart (US)"));
    ReadAloudView& tab = open(state);
    EXPECT_EQ(tab.voicePicker()->currentData().toString(), QString("kokoro:af_heart"));
    tab.setTextToRead(QStringLiteral("A Kokoro voice reads this short sentence."));

    // Generate: the whole text is made, then played into the sink.
    const size_t from = recorder.count();
    QTest::mouseClick(tab.generateButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return reading(state); }, 10s));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !reading(state); }, 60s));
    TestSupport::pump(300ms);
    EXPECT_GT(SpeechAudioCompare::peak(recorder.since(from)), 0.01) << "nothing was played";
    EXPECT_FALSE(state.readAloudStatus().readAloudError().has_value());

    // Export over an earlier file.
    const QString target = TestSupport::homeFolder() + "/kokoro.wav";
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier export");
    }
    desktop.savePath = target;
    ASSERT_TRUE(tab.exportButton()->isEnabled()) << tab.exportButton()->toolTip().toStdString();
    QTest::mouseClick(tab.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab.isExporting(); }, 60s));
    ASSERT_EQ(tab.exportAlert(), nullptr) << tab.exportAlert()->text().toStdString();
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray wav = out.readAll();
    ASSERT_GT(wav.size(), 44);
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    EXPECT_EQ(wav.mid(8, 4), QByteArray("WAVE"));
    EXPECT_EQ(u32(wav, 24), 24000u); // Kokoro's rate
    const auto audio = AudioFile::readMono(target);
    ASSERT_TRUE(audio.has_value()) << audio.error().toStdString();
    EXPECT_GT(audio->samples.size(), size_t(0)); // the tiny model says little, but says it
    EXPECT_EQ(QFile::permissions(target) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_TRUE(QDir(AppPaths::cacheFolder() + "/tmp").entryList({"kokoro_*.wav"}).isEmpty()); // the rendering is gone
    EXPECT_FALSE(tab.saveBanner()->isHidden());

    // A write that fails (files may not grow past 4 KiB from the moment the dialog answers,
    // as on a full disk) keeps the file that is there and says why.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ScreenServices failing = desktop.services();
    failing.chooseSavePath = [&](const QString&, const QString&, const QStringList&) -> std::optional<QString> {
        struct rlimit small = before;
        small.rlim_cur = 4096;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        return target;
    };
    ReadAloudView again(readAloudTab(state), failing);
    again.setTextToRead(QStringLiteral("This export cannot be written."));
    again.startExport();
    const bool ended = TestSupport::waitFor([&] { return !again.isExporting(); }, 60s);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(ended);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), wav);
    ASSERT_NE(again.exportAlert(), nullptr);
    EXPECT_TRUE(again.exportAlert()->text().startsWith("The file could not be saved: ")) << again.exportAlert()->text().toStdString();
}

TEST_F(VoiceTabsAudio, AReferenceRecordingFromTheMicrophoneListsAsAClonedVoice)
{
    // About twelve seconds of flite speech played into the null sink, recorded from the default
    // source (the sink's monitor) as the reference of a new voice.
    QTemporaryDir dir;
    const QString speech = dir.filePath("reference.wav");
    QProcess flite;
    flite.start("flite", {"-voice", "kal16", "-t",
                          "This is my own voice, recorded for reading aloud. I speak clearly and at an even pace, so that every word can be "
                          "heard. The recording needs at least ten seconds of speech, and this sentence gives it a little more than that.",
                          "-o", speech});
    ASSERT_TRUE(flite.waitForFinished(60000));
    ASSERT_EQ(flite.exitCode(), 0);
    const auto played = AudioFile::readMono(speech);
    ASSERT_TRUE(played.has_value());
    ASSERT_GT(played->durationSeconds(), 10.5);

    VoiceCloningEngine engine;
    engine.setAudioSource(VoiceCloningEngine::AudioSource::microphone);
    const auto started = engine.startRecording();
    ASSERT_TRUE(started.has_value()) << started.error().description().toStdString();
    TestSupport::pump(300ms);
    QProcess player;
    player.start("paplay", {"--device=virtmic", speech});
    ASSERT_TRUE(TestSupport::waitFor([&] { return player.state() == QProcess::NotRunning; }, 60s));
    TestSupport::pump(500ms);
    const auto file = engine.stopRecording();
    ASSERT_TRUE(file.has_value());
    const auto voice = engine.createClonedVoice(*file, QStringLiteral("My Recorded Voice"), VoiceCloneEngine::chatterboxTurbo);
    ASSERT_TRUE(voice.has_value()) << voice.error().description().toStdString();
    engine.cleanup();
    const auto reference = AudioFile::readMono(*voice->referenceAudioPath);
    ASSERT_TRUE(reference.has_value());
    EXPECT_GT(SpeechAudioCompare::peak(reference->samples), 0.1) << "the recording holds no speech";

    // Stored as the app stores a cloned voice, beside its reference.
    AppStateWorld world;
    {
        QFile json(AppPaths::dataSubfolder("Voices") + "/" + JsonCodec::uuidText(voice->id) + ".json");
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(JsonCodec::encode(voice->toJson()));
    }
    AppState& state = world.make();
    ASSERT_EQ(state.voiceLibrary().clonedVoices().size(), 1);
    ReadAloudView& tab = open(state);
    const QStringList rows = menuRows(tab.voicePicker());
    const int header = int(rows.indexOf("Your Cloned Voices||off"));
    ASSERT_GE(header, 0) << rows.join('\n').toStdString();
    // Listed, greyed: a cloned voice does not speak on this system, so it is never chosen.
    EXPECT_EQ(rows.value(header + 1), QString("My Recorded Voice|%1|off").arg(VoiceOption::cloned(*voice).id()));
    tab.selectVoice(VoiceOption::cloned(*voice).id());
    EXPECT_NE(state.voiceLibrary().selectedVoice()->kind(), VoiceOption::Kind::cloned);
    EXPECT_TRUE(tab.engineOptions()->isHidden());
}
