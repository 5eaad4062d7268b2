// Meetings run from their tab on real capture (the PulseAudio of the test services, flite speech
// played into a microphone and a system sink of the test's own) and real recognition
// (pocketsphinx), with the pitch-telling speaker models of the meetings tests standing in for the
// diarization models: "Start Recording" shows both meters moving and the clock, "Stop & Process"
// processes and opens the meeting, the transcript's "Regenerate" and a re-identification with
// three speakers run again with the buttons disabled meanwhile, the voice of the first meeting
// keeps its name in the next one, "Cancel" leaves no trace, and a recording started while another
// meeting is processed is the one its stop ends. "Stop & Process" also runs on the tiny random
// ONNX speaker models, as the real models would be run.

#include "Base/Theme.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Dictation/SpokenPhrases.h"
#include "UI/Meetings/MeetingDetailPages.h"
#include "UI/Meetings/MeetingDetailView.h"
#include "UI/Meetings/MeetingWidgets.h"
#include "UI/Meetings/MeetingsView.h"
#include "UI/Meetings/SpeakerCountSheet.h"

#include "MeetingSinks.h"
#include "MeetingsScreenWorld.h"
#include "Screenshots.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Pane = MeetingsView::Pane;

namespace {

void pocketsphinx(std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done)
{
    SystemSpeechRecognizer::shared().transcribeSamples(std::move(samples), 16000, [done](std::expected<QString, SystemSpeechRecognizer::Error> r) {
        r ? done(*r) : done(std::unexpected(SystemSpeechRecognizer::description(r.error())));
    });
}

/// The capture world: the recorder on the test's sinks, one engine for live and file diarization.
struct CaptureWorld {
    MeetingSinks::Sinks sinks;
    DiarizationTestModels::SileroActivity silero;
    std::unique_ptr<DiarizationEngine> engine;
    std::unique_ptr<MeetingsScreenWorld> world;

    /// On the pitch-telling models, or on the real ONNX models read from `modelFolder`.
    explicit CaptureWorld(const QString& modelFolder = QString())
    {
        DiarizationEngine::Dependencies env;
        if (modelFolder.isEmpty())
            env.models = []() -> std::expected<std::unique_ptr<SpeakerModels>, QString> { return std::make_unique<DiarizationTestModels::PitchModels>(); };
        else
            env.models = DiarizationEngine::onnxModels(modelFolder);
        env.voiceActivity = [this] { return &silero; };
        engine = std::make_unique<DiarizationEngine>(std::move(env));
        world = std::make_unique<MeetingsScreenWorld>(MeetingRecorder::Inputs{}, engine.get());
        world->processor->setServices(world->processorServices(*engine));
        world->recognize = pocketsphinx;
        world->transcribeFile = [](const QString& path, MeetingProcessor::TextDone done) {
            SystemSpeechRecognizer::shared().transcribe(path, [done](std::expected<QString, SystemSpeechRecognizer::Error> r) {
                r ? done(*r) : done(std::unexpected(SystemSpeechRecognizer::description(r.error())));
            });
        };
    }
};

QStringList recordings()
{
    return QDir(TestSupport::homeFolder() + "/Recordings").entryList({"*.m4a"}, QDir::Files);
}

/// Records one meeting from the tab: `voices` of (voice, sentence) played into the microphone.
void record(MeetingsView& view, const QList<std::pair<QString, QString>>& voices, const QString& name, bool screenshot = false)
{
    auto* start = view.findChild<QPushButton*>("startRecording");
    ASSERT_TRUE(start && start->isVisible());
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(view.pane(), Pane::recording) << view.noticeText().toStdString();
    float mic = 0, system = 0;
    QStringList clock;
    auto* watch = new QTimer(&view);
    QObject::connect(watch, &QTimer::timeout, &view, [&] {
        mic = std::max(mic, view.microphoneMeter()->level());
        system = std::max(system, view.systemMeter()->level());
        if (clock.isEmpty() || clock.last() != view.elapsedLabel()->text())
            clock << view.elapsedLabel()->text();
    });
    watch->start(50);
    TestSupport::pump(800ms);
    int i = 0;
    for (const auto& [voice, sentence] : voices) {
        MeetingSinks::play(MeetingSinks::speech(QStringLiteral("%1-%2").arg(name).arg(i++), sentence, voice), QStringLiteral("meeting_mic"));
        TestSupport::pump(600ms);
    }
    // The other side of the call, on the system output.
    MeetingSinks::play(MeetingSinks::speech(name + "-system", "thank you", QStringLiteral("kal16")));
    TestSupport::pump(800ms);
    if (screenshot) {
        const QImage live = Screenshots::shoot(view.window(), "meetings-live-recording");
        Screenshots::expectLooksRight(live, Color::accent(), "live recording panel");
    }
    delete watch;
    EXPECT_GT(mic, 0.05f) << "the microphone meter moved";
    EXPECT_GT(system, 0.05f) << "the system meter moved";
    EXPECT_GE(clock.size(), 3) << "the clock ticked: " << clock.join(", ").toStdString();
    EXPECT_EQ(clock.first(), "00:00:00");
}

/// "Stop & Process", then waits for the processed meeting to open.
MeetingRecording stopAndProcess(MeetingsView& view, MeetingsScreenWorld& w)
{
    const int before = int(w.storage->meetings().size());
    QTest::mouseClick(view.findChild<QPushButton*>("stopAndProcess"), Qt::LeftButton);
    EXPECT_TRUE(TestSupport::waitFor([&] { return view.pane() == Pane::detail && !w.processor->isProcessing(); }, 180s)) << view.noticeText().toStdString();
    EXPECT_EQ(int(w.storage->meetings().size()), before);
    return view.detailView() ? view.detailView()->meeting() : MeetingRecording{};
}

/// The speaker of the segments whose text holds `word`.
std::optional<Speaker> speakerSaying(const MeetingRecording& m, const QString& word)
{
    if (!m.transcript)
        return std::nullopt;
    for (const DiarizedSegment& s : m.transcript->segments)
        if (s.text.contains(word, Qt::CaseInsensitive))
            return s.speaker;
    return std::nullopt;
}

}

