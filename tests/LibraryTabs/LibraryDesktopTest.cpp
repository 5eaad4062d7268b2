// The Library's rows reaching the desktop for real: "Open in Editor" runs the default handler
// that the user's mimeapps.list names for the file's type, "Show in File Manager" reaches the
// file manager's D-Bus interface (a stand-in on the private session bus), and "Read Aloud"
// plays the system voice (espeak-ng) into the null sink of the test services.

#include "Meetings/MeetingStorage.h"
#include "App/ScreenDependencies.h"
#include "State/AppState.h"
#include "UI/Kit/ListScreenWidgets.h"
#include "UI/MainWindow/Library/LibraryFileRow.h"
#include "UI/MainWindow/Library/LibraryListView.h"
#include "UI/MainWindow/Library/LibraryView.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include "App/AppStateFixture.h"
#include "LibraryTestSupport.h"
#include "UI/UITestSupport.h"

using namespace LibraryTest;
using namespace std::chrono_literals;

namespace {
/// The file manager's interface: records the items it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown() const
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public slots:
    void ShowItems(const QStringList& uris, const QString&)
    {
        QMutexLocker lock(&m_mutex);
        m_shown += uris;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_shown;
};

/// The stand-in as another peer of the session bus, answering from a thread of its own.
class RunningFileManager {
public:
    RunningFileManager() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("library-file-manager")))
    {
        m_thread.start();
        m_manager = new FakeFileManager;
        m_manager->moveToThread(&m_thread);
        m_registered = m_bus.isConnected() && m_bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), m_manager, QDBusConnection::ExportAllSlots)
                    && m_bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~RunningFileManager()
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("library-file-manager"));
        m_manager->deleteLater();
        m_thread.quit();
        m_thread.wait();
    }
    bool isRegistered() const { return m_registered; }
    QStringList shown() const { return m_manager->shown(); }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    FakeFileManager* m_manager = nullptr;
    bool m_registered = false;
};

struct LibraryDesktop : testing::Test {
    AppStateWorld world;
    AppState* state = nullptr;
    std::unique_ptr<LibraryView> view;

    void open(ScreenServices services)
    {
        world.store().setString("selectedVoiceId", "system:en"); // a voice that needs no model
        state = &world.make();
        view = std::make_unique<LibraryView>(ScreenDependencies::libraryTab(*state), services);
        view->resize(900, 600);
        view->show();
        settle();
    }
    void TearDown() override
    {
        view.reset();
        MeetingStorage::shared().waitForSaves();
    }
    LibraryFileRow* firstRow() { return view->list()->rows().value(0); }
    static QAction* entry(LibraryFileRow* row, QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

QString pactl(const QStringList& args)
{
    QProcess p;
    p.start("pactl", args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

/// The sink this process plays into, or empty.
QString ownPlaybackSink()
{
    const QJsonArray inputs = QJsonDocument::fromJson(pactl({"-f", "json", "list", "sink-inputs"}).toUtf8()).array();
    const QJsonArray sinks = QJsonDocument::fromJson(pactl({"-f", "json", "list", "sinks"}).toUtf8()).array();
    for (const QJsonValue& v : inputs) {
        const QJsonObject o = v.toObject();
        if (o["properties"].toObject()["application.process.id"].toString() != QString::number(QCoreApplication::applicationPid()))
            continue;
        for (const QJsonValue& s : sinks)
            if (s.toObject()["index"].toInt() == o["sink"].toInt())
                return s.toObject()["name"].toString();
    }
    return {};
}
}

TEST_F(LibraryDesktop, OpenInEditorRunsTheDefaultApplicationOfTheFilesType)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    if (QStandardPaths::findExecutable("xdg-open").isEmpty())
        GTEST_SKIP() << "xdg-open (xdg-utils) is not installed";
    const QString root = TestSupport::homeFolder() + "/desktop";
    const QString out = root + "/opened.txt";
    write(root + "/handler.sh", QString("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(out).toUtf8());
    QFile::setPermissions(root + "/handler.sh", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    write(root + "/data/applications/quorvel-test-editor.desktop",
          QString("[Desktop Entry]\nType=Application\nName=Test editor\nExec=%1 %f\nMimeType=text/plain;\n").arg(root + "/handler.sh").toUtf8());
    write(root + "/config/mimeapps.list", "[Default Applications]\ntext/plain=quorvel-test-editor.desktop\n");
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_DATA_DIRS", (root + "/data:/usr/share").toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");

    const QString transcript = exportFile("Transcripts", "standup notes.txt");
    write(transcript, "Ship on Thursday");
    open(ServiceCalls().services());
    const auto menu = firstRow()->makeMenu();
    entry(firstRow(), menu.get(), "Open in Editor")->trigger();
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFileInfo::exists(out); }, 15s)) << "the handler did not run";
    EXPECT_EQ(read(out), transcript.toUtf8());
    EXPECT_FALSE(state->notices().errorToast().has_value());
}

TEST_F(LibraryDesktop, ShowInFileManagerReachesTheFileManagerOnTheSessionBus)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    RunningFileManager manager;
    ASSERT_TRUE(manager.isRegistered());
    const QString audio = exportFile("Audio", "take one.wav");
    write(audio, QByteArray(64, '\0'));
    open(ScreenServices::system());
    const auto menu = firstRow()->makeMenu();
    entry(firstRow(), menu.get(), "Show in File Manager")->trigger();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !manager.shown().isEmpty(); }, 10s));
    EXPECT_EQ(manager.shown(), QStringList{QUrl::fromLocalFile(audio).toString()});
}

