// The Microphone tab against the test services' sound server: a second source is listed by its
// description and stored by its name, and a dictation records from it (its own sample rate
// shows it); a source that is gone falls back to the default one.

#include "Dictation/DictationEngine.h"
#include "Platform/AudioSources.h"
#include "UI/Settings/MicrophoneSettingsTab.h"

#include <QComboBox>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "SettingsWorld.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {
/// A null source loaded for the test and unloaded after it.
struct SecondSource {
    QString module;
    static constexpr int rate = 11025;
    bool load()
    {
        QProcess p;
        p.start("pactl", {"load-module", "module-null-source", "source_name=quorvel_second_mic", QStringLiteral("rate=%1").arg(rate), "channels=1"});
        if (!p.waitForFinished(10000) || p.exitCode() != 0)
            return false;
        module = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return !module.isEmpty();
    }
    ~SecondSource()
    {
        if (!module.isEmpty())
            QProcess::execute("pactl", {"unload-module", module});
    }
};

double recordedRate(const QString& microphone)
{
    DictationEngine::Dependencies d;
    d.recognizers = DictationEngine::Recognizers{};
    d.delivery = DictationEngine::Delivery{};
    d.temporaryFolder = TestSupport::homeFolder();
    DictationEngine engine(
        [microphone] {
            DictationEngine::Inputs in;
            in.microphone = microphone;
            return in;
        },
        d);
    bool started = false;
    engine.startListening([&] { started = true; });
    EXPECT_TRUE(TestSupport::waitFor([&] { return started; }, std::chrono::seconds(10)));
    EXPECT_TRUE(engine.isListening());
    EXPECT_TRUE(TestSupport::waitFor([&] { return !engine.recordedSamples().empty(); }, std::chrono::seconds(10)));
    const double rate = engine.recordingSampleRate();
    bool stopped = false;
    engine.stopListening([&] { stopped = true; });
    EXPECT_TRUE(TestSupport::waitFor([&] { return stopped; }, std::chrono::seconds(10)));
    return rate;
}
}

TEST(MicrophoneSources, ASecondSourceIsListedChosenAndRecordedByDictation)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    SecondSource second;
    ASSERT_TRUE(second.load());
    const auto sources = AudioSources::list();
    ASSERT_TRUE(sources);
    QString description;
    for (const AudioSources::Source& s : *sources) {
        if (s.name == "quorvel_second_mic")
            description = s.description;
        EXPECT_FALSE(s.name.endsWith(".monitor")) << s.name.toStdString();
    }
    EXPECT_FALSE(description.isEmpty());
    EXPECT_NE(description, "quorvel_second_mic"); // the server's description, not the name

    SettingsWorld w;
    w.world.store().setString("preferredMicDevice", "a-mic-that-was-unplugged");
    MicrophoneSettingsPlaceholder tab(w.context());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab.isListing(); }, 30s));
    QComboBox* picker = tab.picker();
    EXPECT_EQ(picker->itemText(0), "System Default");
    EXPECT_EQ(picker->currentIndex(), -1);
    const int index = SettingsForm::indexOfData(picker, QStringLiteral("quorvel_second_mic"));
    ASSERT_GT(index, 0);
    EXPECT_EQ(picker->itemText(index), description);
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    EXPECT_EQ(w.world.store().stringOr("preferredMicDevice", ""), "quorvel_second_mic");

    EXPECT_EQ(recordedRate("quorvel_second_mic"), SecondSource::rate);
    const double fallback = recordedRate("a-mic-that-was-unplugged");
    EXPECT_GT(fallback, 0);
    EXPECT_NE(fallback, SecondSource::rate);
}

TEST(MicrophoneSettings, WithoutASoundServerOnlyTheDefaultIsOffered)
{
    SettingsWorld w;
    MicrophoneSettingsPlaceholder::sourceLister() = [] { return std::expected<QList<AudioSources::Source>, AudioSources::Error>(
                                                             std::unexpected(AudioSources::Error::serverUnavailable)); };
    MicrophoneSettingsPlaceholder tab(w.context());
    MicrophoneSettingsPlaceholder::sourceLister() = [] { return AudioSources::list(); };
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab.isListing(); }, 30s));
    EXPECT_EQ(tab.picker()->count(), 1);
    EXPECT_EQ(tab.picker()->currentText(), "System Default");
    EXPECT_TRUE(labelTexts(&tab).contains("The sound server is not running."));
}

// The sound server is asked off the screen's thread: the tab is up (with the system default and
// a line saying it is looking) while the server has not answered, and fills in once it has.
TEST(MicrophoneSettings, TheSourcesAreListedOffTheScreensThread)
{
    SettingsWorld w;
    w.world.store().setString("preferredMicDevice", "usb-mic");
    std::mutex mutex;
    std::condition_variable wake;
    bool answer = false;
    std::atomic<bool> askedOnScreenThread{false};
    QThread* screen = QThread::currentThread();
    MicrophoneSettingsPlaceholder::sourceLister() = [&]() -> MicrophoneSettingsPlaceholder::Sources {
        askedOnScreenThread = QThread::currentThread() == screen;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, 30s, [&] { return answer; }); // a server that takes its time
        return QList<AudioSources::Source>{{"usb-mic", "USB Microphone"}};
    };
    MicrophoneSettingsPlaceholder tab(w.context());
    MicrophoneSettingsPlaceholder::sourceLister() = [] { return AudioSources::list(); };
    EXPECT_FALSE(askedOnScreenThread.load());
    EXPECT_TRUE(tab.isListing());
    EXPECT_EQ(tab.picker()->count(), 1);
    EXPECT_TRUE(labelTexts(&tab).contains("Looking for microphones…"));
    {
        std::lock_guard lock(mutex);
        answer = true;
    }
    wake.notify_all();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab.isListing(); }, 30s));
    ASSERT_EQ(tab.picker()->count(), 2);
    EXPECT_EQ(tab.picker()->currentText(), "USB Microphone");
    EXPECT_TRUE(labelTexts(&tab).contains("1 microphone found."));
}
