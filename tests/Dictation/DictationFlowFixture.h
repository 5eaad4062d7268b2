#pragma once
// The dictation engine's test fixture: a fake microphone, scripted recognizers, a recording
// delivery, the fake clock and a desktop without a display. The engine's inputs are a literal
// the test changes; its reports are recorded as they leave.

#include "Base/DebugConsole.h"
#include "Dictation/DictationEngine.h"
#include "Base/FileSaveManager.h"
#include "Platform/SharedRegistry.h"
#include "TextProcessing/DictationHistory.h"

#include "DictationFakes.h"
#include "FakeWorkspace.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <cmath>

using namespace std::chrono_literals;

namespace {

using namespace DictationFakes;
using Error = DictationEngine::DictationError;

/// The clock, log and desktop the engine runs against.
struct DictationWorld {
    DictationWorld() : debug(clock) {}
    /// The log entries published so far (advances the fake clock past the publication delay).
    QList<DebugConsole::LogEntry> logs()
    {
        clock.advance(std::chrono::milliseconds(300));
        QCoreApplication::sendPostedEvents(&debug);
        return debug.logs();
    }
    FakeClock clock;
    DebugConsole debug;
    FakeWorkspace workspace;
};

/// What the engine reported, kept the way the app shows it: the last status (a step's end
/// clears only its own status), the last toast, the last result card and the pending text.
struct Reports {
    struct Card {
        QString title, content;
        std::optional<QString> original;
        QString kind;
    };
    std::optional<QString> status;
    std::optional<QString> toast;
    QStringList toastKeys;
    std::optional<Card> card;
    std::optional<QString> pending;
    std::optional<DictationContext> context;

    void watch(DictationEngine& engine)
    {
        QObject::connect(&engine, &DictationEngine::processingStatusChanged, [this](const std::optional<QString>& s) { status = s; });
        QObject::connect(&engine, &DictationEngine::processingStatusEnded, [this](const QString& s) {
            if (status == s)
                status.reset();
        });
        QObject::connect(&engine, &DictationEngine::errorToastRequested, [this](const QString& m, const QString& key, double) {
            toast = m;
            toastKeys << key;
        });
        QObject::connect(&engine, &DictationEngine::resultCardRequested,
                         [this](const QString& t, const QString& c, const std::optional<QString>& o, const QString& k) { card = Card{t, c, o, k}; });
        QObject::connect(&engine, &DictationEngine::pendingTextReady, [this](const QString& t) { pending = t; });
        QObject::connect(&engine, &DictationEngine::capturedContextChanged,
                         [this](const std::optional<DictationContext>& c) { context = c; });
    }
};

class DictationFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        transcripts = TestSupport::homeFolder() + "/Transcripts";
        // Transcript names come from a fixed second, so same-second saves are reproducible.
        SharedRegistry::install<FileSaveManager>(std::make_unique<FileSaveManager>(
            TestSupport::homeFolder() + "/Quorvel", [] { return QDateTime(QDate(2026, 5, 4), QTime(10, 11, 12)); }));
        SharedRegistry::install<DictationHistory>(std::make_unique<DictationHistory>(TestSupport::homeFolder() + "/history"));
    }

    DictationEngine& make()
    {
        DictationEngine::Dependencies d;
        d.clock = &world.clock;
        d.debug = &world.debug;
        d.workspace = &world.workspace;
        d.recorder = [this](DictationEngine::SampleHandler handler) -> std::expected<std::unique_ptr<DictationEngine::Recorder>, Error> {
            ++opens;
            if (microphoneFails)
                return std::unexpected(Error::microphoneNotAvailable());
            feed = handler;
            return std::make_unique<FakeRecorder>(stops);
        };
        d.recognizers = recognizers.make();
        d.delivery = delivery.make();
        d.transcriptsFolder = transcripts;
        d.temporaryFolder = recordings;
        engine = std::make_unique<DictationEngine>([this] { return inputs; }, std::move(d));
        reports.watch(*engine);
        return *engine;
    }

    void start()
    {
        bool started = false;
        engine->startListening([&] { started = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return started; }, 5s));
    }
    /// One second of a 440 Hz tone at 48 kHz through the fake microphone.
    void speak()
    {
        std::vector<float> tone(48000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / 48000));
        for (size_t at = 0; at < tone.size(); at += 1024)
            feed(tone.data() + at, std::min<size_t>(1024, tone.size() - at));
    }
    void stop()
    {
        bool stopped = false;
        engine->stopListening([&] { stopped = true; });
        const bool finished = TestSupport::waitFor([&] {
            world.clock.advance(100ms);
            return stopped;
        }, 5s);
        ASSERT_TRUE(finished);
    }
    bool logged(const QString& text)
    {
        for (const auto& e : world.logs())
            if (e.message.contains(text))
                return true;
        return false;
    }
    static Workspace::RunningApplication editor() { return FakeWorkspace::app(4242, "org.example.Editor"); }

    DictationWorld world;
    DictationEngine::Inputs inputs;
    Reports reports;
    FakeRecognizers recognizers;
    FakeDelivery delivery;
    std::unique_ptr<DictationEngine> engine;
    DictationEngine::SampleHandler feed;
    std::shared_ptr<int> stops = std::make_shared<int>(0);
    int opens = 0;
    bool microphoneFails = false;
    QString transcripts;
    QString recordings = TestSupport::homeFolder(); ///< empty: the engine's own folder
};

} // namespace
