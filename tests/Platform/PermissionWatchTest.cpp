// The permission watch against a sound server of its own (a second PulseAudio on a socket in a
// temporary folder, so the session's server, which other tests record from, is left alone) and
// the session bus: a new source, the server going and coming back, and the accessibility bus's
// switch each give a change, and nothing else does.

#include "Platform/PermissionWatch.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A PulseAudio server on `folder`/native, with its own runtime folder.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(const QString& folder) : m_folder(folder) {}
    ~PrivateSoundServer() { stop(); }

    QString address() const { return QStringLiteral("unix:") + m_folder + QStringLiteral("/native"); }

    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder + QStringLiteral("/runtime"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // the session's server holds its bus name
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                        QStringLiteral("--disallow-exit"), QStringLiteral("--disable-shm"),
                        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_folder + QStringLiteral("/native")});
        return m_server.waitForStarted(10000) && TestSupport::waitFor([this] { return answers(); }, 30s);
    }
    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
        m_server.waitForFinished(5000);
        QFile::remove(m_folder + QStringLiteral("/native")); // as a server that crashed may leave it
    }
    bool pactl(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), address()} + arguments);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

private:
    bool answers() { return QFileInfo::exists(m_folder + QStringLiteral("/native")) && pactl({QStringLiteral("info")}); }

    QString m_folder;
    QProcess m_server;
};

void emitAccessibilityStatus(bool enabled)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.a11y.Status") << QVariantMap{{QStringLiteral("IsEnabled"), enabled}} << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace

TEST(PermissionWatch, FollowsTheSoundServerAndTheAccessibilityBus)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        GTEST_SKIP() << "pulseaudio is not installed";
    QTemporaryDir folder;
    PrivateSoundServer server(folder.path());
    ASSERT_TRUE(server.start());
    const QByteArray sessionServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.address().toUtf8());
    auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", sessionServer); });

    PermissionWatch watch;
    int changes = 0;
    QObject::connect(&watch, &PermissionWatch::changed, [&] { ++changes; });
    EXPECT_EQ(PermissionWatch::soundServerFolder(), folder.path());
    ASSERT_TRUE(TestSupport::waitFor([&] { return watch.followsSoundServer(); }, 30s));
    QTest::qWait(200);
    EXPECT_EQ(changes, 0); // following the server is no change in itself

    // A microphone added (a sink, with its monitor source) and removed.
    ASSERT_TRUE(server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=added")}));
    ASSERT_TRUE(TestSupport::waitFor([&] { return changes >= 1; }, 20s));
    const int afterAdding = changes;
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
    ASSERT_TRUE(TestSupport::waitFor([&] { return changes > afterAdding; }, 20s));

    // The server goes: a change, and its folder is watched for its return.
    const int beforeStop = changes;
    server.stop();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !watch.followsSoundServer() && changes > beforeStop; }, 20s));
    const int whileGone = changes;
    QTest::qWait(300);
    EXPECT_EQ(changes, whileGone);
    // It comes back on the same socket: followed again, and a change.
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(TestSupport::waitFor([&] { return watch.followsSoundServer() && changes > whileGone; }, 30s));

    // The accessibility bus switched.
    const int beforeSwitch = changes;
    emitAccessibilityStatus(true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return changes > beforeSwitch; }, 10s));
}
