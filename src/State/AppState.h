#pragma once
// The app state: owned by the main thread, it owns the engines and wires the services to the
// state that windows, panels and overlays show. That state lives in small feature objects, one
// per feature, each a QObject with getters, setters and `...Changed` signals (see StateObject.h):
//
//   windowState()        WindowState        the selected tab, the sheets' flags, the result overlay
//   notices()            Notices            toasts and one-time hints
//   permissionStatus()   PermissionStatus   microphone, accessibility, input monitoring
//   modelSelection()     ModelSelection     selected, downloaded and downloading models
//   dictationStatus()    DictationStatus    the live dictation
//   dictationSettings()  DictationSettings  what a dictation does, as the user set it
//   meetingState()       MeetingState       speaker separation and its transcript
//   readAloudStatus()    ReadAloudStatus    reading aloud and the speech rate
//   voiceLibrary()       VoiceLibrary       the user's voices and the selected voice
//   autoCompleteState()  AutoCompleteState  autocomplete and its settings
//
// A screen is handed the objects it shows; the operations here (dictation and read-aloud
// control, the model rescan and preload) change them. docs/STATE.md lists where each member of
// the earlier single state went.
//
// Construction applies the start-up corrections of stored settings (see the .cpp), creates the
// engines, mirrors their state, follows the active application and loads the user's voices.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "Base/AppStateTypes.h"
#include "Base/DebugConsole.h"
#include "Dictation/DictationEngine.h"
#include "Models/ModelDownloadCoordinator.h"
#include "Platform/ReadAloudLimits.h"
#include "Platform/SettingsStore.h"
#include "Platform/Workspace.h"
#include "Speech/ReadAloudEngine.h"
#include "Speech/VoiceOption.h"
#include "State/AutoCompleteState.h"
#include "State/DictationControl.h"
#include "State/ReadAloudControl.h"
#include "State/DictationSettings.h"
#include "State/DictationStatus.h"
#include "State/MeetingState.h"
#include "State/ModelSelection.h"
#include "State/Notices.h"
#include "State/PermissionStatus.h"
#include "State/ReadAloudStatus.h"
#include "State/StateObject.h"
#include "State/VoiceLibrary.h"
#include "State/WindowState.h"

struct DictationContext;   // captured when a dictation starts (system integration)
class Clock;
class ModelManager;

class AppState : public QObject, public DictationControl, public ReadAloudControl {
    Q_OBJECT
public:
    using AgentResultContent = WindowState::AgentResultContent;

    /// What the state needs of the model catalogue and the model manager.
    struct ModelAccess {
        /// The catalogue has an entry with this id. Unset: no catalogue, the language-model id
        /// correction is skipped (an id is never reset for want of a catalogue).
        std::function<bool(const QString& id)> hasDefinition;
        /// The ids whose files are complete on disk. Unset: no model manager (the empty set).
        std::function<QSet<QString>()> downloadedModels;
        /// Rebuilds the downloaded set from the disk.
        std::function<void()> rescanDownloadedModels;
        /// A Parakeet or Nemotron model has any of its folders on disk.
        std::function<bool(const QString& id)> speechToolkitModelExists;
        /// Calls `handler` after each change of the downloaded set (on the manager's thread);
        /// returns the connection, which the state keeps.
        std::function<QMetaObject::Connection(QObject* context, std::function<void()> handler)> onDownloadedModelsChanged;
    };

    /// What the speech-model preload needs of the recognition engines and the memory manager.
    struct SpeechModelLoading {
        enum class Engine { parakeet, nemotron, whisper };
        using Completion = std::function<void(std::optional<QString> error)>;
        std::function<bool(Engine)> isLoaded;
        /// The Whisper engine knows this model id.
        std::function<bool(const QString& id)> whisperModelKnown;
        /// The Whisper model's folder exists on disk.
        std::function<bool(const QString& id)> whisperModelFolderExists;
        /// Loads the model (Parakeet: `v2` when `parakeetV2`; Nemotron: chunk size from the
        /// selected model, no download) and reports on the main thread: none, or the error text.
        std::function<void(Engine, const QString& modelId, bool parakeetV2, Completion)> load;
        /// Records "used now" for the idle unloading of the memory manager.
        std::function<void(Engine)> recordUsage;
    };

    /// What the dictation control needs of the engines and the permission service. Every
    /// completion runs on the main thread. Unset members fall back to the state's own engines.
    struct DictationAccess {
        using Done = std::function<void()>;
        /// Starts recording; `done` once the recorder runs (or failed, which the engine reports).
        std::function<void(Done)> startListening;
        /// Stops recording; `done` after the recording was transcribed and delivered.
        std::function<void(Done)> stopListening;
        std::function<void(bool)> setEnableDiarization;
        /// Asks for the microphone; reports whether it was granted.
        std::function<void(std::function<void(bool granted)>)> requestMicrophonePermission;
        /// Stops reading aloud; `done` when it stopped.
        std::function<void(Done)> stopReadAloud;
    };