TEST_F(LibraryDesktop, ReadAloudPlaysTheSystemVoiceIntoTheNullSink)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    write(exportFile("Transcripts", "note.txt"),
          "The quick brown fox jumps over the lazy dog, and then it runs all the way home across the long green field.");
    open(ServiceCalls().services());
    const QString defaultSink = pactl({"get-default-sink"});
    ASSERT_FALSE(defaultSink.isEmpty());
    firstRow()->setHovered(true);
    SymbolToolButton* read = nullptr;
    for (SymbolToolButton* b : firstRow()->buttons())
        if (b->toolTip() == "Read Aloud")
            read = b;
    ASSERT_NE(read, nullptr);
    // The sink's monitor is recorded from before the reading on, at a short latency, as a sound
    // card's own reader would: at the sound server's default (2 s) a recorder of a null sink's
    // monitor misses what the sink rewrites as a stream starts or comes back after running dry,
    // and a reading on a busy machine is such pieces. The reading starts once the monitor
    // delivers (a tenth of a second recorded).
    QProcess record;
    record.start("parec", {"--latency-msec=20", "--device=" + defaultSink + ".monitor", "--format=s16le", "--channels=1", "--rate=16000", "--raw"});
    ASSERT_TRUE(record.waitForStarted());
    qint64 recorded = 0;
    qint16 loudest = 0;
    QByteArray odd; // a sample split between two reads
    auto heard = [&] {
        const QByteArray bytes = odd + record.readAllStandardOutput();
        recorded += bytes.size() - odd.size();
        const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
        for (qsizetype i = 0; i < bytes.size() / 2; ++i)
            loudest = std::max<qint16>(loudest, qint16(std::abs(samples[i])));
        odd = bytes.size() % 2 ? bytes.right(1) : QByteArray();
        return loudest;
    };
    ASSERT_TRUE(TestSupport::waitFor([&] {
        heard();
        return recorded >= 3200;
    }, 30s)) << "the sink's monitor delivered nothing: " << record.readAllStandardError().toStdString();
    read->click();
    ReadAloudEngine* engine = state->readAloudEngine();
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine->isReading(); }, 30s)) << "nothing is read";
    EXPECT_TRUE(state->readAloudStatus().currentReadingText().startsWith("The quick brown fox"));
    QString sink;
    EXPECT_TRUE(TestSupport::waitFor([&] { return !(sink = ownPlaybackSink()).isEmpty(); }, 30s)) << "no playback stream";
    EXPECT_EQ(sink, defaultSink) << "the speech goes to the default output";
    // What the sink plays is not silence.
    TestSupport::waitFor([&] { return heard() > 1000; }, 20s);
    record.kill();
    record.waitForFinished();
    EXPECT_GT(loudest, 1000) << "the monitor of the sink heard nothing";
    engine->stop();
}

#include "LibraryDesktopTest.moc"
