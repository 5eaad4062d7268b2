// Meeting recording started and stopped from outside the app: by a relay connection, over
// D-Bus and through the command-line flags, all going through the meeting pipeline into a
// real recorder that captures a null sink of the test services' PulseAudio, and a real store.

#include "ServerTestWorld.h"

#include "Meetings/MeetingStorage.h"
#include "Meetings/StrictJson.h"
#include "Platform/AppInstanceService.h"
#include "Platform/AudioDecoder.h"

#include <QFileInfo>
#include <QProcess>
#include <cmath>
#include <unistd.h>

namespace {

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

/// Runs a program while this thread's event loop keeps serving; its output and exit code.
std::pair<QString, int> runServing(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    TestSupport::waitFor([&] { return p.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    return {QString::fromUtf8(p.readAll()).trimmed(), p.exitCode()};
}

// A null sink of our own whose monitor is the "microphone"; kept playing silence so that
// its monitor delivers at once.
class MicrophoneSink {
public:
    MicrophoneSink() : m_name(QStringLiteral("server_mic_%1").arg(::getpid()))
    {
        m_module = run("pactl", {"load-module", "module-null-sink", "sink_name=" + m_name, "rate=48000", "channels=1"});
        m_keepWarm.start("pacat", {"--playback", "--latency-msec=20", "--device=" + m_name, "/dev/zero"});
    }
    ~MicrophoneSink()
    {
        m_keepWarm.kill();
        m_keepWarm.waitForFinished();
        if (!m_module.isEmpty())
            run("pactl", {"unload-module", m_module});
    }
    bool ready() const { return !m_module.isEmpty(); }
    QString monitor() const { return m_name + ".monitor"; }
    void say(const QString& text) const
    {
        const QString wav = TestSupport::homeFolder() + "/speech.wav";
        run("flite", {"-voice", "kal16", "-t", text, "-o", wav});
        run("paplay", {"--latency-msec=1000", "--device=" + m_name, wav});
    }

private:
    QString m_name;
    QString m_module;
    QProcess m_keepWarm;
};

struct PipelineCommands : ServerCommands {
    MeetingProcessor& processor;
    explicit PipelineCommands(MeetingProcessor& p) : processor(p) {}
    void readAloud(const QString&, const std::optional<QString>&, SpeakDone done) override
    {
        done(SpeakFailure{SpeakRefusal::failed, "not used here"});
    }
    std::expected<void, MeetingProcessor::Failure> startMeeting() override { return processor.startMeeting(); }
    std::expected<QString, MeetingProcessor::Failure> stopMeeting() override
    {
        auto stopped = processor.stopMeeting();
        if (!stopped)
            return std::unexpected(stopped.error());
        return StrictJson::uuidText(stopped->id);
    }
    bool isMeetingRecording() const override { return processor.recorder().isRecording(); }
};

class AgentRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
        ASSERT_TRUE(sink.ready());
        MeetingRecorder::Dependencies c;
        c.outputFolder = TestSupport::homeFolder() + "/Recordings";
        c.sources.microphone = sink.monitor();
        c.sources.systemAudio = sink.monitor();
        c.appDetector = std::make_shared<MeetingAppDetector>([] { return QList<MeetingAppDetector::Process>(); },
                                                             [] { return std::optional<MeetingAppDetector::Frontmost>(); });
        recorder = std::make_unique<MeetingRecorder>(c);
        storage = std::make_unique<MeetingStorage>(TestSupport::homeFolder() + "/Data");
        processor = std::make_unique<MeetingProcessor>(*recorder, *storage);
        commands = std::make_unique<PipelineCommands>(*processor);
        actions = std::make_unique<AgentActions>(*commands);
        QObject::connect(recorder.get(), &MeetingRecorder::captureStarted, [this] { capturing = true; });
    }

    /// The recording's streams are open on the sound server (a start returns before they are).
    bool waitUntilCapturing()
    {
        return TestSupport::waitFor([&] { return capturing; }, std::chrono::seconds(30));
    }
    bool capturing = false;

    /// The stored meeting `id` names: its audio was recorded and holds the speech.
    void expectStoredWithSpeech(const QString& id)
    {
        const auto meeting = storage->meeting(QUuid(id));
        ASSERT_TRUE(meeting.has_value()) << id.toStdString();
        EXPECT_EQ(meeting->processingState, MeetingRecording::ProcessingState::idle);
        ASSERT_TRUE(meeting->audioURL.has_value());
        const QString path = meeting->audioURL->toLocalFile();
        ASSERT_TRUE(QFileInfo::exists(path));
        const auto audio = AudioDecoder::decode(path, 16000, 1);
        ASSERT_TRUE(audio.has_value()) << audio.error().toStdString();
        double peak = 0;
        for (float s : audio->samples)
            peak = std::max(peak, double(std::fabs(s)));
        EXPECT_GT(peak, 0.05) << "the spoken words reached the recording";
    }

    MicrophoneSink sink;
    std::unique_ptr<MeetingRecorder> recorder;
    std::unique_ptr<MeetingStorage> storage;
    std::unique_ptr<MeetingProcessor> processor;
    std::unique_ptr<PipelineCommands> commands;
    std::unique_ptr<AgentActions> actions;
};

}