    /// What reading aloud and the text import need of the desktop. Every completion runs on the
    /// main thread. Unset members use the system: the permissions service, the accessibility
    /// text helper, a file dialog and the desktop's beep.
    struct ReadAloudAccess {
        /// Its text, none (nothing selected), or that it was refused by its length before it was read.
        using SelectedText = std::function<void(ReadAloudLimits::Selection)>;
        /// Whether the selected text of another app may be read.
        std::function<bool()> hasAccessibilityPermission;
        /// Asks for accessibility and shows where to grant it.
        std::function<void()> requestAccessibilityPermission;
        /// The selected text of `app` (none: the frontmost app), or none; at most the limit of
        /// ReadAloudLimits.
        std::function<void(const std::optional<Workspace::RunningApplication>& app, SelectedText)> getSelectedText;
        /// Runs the open dialog with `message` and the file filters; the chosen path, or none.
        std::function<std::optional<QString>(const QString& message, const QStringList& filters)> chooseFile;
        std::function<void()> beep;
    };

    struct Dependencies {
        SettingsStore* settings = nullptr;       ///< default: the shared store
        Clock* clock = nullptr;                  ///< default: the shared clock
        DebugConsole* debug = nullptr;           ///< default: the shared console
        Workspace* workspace = nullptr;          ///< default: the shared workspace
        std::function<quint64()> physicalMemoryBytes; ///< default: the system's physical memory
        std::optional<ModelAccess> models;       ///< default: the shared model manager
        std::optional<SpeechModelLoading> speech; ///< default: the shared recognition engines
        std::optional<DictationAccess> dictation; ///< default: the state's own engines
        std::optional<ReadAloudAccess> readAloud; ///< default: the system (see ReadAloudAccess)
        QString dataFolder;                      ///< default: AppPaths::dataFolder()
    };

    /// One setting the state publishes: its member, its key, type and default (as the settings
    /// tables declare them) and the signal that tells it changed.
    using SettingDefinition = StateObject::SettingDefinition;
    /// Every setting the state and its feature objects publish, object by object.
    static const QList<SettingDefinition>& settingsTable();

    AppState();
    explicit AppState(Dependencies dependencies, QObject* parent = nullptr);
    ~AppState() override;
    static AppState& shared();

    static constexpr double llmMemoryThresholdGiB = 18.0;
    /// "gemma-4-e4b-it-qat-4bit" from 18 GiB up, else "gemma-4-e2b-it-qat-4bit".
    static QString memoryDependentDefaultModel(double memoryGiB);
    /// Physical memory of this machine in bytes.
    static quint64 systemPhysicalMemory();

    // ---- the feature objects ---------------------------------------------------------------------
    /// Windows and sheets: the selected tab, the sheets' flags, the agent result overlay.
    WindowState& windowState() const { return *m_windowState; }
    /// Toasts and one-time hints.
    Notices& notices() const { return *m_notices; }
    /// The app's copies of the microphone, accessibility and input-monitoring permissions.
    PermissionStatus& permissionStatus() const { return *m_permissionStatus; }
    /// The selected models and the downloaded and downloading ones.
    ModelSelection& modelSelection() const { return *m_modelSelection; }
    /// The live dictation: its state, transcript, audio level, mode and status line.
    DictationStatus& dictationStatus() const { return *m_dictationStatus; }
    /// What a dictation does: the shortcuts, language, punctuation, enhancement, context and overlay settings.
    DictationSettings& dictationSettings() const { return *m_dictationSettings; }
    /// Speakers and meetings: the speaker separation of a dictation and its result.
    MeetingState& meetingState() const { return *m_meetingState; }
    /// Reading aloud: whether it reads, generates or pauses, its progress, text and error, and the speech rate.
    ReadAloudStatus& readAloudStatus() const { return *m_readAloudStatus; }
    /// The user's voices, the selected voice and the voice files.
    VoiceLibrary& voiceLibrary() const { return *m_voiceLibrary; }
    /// Autocomplete: whether it runs and what it shows, and its settings.
    AutoCompleteState& autoCompleteState() const { return *m_autoCompleteState; }

    // ---- plain members -------------------------------------------------------------------------
    bool pendingAgentModeActivation = false;
    std::shared_ptr<const DictationContext> capturedContext;
    DictationEngine* dictationEngine() const { return m_dictationEngine.get(); }
    /// The settings store the state binds (the dictation engine reads its per-stop settings there).
    SettingsStore& settingsStore() const { return m_settings; }
    ReadAloudEngine* readAloudEngine() const override { return m_readAloudEngine.get(); }
    /// Model downloads with their dependencies; its tables are mirrored into `activeDownloads`
    /// and `downloadedModels`, its failures become error toasts.
    ModelDownloadCoordinator& modelDownloads() { return *m_modelDownloads; }
    /// The shared model manager (none when the state was given its own model access).
    ModelManager* modelManager() const { return m_modelManager; }
    /// The most recently activated app that is not this app.
    const std::optional<Workspace::RunningApplication>& lastExternalApp() const { return m_lastExternalApp; }
    DebugConsole& debug;

