#pragma once
// A small world for AppState tests: an in-memory settings store, a fake clock, its own log, a
// workspace that emits what the test tells it, a model catalogue and manager as plain sets, and
// speech engines that record the loads they are asked for.

#include "State/AppState.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Platform/Workspace.h"

#include "StdoutCapture.h"
#include "FakeWorkspace.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QTemporaryFile>
#include <cstdio>
#include <memory>
#include <unistd.h>

struct FakeModels : QObject {
    QSet<QString> catalogue{"gemma-4-e2b-it-qat-4bit", "gemma-4-e4b-it-qat-4bit", "qwen3-4b-4bit",
                            "parakeet-tdt-v3", "parakeet-tdt-v2", "nemotron-streaming-en-560", "whisper-small-mlx"};
    QSet<QString> downloaded;
    QSet<QString> onDisk; ///< what a rescan finds
    QSet<QString> speechToolkitOnDisk;
    int rescans = 0;
    std::function<void()> changedHandler;

    AppState::ModelAccess access()
    {
        AppState::ModelAccess a;
        a.hasDefinition = [this](const QString& id) { return catalogue.contains(id); };
        a.downloadedModels = [this] { return downloaded; };
        a.rescanDownloadedModels = [this] {
            ++rescans;
            downloaded = onDisk;
        };
        a.speechToolkitModelExists = [this](const QString& id) { return speechToolkitOnDisk.contains(id); };
        a.onDownloadedModelsChanged = [this](QObject*, std::function<void()> handler) {
            changedHandler = std::move(handler);
            return QMetaObject::Connection();
        };
        return a;
    }
    void publish(const QSet<QString>& models)
    {
        downloaded = models;
        if (changedHandler)
            changedHandler();
    }
};

struct FakeSpeech {
    using Engine = AppState::SpeechModelLoading::Engine;
    QSet<Engine> loaded;
    QSet<QString> whisperKnown;
    QSet<QString> whisperOnDisk;
    struct Load {
        Engine engine;
        QString modelId;
        bool parakeetV2;
    };
    QList<Load> loads;
    std::optional<QString> failWith;
    QList<Engine> usage;

    AppState::SpeechModelLoading access()
    {
        AppState::SpeechModelLoading s;
        s.isLoaded = [this](Engine e) { return loaded.contains(e); };
        s.whisperModelKnown = [this](const QString& id) { return whisperKnown.contains(id); };
        s.whisperModelFolderExists = [this](const QString& id) { return whisperOnDisk.contains(id); };
        s.load = [this](Engine e, const QString& id, bool v2, AppState::SpeechModelLoading::Completion done) {
            loads.append({e, id, v2});
            if (!failWith)
                loaded.insert(e);
            done(failWith);
        };
        s.recordUsage = [this](Engine e) { usage.append(e); };
        return s;
    }
};

class AppStateWorld {
public:
    AppStateWorld() : settings(std::make_unique<SettingsStore>()), debug(clock) {}

    SettingsStore& store() { return *settings; }

    AppState& make(quint64 memoryGiB = 32)
    {
        AppState::Dependencies d;
        d.settings = settings.get();
        d.clock = &clock;
        d.debug = &debug;
        d.workspace = &workspace;
        d.physicalMemoryBytes = [memoryGiB] { return memoryGiB << 30; };
        d.models = models.access();
        d.speech = speech.access();
        d.dataFolder = TestSupport::homeFolder() + QStringLiteral("/data/Halcyra");
        d.readAloud = readAloud;
        d.dictation = dictation;
        state = std::make_unique<AppState>(d);
        return *state;
    }

    /// The log entries published so far (advances the fake clock past the publication delay).
    QList<DebugConsole::LogEntry> logs()
    {
        clock.advance(std::chrono::milliseconds(300));
        QCoreApplication::sendPostedEvents(&debug);
        return debug.logs();
    }

    std::unique_ptr<SettingsStore> settings;
    FakeClock clock;
    DebugConsole debug;
    FakeWorkspace workspace;
    FakeModels models;
    FakeSpeech speech;
    /// Set before `make` to give the state its own desktop for reading aloud.
    std::optional<AppState::ReadAloudAccess> readAloud;
    /// Set before `make` to give the state its own recorder and microphone answer.
    std::optional<AppState::DictationAccess> dictation;
    std::unique_ptr<AppState> state;
};

