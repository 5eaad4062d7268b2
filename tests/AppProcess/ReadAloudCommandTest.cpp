// Reading aloud out of the box: on a fresh profile, with no voice downloaded and none chosen,
// `quorvel --read-text-aloud` is accepted and the system voice speaks. What the app plays is
// heard on a sound card of the test's own (a null sink, recorded through its monitor).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "RunningApp.h"
#include "TestSupport.h"

#include <cmath>
#include <cstring>

using namespace std::chrono_literals;

namespace {
/// A null sink loaded for the test and unloaded after it.
class TestSpeakers {
public:
    explicit TestSpeakers(const QString& name) : m_name(name)
    {
        QProcess load;
        load.start("pactl", {"load-module", "module-null-sink", "sink_name=" + name, "rate=16000", "channels=1"});
        if (load.waitForFinished(10000) && load.exitCode() == 0)
            m_module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
    }
    bool isLoaded() const { return !m_module.isEmpty(); }
    QString name() const { return m_name; }
    ~TestSpeakers()
    {
        if (m_module.isEmpty())
            return;
        QProcess unload;
        unload.start("pactl", {"unload-module", m_module});
        unload.waitForFinished(10000);
    }

private:
    QString m_name;
    QString m_module;
};

/// The loudest 50 ms of 16-bit mono audio at 16 kHz, as a root mean square from 0 to 1.
double loudest(const QByteArray& pcm)
{
    const qsizetype frames = pcm.size() / 2;
    const qsizetype window = 800;
    double best = 0;
    for (qsizetype start = 0; start + window <= frames; start += window) {
        double sum = 0;
        for (qsizetype i = start; i < start + window; ++i) {
            qint16 sample = 0;
            std::memcpy(&sample, pcm.constData() + 2 * i, 2);
            sum += double(sample) * sample;
        }
        best = std::max(best, std::sqrt(sum / window) / 32768.0);
    }
    return best;
}
}

TEST(ReadAloudCommand, AFreshProfileIsReadAloudByTheSystemVoice)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    TestSpeakers speakers("quorvel-read-aloud-command-test");
    ASSERT_TRUE(speakers.isLoaded()) << "pactl could not load a null sink";

    QProcessEnvironment env;
    env.insert("PULSE_SINK", speakers.name());
    RunningApp app("offscreen", {"--background"}, env); // nothing stored: no voice chosen or downloaded
    ASSERT_TRUE(app.waitForOutput("starting")) << app.output.toStdString();
    // The app is up once its main thread answers (a stop with nothing recording changes nothing).
    const QDBusMessage ping = QDBusMessage::createMethodCall("com.halcyra.app", "/com/halcyra/app", "com.halcyra.app", "StopMeetingRecording");
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ping, QDBus::Block, 2000);
        return reply.type() == QDBusMessage::ReplyMessage
            || (reply.type() == QDBusMessage::ErrorMessage && !reply.errorName().endsWith("NoReply") && !reply.errorName().endsWith("ServiceUnknown"));
    }, 30s)) << app.output.toStdString();

    QProcess heard;
    heard.start("parec", {"--device=" + speakers.name() + ".monitor", "--format=s16le", "--rate=16000", "--channels=1", "--latency-msec=20"});
    ASSERT_TRUE(heard.waitForStarted(5000));
    QByteArray audio;
    TestSupport::waitFor([&] { audio += heard.readAllStandardOutput(); return audio.size() > 3200; }, 10s); // the monitor delivers

    QProcess command;
    command.setProcessEnvironment(appEnvironment());
    command.start(TestSupport::binary("quorvel"), {"--read-text-aloud", "Hello there. This sentence is read aloud out of the box."});
    ASSERT_TRUE(command.waitForFinished(30000));
    EXPECT_EQ(command.exitCode(), 0) << command.readAllStandardError().toStdString();

    const bool spoken = TestSupport::waitFor([&] { audio += heard.readAllStandardOutput(); return loudest(audio) > 0.02; }, 30s);
    heard.kill();
    heard.waitForFinished(5000);
    app.output += app.process.readAll();
    EXPECT_TRUE(spoken) << "nothing was heard (loudest " << loudest(audio) << " in " << audio.size() / 32000.0 << " s); the app said:\n"
                        << app.output.toStdString();
}