TEST_F(AgentRecording, RelayStartsAndStopsAStoredMeeting)
{
    SettingsStore::shared().setBool("agentRecordingEnabled", true);
    const quint16 port = freeLoopbackPort();
    SettingsStore::shared().setInt("HLC_WebSocketPort", port);
    QTemporaryDir folder;
    WebSocketServer::Dependencies c;
    c.folder = folder.path();
    WebSocketServer server(*commands, c);
    server.start();
    ASSERT_TRUE(server.isRunning());
    TestClient client;
    ASSERT_TRUE(client.openAndWait(port, {"quorvel-relay"}));
    const QJsonObject token{{"token", *server.relayToken()}};

    EXPECT_EQ(client.request(message("start-recording", "1", token)).value("type").toString(), "recording-started");
    ASSERT_TRUE(recorder->isRecording());
    ASSERT_EQ(storage->meetings().size(), 1);
    EXPECT_EQ(storage->meetings()[0].processingState, MeetingRecording::ProcessingState::recording);
    ASSERT_TRUE(waitUntilCapturing());
    sink.say("The quarterly numbers look good.");
    const QJsonObject stopped = client.request(message("stop-recording", "2", token));
    ASSERT_EQ(stopped.value("type").toString(), "recording-stopped") << errorText(stopped).toStdString();
    EXPECT_FALSE(recorder->isRecording());
    expectStoredWithSpeech(stopped.value("data").toObject().value("recordingId").toString());
    EXPECT_EQ(errorText(client.request(message("stop-recording", "3", token))), "Nothing is currently recording.");
}

TEST_F(AgentRecording, DBusMethodsAndCommandLineFlags)
{
    AppInstanceService service;
    ASSERT_TRUE(service.claim().has_value());
    actions->serve(service);
    auto dbus = [](const QString& method) {
        return runServing("dbus-send", {"--session", "--print-reply", "--dest=com.halcyra.app", "/com/halcyra/app", "com.halcyra.app." + method});
    };

    // Off by default: refused with the reason, nothing recorded.
    auto [refused, refusedCode] = dbus("StartMeetingRecording");
    EXPECT_NE(refusedCode, 0);
    EXPECT_TRUE(refused.contains("Agent-triggered recording isn't enabled. Turn it on in Settings → Meetings first.")) << refused.toStdString();
    EXPECT_FALSE(recorder->isRecording());

    SettingsStore::shared().setBool("agentRecordingEnabled", true);
    auto [started, startedCode] = dbus("StartMeetingRecording");
    ASSERT_EQ(startedCode, 0) << started.toStdString();
    ASSERT_TRUE(recorder->isRecording());
    auto [again, againCode] = runServing(TestSupport::binary("quorvel"), {"--start-meeting-recording"});
    EXPECT_NE(againCode, 0);
    EXPECT_TRUE(again.contains("A recording is already in progress.")) << again.toStdString();
    ASSERT_TRUE(waitUntilCapturing());
    sink.say("Please send the report by Friday.");

    // The flag forwards to this instance and prints the stopped recording's id.
    auto [stopped, stoppedCode] = runServing(TestSupport::binary("quorvel"), {"--stop-meeting-recording"});
    ASSERT_EQ(stoppedCode, 0) << stopped.toStdString();
    const QString id = stopped.split('\n').last().trimmed();
    expectStoredWithSpeech(id);

    auto [nothing, nothingCode] = dbus("StopMeetingRecording");
    EXPECT_NE(nothingCode, 0);
    EXPECT_TRUE(nothing.contains("Nothing is currently recording.")) << nothing.toStdString();
    auto [emptyText, emptyCode] = runServing(TestSupport::binary("quorvel"), {"--read-text-aloud", "   "});
    EXPECT_NE(emptyCode, 0);
    EXPECT_TRUE(emptyText.contains("Text is empty")) << emptyText.toStdString();
}

TEST(AppInstanceArguments, FlagsForTheRunningInstance)
{
    const auto request = AppInstanceService::parseArguments({"quorvel", "--read-text-aloud", "Hello there", "--start-meeting-recording"});
    EXPECT_EQ(request.readTextAloud, "Hello there");
    EXPECT_TRUE(request.startMeetingRecording);
    EXPECT_FALSE(request.stopMeetingRecording);
    EXPECT_FALSE(request.isEmpty());
    EXPECT_EQ(AppInstanceService::parseArguments({"quorvel", "--read-text-aloud=Hi"}).readTextAloud, "Hi");
    EXPECT_EQ(AppInstanceService::parseArguments({"quorvel", "--read-text-aloud"}).readTextAloud, "");
    EXPECT_TRUE(AppInstanceService::parseArguments({"quorvel", "--stop-meeting-recording"}).stopMeetingRecording);
    EXPECT_TRUE(AppInstanceService::parseArguments({"quorvel"}).isEmpty());
    EXPECT_FALSE(AppInstanceService::parseArguments({"quorvel"}).background);
    EXPECT_TRUE(AppInstanceService::parseArguments({"quorvel", "--background"}).background);
}
