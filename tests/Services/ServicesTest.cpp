// The test services that `make test` starts are real: a key sent with XTest arrives, a D-Bus
// peer answers a call, and audio played into the null sink comes back from the microphone.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "AnotherAppProcess.h"
#include "Platform/AudioFile.h"
#include "TestSupport.h"

#include <csignal>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <pulse/error.h>
#include <pulse/simple.h>

using TestSupport::Service;

TEST(Services, XTestKeyArrivesAsRawEvent)
{
    QUORVEL_REQUIRE_SERVICE(Service::X11);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int opcode = 0, event = 0, error = 0, major = 2, minor = 2;
    ASSERT_TRUE(XQueryExtension(display, "XInputExtension", &opcode, &event, &error));
    ASSERT_EQ(XIQueryVersion(display, &major, &minor), Success);
    int xtestEvent, xtestError, xtestMajor, xtestMinor;
    ASSERT_TRUE(XTestQueryExtension(display, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor));

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);

    const KeyCode code = XKeysymToKeycode(display, XK_F7);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);

    bool pressed = false, released = false;
    QDeadlineTimer deadline(3000);
    while (!(pressed && released) && !deadline.hasExpired()) {
        while (XPending(display)) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.xcookie.type == GenericEvent && ev.xcookie.extension == opcode && XGetEventData(display, &ev.xcookie)) {
                auto* raw = static_cast<XIRawEvent*>(ev.xcookie.data);
                if (raw->detail == code) {
                    pressed |= ev.xcookie.evtype == XI_RawKeyPress;
                    released |= ev.xcookie.evtype == XI_RawKeyRelease;
                }
                XFreeEventData(display, &ev.xcookie);
            }
        }
        QThread::msleep(5);
    }
    XCloseDisplay(display);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(released);
}

namespace {
class EchoAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quorvel.TestEcho")
public:
    explicit EchoAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
public slots:
    QString Echo(const QString& text) { return text + QStringLiteral(" back"); }
};
}

TEST(Services, DBusPeerRoundTrip)
{
    QUORVEL_REQUIRE_SERVICE(Service::DBus);
    QObject target;
    new EchoAdaptor(&target);
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.quorvel.TestEcho")));
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/echo"), &target));

    // A separate process calls us, so the answer really crosses the bus.
    QProcess peer;
    peer.start(QStringLiteral("dbus-send"), {"--session", "--print-reply", "--dest=org.quorvel.TestEcho", "/echo",
                                            "org.quorvel.TestEcho.Echo", "string:ping"});
    ASSERT_TRUE(TestSupport::waitFor([&] { return peer.state() == QProcess::NotRunning; }, std::chrono::seconds(10)));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    EXPECT_TRUE(peer.readAllStandardOutput().contains("ping back"));
    bus.unregisterObject(QStringLiteral("/echo"));
    bus.unregisterService(QStringLiteral("org.quorvel.TestEcho"));
}

TEST(Services, AudioPlayedIntoTheNullSinkIsCapturedWithItsLength)
{
    QUORVEL_REQUIRE_SERVICE(Service::Pulse);
    constexpr int toneSamples = 8000; // 0.5 s
    std::vector<float> tone(toneSamples);
    for (int i = 0; i < toneSamples; ++i)
        tone[size_t(i)] = (i / 8) % 2 ? 0.5f : -0.5f; // every sample well above the threshold
    QTemporaryDir dir;
    QFile wav(dir.filePath("tone.wav"));
    ASSERT_TRUE(AudioFile::writePcm16Wav(wav.fileName(), tone, 16000).has_value());

    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, 16000, 1};
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = 16000 * 4 / 50;
    int error = 0;
    pa_simple* rec = pa_simple_new(nullptr, "quorvel-test", PA_STREAM_RECORD, nullptr, "capture", &sampleFormat, nullptr, &attr, &error);
    ASSERT_NE(rec, nullptr) << pa_strerror(error);

    std::vector<float> captured(16000 * 3);
    QProcess player;
    size_t got = 0;
    const size_t chunk = 320;
    // Record a little before starting playback, then for the rest of 3 s.
    while (got < captured.size()) {
        if (got == 3200)
            player.start(QStringLiteral("paplay"), {"--latency-msec=1000", "--device=virtmic", wav.fileName()});
        ASSERT_EQ(pa_simple_read(rec, captured.data() + got, chunk * sizeof(float), &error), 0) << pa_strerror(error);
        got += chunk;
    }
    pa_simple_free(rec);
    player.waitForFinished(5000);
    EXPECT_EQ(player.exitCode(), 0);

    qsizetype first = -1, last = -1;
    for (size_t i = 0; i < captured.size(); ++i)
        if (std::fabs(captured[i]) > 0.05f) {
            if (first < 0) first = qsizetype(i);
            last = qsizetype(i);
        }
    ASSERT_GE(first, 0) << "nothing was captured from the null sink's monitor";
    // Under load the server may trim a few milliseconds at the edges of a new stream.
    EXPECT_NEAR(double(last - first + 1), double(toneSamples), 160.0);
}

// The helper app answers each command with one line: an answer that comes after its command
// gave up waiting is dropped, never read as the answer to the next command.
TEST(Services, AHelperAnswerThatComesLateIsNotTakenForTheNextCommand)
{
    QUORVEL_REQUIRE_SERVICE(Service::X11);
    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    app.command("set line " + AnotherAppProcess::quoted("first"));
    TestSupport::StoppedProcess stopped(app.pid());
    ASSERT_TRUE(stopped.sent()) << "the helper had gone";
    ASSERT_TRUE(stopped.waitUntilStopped()) << "the helper did not stop";
    EXPECT_TRUE(app.command("get line", 300).isEmpty()) << "a stopped helper answers nothing";
    ASSERT_TRUE(stopped.isStopped()) << "the helper was continued while its silence was read";
    ASSERT_TRUE(stopped.resume());
    EXPECT_EQ(app.command("set line " + AnotherAppProcess::quoted("second")).value("ok").toBool(), true);
    EXPECT_EQ(app.fieldText("line"), "second");
}

#include "ServicesTest.moc"