    // ---- operations ----------------------------------------------------------------------------
    // Dictation control. All run on the main thread; the engine start and stop run in the
    // background and report back, and a stop's completion only acts on its own dictation.
    void startDictation() override;
    void startDictation(TranscriptionMode mode);
    void startChatDictation();
    void startDictationInternal();
    void stopDictation() override;
    void stopAll();
    /// The onboarding sheet finished: continues a pending agent dictation.
    void agentOnboardingFinished() override;
    /// The onboarding sheet was cancelled: nothing records for the pending agent dictation.
    void agentOnboardingCancelled() override { pendingAgentModeActivation = false; }
    /// Counts the dictations started; a stop completion compares it with its own.
    quint64 dictationGeneration() const { return m_dictationGeneration; }
    static QString microphoneDeniedMessage();
    static QString loadingModelStatus();

    // Read-aloud control and text import. Speech runs in the read-aloud engine; when it cannot
    // speak at all, the error toast says so.
    static constexpr const char* kokoroModelId = ModelSelection::kokoroModelId;
    /// Whether `voice` (none: the selected voice) can speak with the models on disk.
    bool isVoiceModelAvailable(const std::optional<VoiceOption>& voice) const;
    /// Reads the text selected in the last app the user worked in.
    void readSelectedTextAloud(bool streaming);
    /// Reads `text` with `voice` (none: the selected voice).
    void readAloud(const QString& text, const std::optional<VoiceOption>& voice, bool streaming) override;
    /// The selected text of `app` (none: the frontmost app), or none; asks for accessibility
    /// when it is missing (and then reads nothing).
    void captureSelectedText(const std::optional<Workspace::RunningApplication>& app, ReadAloudAccess::SelectedText completion);
    void stopReading();
    void togglePauseReading();
    /// Lets the user pick a text file and loads it as the text to read (reading does not start).
    void importTextFile();
    /// Loads the file at `path` as the text to read. False (logged, beep) when it is not UTF-8 text.
    bool importTextFile(const QString& path);

    /// Rescans the disk through the model manager and copies its set; none: the empty set.
    void refreshDownloadedModels();
    /// 1.5 s later, loads the selected speech-recognition model unless it is loaded or not on
    /// disk. Reports only to the log. Returns the timer (cancel it to skip the preload).
    quint64 preloadSTTModel();

private:
    ReadAloudAccess withSystemDefaults(ReadAloudAccess access);
    void migrateSelectedLLMModel();
    void migrateLLMDefault();
    void setupEngines();
    void resetDictationToIdle();
    /// Stops the recorder (the injected one, else the engine); `done` after it stopped.
    void stopRecorder(std::function<void()> done);
    static QString stateText(const DictationState& state);
    void startWorkspaceObserver();
    void runPreload();
    double physicalMemoryGiB() const;

    SettingsStore& m_settings;
    Clock& m_clock;
    Workspace& m_workspace;
    std::function<quint64()> m_physicalMemoryBytes;
    ModelAccess m_models;
    SpeechModelLoading m_speech;
    QString m_dataFolder;
    // The feature objects go before the engines, which report into them until they are gone.
    std::unique_ptr<WindowState> m_windowState;
    std::unique_ptr<Notices> m_notices;
    std::unique_ptr<PermissionStatus> m_permissionStatus;
    std::unique_ptr<ModelSelection> m_modelSelection;
    std::unique_ptr<DictationStatus> m_dictationStatus;
    std::unique_ptr<DictationSettings> m_dictationSettings;
    std::unique_ptr<MeetingState> m_meetingState;
    std::unique_ptr<ReadAloudStatus> m_readAloudStatus;
    std::unique_ptr<VoiceLibrary> m_voiceLibrary;
    std::unique_ptr<AutoCompleteState> m_autoCompleteState;

    std::unique_ptr<DictationEngine> m_dictationEngine;
    std::unique_ptr<ReadAloudEngine> m_readAloudEngine;
    ModelManager* m_modelManager = nullptr;
    std::unique_ptr<ModelDownloadCoordinator> m_modelDownloads;
    bool m_usesSharedModelManager = false;
    std::optional<DictationAccess> m_dictationAccess;
    ReadAloudAccess m_readAloudAccess;
    /// Passes `text` to the engine, or shows why nothing can be read.
    void speakWithEngine(const QString& text, const std::optional<VoiceOption>& voice, bool streaming);
    /// The voice check shared by the reading operations: false when the sheet was shown instead.
    /// `voice` (none: the selected one) when its model is here, else the system voice (none).
    std::optional<VoiceOption> voiceForReading(const std::optional<VoiceOption>& voice);
    quint64 m_dictationGeneration = 0;
    /// The Agent Mode setup has been offered in this run (a hint after the first agent dictation).
    bool m_agentSetupOffered = false;
    void offerAgentSetupWhenDelivered();
    std::optional<Workspace::RunningApplication> m_lastExternalApp;
    QMetaObject::Connection m_workspaceObserver;
    QList<QMetaObject::Connection> m_cancellables;
};