TEST(MeetingsCapture, RecordProcessRunAgainRememberVoicesAndCancel)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Theme::applyAppearance(*qApp, "dark");
    CaptureWorld c;
    ASSERT_TRUE(c.sinks.ready());
    ASSERT_TRUE(c.engine->loadStreamingModelNow());
    MeetingsScreenWorld& w = *c.world;
    MeetingsView view(w.services());
    view.resize(1100, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // The first meeting: one voice at the microphone.
    record(view, {{"kal16", SpokenPhrases::niceWeather.spoken}, {"kal16", "we will meet again on friday"}}, "first", true);
    auto* importAction = view.findChild<QAction*>("importAudioFile");
    ASSERT_TRUE(importAction);
    EXPECT_FALSE(importAction->isEnabled()) << "no import while recording";
    EXPECT_TRUE(importAction->statusTip().contains("being recorded"));
    const MeetingRecording first = stopAndProcess(view, w);
    ASSERT_TRUE(first.transcript) << first.processingStatus.toStdString();
    EXPECT_EQ(first.processingState, MeetingRecording::ProcessingState::completed) << first.processingStatus.toStdString();
    EXPECT_TRUE(first.transcript->plainText().contains(SpokenPhrases::niceWeather.heard, Qt::CaseInsensitive)) << first.transcript->plainText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(first.audioURL->toLocalFile()));
    ASSERT_FALSE(w.database->knownSpeakers().isEmpty()) << "the voices of the meeting are remembered";
    const auto firstVoice = speakerSaying(first, "weather");
    ASSERT_TRUE(firstVoice);

    // The transcript again: the buttons wait meanwhile.
    MeetingDetailView* detail = view.detailView();
    detail->setSelectedTab(1);
    auto* regenerate = detail->transcriptPage()->findChild<MeetingButton*>("regenerateTranscript");
    ASSERT_TRUE(regenerate);
    QTest::mouseClick(regenerate, Qt::LeftButton);
    ASSERT_TRUE(w.processor->isProcessing());
    regenerate = detail->transcriptPage()->findChild<MeetingButton*>("regenerateTranscript");
    EXPECT_FALSE(regenerate->isEnabled());
    EXPECT_EQ(regenerate->text(), "Transcribing...");
    EXPECT_FALSE(detail->transcriptPage()->findChild<QWidget*>("adjustSpeakers")->isEnabled());
    const QUuid transcriptBefore = first.transcript->id;
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.processor->isProcessing(); }, 180s));
    const MeetingRecording again = *w.storage->meeting(first.id);
    ASSERT_TRUE(again.transcript);
    EXPECT_NE(again.transcript->id, transcriptBefore);
    EXPECT_TRUE(again.isSummaryOutdated()) << "a new transcript makes the summary stale";
    EXPECT_TRUE(detail->transcriptPage()->findChild<MeetingButton*>("regenerateTranscript")->isEnabled());

    // Three speakers, re-identified.
    detail->openSpeakerCountSheet();
    auto* sheet = detail->findChildren<SpeakerCountSheet*>().last();
    sheet->setCount(3);
    QTest::mouseClick(sheet->reidentifyButton(), Qt::LeftButton);
    ASSERT_TRUE(w.processor->isProcessing());
    EXPECT_FALSE(detail->transcriptPage()->findChild<MeetingButton*>("regenerateTranscript")->isEnabled());
    EXPECT_TRUE(detail->isOverlayShown());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.processor->isProcessing(); }, 180s));
    const MeetingRecording reidentified = *w.storage->meeting(first.id);
    ASSERT_TRUE(reidentified.transcript);
    EXPECT_NE(reidentified.transcript->id, again.transcript->id);
    EXPECT_TRUE(detail->noticeText().isEmpty()) << detail->noticeText().toStdString();

    // The second meeting: a new voice first, then the first meeting's voice, under its name.
    view.select(std::nullopt);
    record(view, {{"slt", "good morning everybody"}, {"kal16", "the weather is nice today"}}, "second");
    const MeetingRecording second = stopAndProcess(view, w);
    ASSERT_TRUE(second.transcript);
    const auto known = speakerSaying(second, "weather");
    const auto fresh = speakerSaying(second, "everybody"); // pocketsphinx hears slt less well than kal16
    ASSERT_TRUE(known && fresh) << second.transcript->speakerLabeledText().toStdString();
    EXPECT_EQ(known->displayName, firstVoice->displayName) << "the voice keeps the name it had";
    EXPECT_NE(fresh->displayName, firstVoice->displayName);

    // Cancel leaves no meeting and no recording behind.
    view.select(std::nullopt);
    const int stored = int(w.storage->meetings().size());
    const QStringList files = recordings();
    QTest::mouseClick(view.findChild<QPushButton*>("startRecording"), Qt::LeftButton);
    ASSERT_EQ(view.pane(), Pane::recording);
    EXPECT_EQ(int(w.storage->meetings().size()), stored + 1) << "listed while it records";
    TestSupport::pump(1500ms);
    QTest::mouseClick(view.findChild<QPushButton*>("cancelRecording"), Qt::LeftButton);
    EXPECT_EQ(view.pane(), Pane::idle);
    EXPECT_EQ(int(w.storage->meetings().size()), stored);
    EXPECT_EQ(recordings(), files);

    // A recording started while another meeting is processed (as a meeting app's start does) is
    // the one its stop ends; the processed meeting keeps its own audio.
    w.holdSummary = true;
    const QString imported = MeetingSinks::speech("imported", "please call me tomorrow");
    view.importAudio(imported);
    ASSERT_TRUE(TestSupport::waitFor([&] { return bool(w.heldSummary); }, 120s));
    ASSERT_TRUE(w.processor->startMeeting());
    TestSupport::pump(1500ms);
    w.heldSummary(MeetingsScreenWorld::summary("Imported"));
    w.holdSummary = false;
    ASSERT_TRUE(TestSupport::waitFor([&] { return !w.processor->isProcessing(); }, 60s));
    ASSERT_TRUE(w.recorder->isRecording());
    EXPECT_EQ(view.pane(), Pane::detail) << "the finished import is opened";
    const MeetingRecording processed = *std::find_if(w.storage->meetings().begin(), w.storage->meetings().end(),
                                                     [](const MeetingRecording& m) { return m.title == "imported"; });
    const auto stopped = w.processor->stopMeeting();
    ASSERT_TRUE(stopped);
    EXPECT_NE(stopped->id, processed.id);
    EXPECT_EQ(w.storage->meeting(processed.id)->audioURL, processed.audioURL);
    EXPECT_EQ(w.storage->meeting(processed.id)->processingState, MeetingRecording::ProcessingState::completed);
    EXPECT_EQ(w.storage->meeting(stopped->id)->processingState, MeetingRecording::ProcessingState::idle);
    EXPECT_TRUE(w.storage->meeting(stopped->id)->audioURL.has_value());
}

TEST(MeetingsCapture, StopAndProcessRunsOnTinyRandomSpeakerModels)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    const QString folder = TestSupport::homeFolder() + "/diarization-models";
    QString error;
    ASSERT_TRUE(DiarizationTestModels::writeRandomModels(folder, &error)) << error.toStdString();
    CaptureWorld c(folder);
    ASSERT_TRUE(c.sinks.ready());
    ASSERT_TRUE(c.engine->loadStreamingModelNow());
    MeetingsScreenWorld& w = *c.world;
    MeetingsView view(w.services());
    view.resize(1100, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    record(view, {{"kal16", "the weather is nice today"}}, "random");
    const MeetingRecording done = stopAndProcess(view, w);
    EXPECT_EQ(done.processingState, MeetingRecording::ProcessingState::completed) << done.processingStatus.toStdString();
    ASSERT_TRUE(done.transcript) << done.processingStatus.toStdString();
    EXPECT_FALSE(done.transcript->segments.isEmpty());
    EXPECT_TRUE(done.summary.has_value());
    EXPECT_TRUE(done.audioURL && QFileInfo::exists(done.audioURL->toLocalFile()));
    EXPECT_TRUE(view.noticeText().isEmpty()) << view.noticeText().toStdString();
}
