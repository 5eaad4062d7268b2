#pragma once
// The one shared observable state of the app, owned by the main thread. Every window, panel and
// overlay watches it; the dictation and read-aloud controls and the launch sequence change it.
//
// Three kinds of members:
//  - published properties: a getter, a setter and a `...Changed` signal (emitted when the value
//    changes; the voice lists and the selected voice signal on every assignment);
//  - settings: read from the settings store on every access and written through on every
//    assignment, through the keys the settings tables declare (`settingsTable()` lists them with
//    their signals); their signals follow the store, so a change made by anyone else is seen too;
//  - plain members (the engines it owns, the last external app, the subscriptions).
//
// Construction applies the start-up corrections of stored settings (see the .cpp), creates the
// engines, mirrors their state, follows the active application and loads the user's voices.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "Base/AppStateTypes.h"
#include "Base/DebugConsole.h"
#include "Dictation/DictationEngine.h"
#include "Models/ModelDownloadCoordinator.h"
#include "Platform/SettingsStore.h"
#include "Platform/Workspace.h"
#include "Speech/ClonedVoice.h"
#include "Speech/DesignedVoice.h"
#include "Speech/ReadAloudEngine.h"
#include "Speech/VoiceOption.h"
#include "TextProcessing/AppCategory.h"

struct DictationContext;   // captured when a dictation starts (system integration)
struct DiarizedTranscript; // speaker-separated result of a recording (meetings)
class Clock;
class ModelManager;

class AppState : public QObject {
    Q_OBJECT
public:
    /// What the agent result overlay shows.
    struct AgentResultContent {
        QString title;
        QString content;
        std::optional<QString> originalText;
        QString transformationType;
        /// The symbol for the result's kind (by the lower-cased `transformationType`).
        QString iconName() const;
        bool operator==(const AgentResultContent& other) const = default;
    };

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
        using SelectedText = std::function<void(std::optional<QString>)>;
        /// Whether the selected text of another app may be read.
        std::function<bool()> hasAccessibilityPermission;
        /// Asks for accessibility and shows where to grant it.
        std::function<void()> requestAccessibilityPermission;
        /// The selected text of `app` (none: the frontmost app), or none.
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
    struct SettingDefinition {
        QString member;
        QString key;
        SettingsStore::Type type;
        QVariant defaultValue;
        void (AppState::*changed)();
    };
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

    // ---- published properties ------------------------------------------------------------------
    AppTab selectedTab() const { return m_selectedTab; }
    /// The meeting the Meetings screen selects when it shows next: the meeting's id text (as
    /// meetings.json writes it), empty for none.
    QString pendingMeetingId() const { return m_pendingMeetingId; }
    bool showOnboarding() const { return m_showOnboarding; }
    bool showSettings() const { return m_showSettings; }
    bool showAbout() const { return m_showAbout; }
    bool showModelDownload() const { return m_showModelDownload; }
    bool showLLMModelSelector() const { return m_showLLMModelSelector; }
    bool showAgentOnboarding() const { return m_showAgentOnboarding; }
    bool showKeyboardShortcuts() const { return m_showKeyboardShortcuts; }
    bool showWhatsNew() const { return m_showWhatsNew; }
    bool showReportIssue() const { return m_showReportIssue; }
    bool isListening() const { return m_isListening; }
    const DictationState& dictationState() const { return m_dictationState; }
    const QString& currentTranscript() const { return m_currentTranscript; }
    float audioLevel() const { return m_audioLevel; }
    bool isChatMode() const { return m_isChatMode; }
    const QString& chatResponse() const { return m_chatResponse; }
    bool dictationStartedFromApp() const { return m_dictationStartedFromApp; }
    const std::optional<QString>& pendingDictationText() const { return m_pendingDictationText; }
    /// The text of an imported file, waiting for the Read Aloud tab's editor (which takes it and
    /// sets it back to none).
    const std::optional<QString>& pendingImportedText() const { return m_pendingImportedText; }
    const std::optional<QString>& processingStatus() const { return m_processingStatus; }
    const std::optional<QString>& clipboardToast() const { return m_clipboardToast; }
    const std::optional<QString>& errorToast() const { return m_errorToast; }
    bool showGoogleDocsAxHint() const { return m_showGoogleDocsAxHint; }
    bool showVSCodeAxHint() const { return m_showVSCodeAxHint; }
    bool showBrowserAutomationHint() const { return m_showBrowserAutomationHint; }
    /// The hint that offers the language-model picker without taking the focus (a dictation
    /// was being typed when the picker was asked for).
    bool showModelChoiceHint() const { return m_showModelChoiceHint; }
    const std::optional<QString>& browserAutomationDeniedAppName() const { return m_browserAutomationDeniedAppName; }
    bool isDiarizing() const { return m_isDiarizing; }
    const std::shared_ptr<const DiarizedTranscript>& diarizedTranscript() const { return m_diarizedTranscript; }
    bool showResultOverlay() const { return m_showResultOverlay; }
    const std::optional<AgentResultContent>& resultOverlayContent() const { return m_resultOverlayContent; }
    bool isReading() const { return m_isReading; }
    bool isGeneratingAudio() const { return m_isGeneratingAudio; }
    bool isPausedReading() const { return m_isPausedReading; }
    double readingProgress() const { return m_readingProgress; }
    const QString& ttsChunkInfo() const { return m_ttsChunkInfo; }
    const QString& currentReadingText() const { return m_currentReadingText; }
    const std::optional<ReadAloudEngine::ReadAloudError>& readAloudError() const { return m_readAloudError; }
    bool isRecordingVoice() const { return m_isRecordingVoice; }
    bool isProcessingVoice() const { return m_isProcessingVoice; }
    const QList<ClonedVoice>& clonedVoices() const { return m_clonedVoices; }
    const QList<DesignedVoice>& designedVoices() const { return m_designedVoices; }
    const QSet<QString>& downloadedModels() const { return m_downloadedModels; }
    const QMap<QString, DownloadProgress>& activeDownloads() const { return m_activeDownloads; }
    bool hasMicrophonePermission() const { return m_hasMicrophonePermission; }
    bool hasAccessibilityPermission() const { return m_hasAccessibilityPermission; }
    bool hasInputMonitoringPermission() const { return m_hasInputMonitoringPermission; }
    TranscriptionMode transcriptionMode() const { return m_transcriptionMode; }
    bool isAutoCompleteActive() const { return m_isAutoCompleteActive; }
    const QString& currentAutoCompleteSuggestion() const { return m_currentAutoCompleteSuggestion; }
    const QPointF& autoCompleteCursorPosition() const { return m_autoCompleteCursorPosition; }
    /// The app category chosen by the user instead of the detected one.
    std::optional<AppCategory> manualCategoryOverride() const { return m_manualCategoryOverride; }

    void setSelectedTab(AppTab value);
    void setPendingMeetingId(const QString& id);
    void setShowOnboarding(bool value);
    void setShowSettings(bool value);
    void setShowAbout(bool value);
    void setShowModelDownload(bool value);
    void setShowLLMModelSelector(bool value);
    void setShowAgentOnboarding(bool value);
    void setShowKeyboardShortcuts(bool value);
    void setShowWhatsNew(bool value);
    void setShowReportIssue(bool value);
    void setIsListening(bool value);
    void setDictationState(const DictationState& value);
    void setCurrentTranscript(const QString& value);
    void setAudioLevel(float value);
    void setIsChatMode(bool value);
    void setChatResponse(const QString& value);
    void setDictationStartedFromApp(bool value);
    void setPendingDictationText(const std::optional<QString>& value);
    void setPendingImportedText(const std::optional<QString>& value);
    void setProcessingStatus(const std::optional<QString>& value);
    void setClipboardToast(const std::optional<QString>& value);
    void setErrorToast(const std::optional<QString>& value);
    void setShowGoogleDocsAxHint(bool value);
    void setShowVSCodeAxHint(bool value);
    void setShowModelChoiceHint(bool value);
    void setShowBrowserAutomationHint(bool value);
    void setBrowserAutomationDeniedAppName(const std::optional<QString>& value);
    void setIsDiarizing(bool value);
    void setDiarizedTranscript(const std::shared_ptr<const DiarizedTranscript>& value);
    void setShowResultOverlay(bool value);
    void setResultOverlayContent(const std::optional<AgentResultContent>& value);
    void setIsReading(bool value);
    void setIsGeneratingAudio(bool value);
    void setIsPausedReading(bool value);
    void setReadingProgress(double value);
    void setTtsChunkInfo(const QString& value);
    void setCurrentReadingText(const QString& value);
    void setReadAloudError(const std::optional<ReadAloudEngine::ReadAloudError>& value);
    void setIsRecordingVoice(bool value);
    void setIsProcessingVoice(bool value);
    void setClonedVoices(const QList<ClonedVoice>& value);
    void setDesignedVoices(const QList<DesignedVoice>& value);
    void setDownloadedModels(const QSet<QString>& value);
    void setActiveDownloads(const QMap<QString, DownloadProgress>& value);
    void setHasMicrophonePermission(bool value);
    void setHasAccessibilityPermission(bool value);
    void setHasInputMonitoringPermission(bool value);
    void setTranscriptionMode(TranscriptionMode value);
    void setIsAutoCompleteActive(bool value);
    void setCurrentAutoCompleteSuggestion(const QString& value);
    void setAutoCompleteCursorPosition(const QPointF& value);
    void setManualCategoryOverride(std::optional<AppCategory> value);
    const std::optional<VoiceOption>& selectedVoice() const { return m_selectedVoice; }
    /// Stores the voice; a voice (not none) also writes its id into `selectedVoiceId`.
    void setSelectedVoice(const std::optional<VoiceOption>& voice);

    // ---- settings ------------------------------------------------------------------------------
    bool hasSeenGoogleDocsAxOnboarding() const;
    bool hasSeenVSCodeAxOnboarding() const;
    bool hasSeenBrowserAutomationHint() const;
    QString selectedSTTModel() const;
    QString selectedTTSModel() const;
    QString selectedVoiceCloneModel() const;
    QString selectedLLMModel() const;
    QString dictationHotkey() const;
    QString readAloudHotkey() const;
    QString stopHotkey() const;
    double speechRate() const;
    bool autoPunctuation() const;
    bool enableDiarization() const;
    bool launchAtLogin() const;
    QString selectedLanguage() const;
    QString selectedVoiceId() const;
    bool compactOverlay() const;
    bool useAppleSpeechFallback() const;
    bool aiTextEnhancement() const;
    QString aiEnhancementModeRaw() const;
    QString dictationModeRaw() const;
    bool includeClipboardContext() const;
    bool includeSelectedTextContext() const;
    QString customDictationPrefix() const;
    bool commandModeEnabled() const;
    bool autoCompleteEnabled() const;
    bool autoCompleteEnabledConfirmed() const;
    double autoCompleteDelay() const;
    bool autoCompleteDuringDictation() const;
    bool autoCompleteIncludeTrailingSpace() const;
    int autoCompleteMaxWords() const;
    QString autoCompleteCustomInstructions() const;
    QString autoCompleteExcludedAppBundleIdsJSON() const;
    bool autoCompleteUseClipboard() const;
    bool autoCompleteUseScreenOCR() const;
    bool autoCompleteEmojiEnabled() const;
    bool autoCompleteAllowMidLine() const;
    bool autoCompleteMultiLine() const;

    void setHasSeenGoogleDocsAxOnboarding(bool value);
    void setHasSeenVSCodeAxOnboarding(bool value);
    void setHasSeenBrowserAutomationHint(bool value);
    void setSelectedSTTModel(const QString& value);
    void setSelectedTTSModel(const QString& value);
    void setSelectedVoiceCloneModel(const QString& value);
    void setSelectedLLMModel(const QString& value);
    void setDictationHotkey(const QString& value);
    void setReadAloudHotkey(const QString& value);
    void setStopHotkey(const QString& value);
    void setSpeechRate(double value);
    void setAutoPunctuation(bool value);
    void setEnableDiarization(bool value);
    void setLaunchAtLogin(bool value);
    void setSelectedLanguage(const QString& value);
    void setSelectedVoiceId(const QString& value);
    void setCompactOverlay(bool value);
    void setUseAppleSpeechFallback(bool value);
    void setAiTextEnhancement(bool value);
    void setAiEnhancementModeRaw(const QString& value);
    void setDictationModeRaw(const QString& value);
    void setIncludeClipboardContext(bool value);
    void setIncludeSelectedTextContext(bool value);
    void setCustomDictationPrefix(const QString& value);
    void setCommandModeEnabled(bool value);
    void setAutoCompleteEnabled(bool value);
    void setAutoCompleteEnabledConfirmed(bool value);
    void setAutoCompleteDelay(double value);
    void setAutoCompleteDuringDictation(bool value);
    void setAutoCompleteIncludeTrailingSpace(bool value);
    void setAutoCompleteMaxWords(int value);
    void setAutoCompleteCustomInstructions(const QString& value);
    void setAutoCompleteExcludedAppBundleIdsJSON(const QString& value);
    void setAutoCompleteUseClipboard(bool value);
    void setAutoCompleteUseScreenOCR(bool value);
    void setAutoCompleteEmojiEnabled(bool value);
    void setAutoCompleteAllowMidLine(bool value);
    void setAutoCompleteMultiLine(bool value);
    /// `aiEnhancementMode` as a mode; an unknown raw value reads as `proofread`.
    AIEnhancementMode aiEnhancementMode() const;
    /// The apps where autocomplete is off, kept as a JSON array in
    /// "autoCompleteExcludedAppBundleIdsJSON". A stored text that is no array of strings reads as
    /// the empty list; writing drops duplicates (first occurrence wins, order kept).
    QStringList autoCompleteExcludedAppBundleIds() const;
    void setAutoCompleteExcludedAppBundleIds(const QStringList& ids);

    // ---- plain members -------------------------------------------------------------------------
    bool pendingAgentModeActivation = false;
    std::shared_ptr<const DictationContext> capturedContext;
    DictationEngine* dictationEngine() const { return m_dictationEngine.get(); }
    /// The settings store the state binds (the dictation engine reads its per-stop settings there).
    SettingsStore& settingsStore() const { return m_settings; }
    ReadAloudEngine* readAloudEngine() const { return m_readAloudEngine.get(); }
    /// Model downloads with their dependencies; its tables are mirrored into `activeDownloads`
    /// and `downloadedModels`, its failures become error toasts.
    ModelDownloadCoordinator& modelDownloads() { return *m_modelDownloads; }
    /// The shared model manager (none when the state was given its own model access).
    ModelManager* modelManager() const { return m_modelManager; }
    /// The most recently activated app that is not this app.
    const std::optional<Workspace::RunningApplication>& lastExternalApp() const { return m_lastExternalApp; }
    /// Keys of the error toasts already shown in this run.
    const QSet<QString>& surfacedErrorKeys() const { return m_surfacedErrorKeys; }
    /// Forgets the shown keys (a model download completed), so keyed toasts can show again.
    void clearSurfacedErrorKeys() { m_surfacedErrorKeys.clear(); }
    /// The pending timer that clears `errorToast` (a Clock timer id, 0 when none).
    quint64 errorToastClearTask() const { return m_errorToastClearTask; }
    DebugConsole& debug;

    // ---- operations ----------------------------------------------------------------------------
    /// Shows `message` in the error toast and clears it after `duration` seconds. With a key, a
    /// message shows at most once per key in a run (until `clearSurfacedErrorKeys`).
    void showErrorToast(const QString& message, const std::optional<QString>& key, double duration);
    // Dictation control. All run on the main thread; the engine start and stop run in the
    // background and report back, and a stop's completion only acts on its own dictation.
    void startDictation();
    void startDictation(TranscriptionMode mode);
    void startChatDictation();
    void startDictationInternal();
    void stopDictation();
    void stopAll();
    /// The onboarding sheet finished: continues a pending agent dictation.
    void agentOnboardingFinished();
    /// Counts the dictations started; a stop completion compares it with its own.
    quint64 dictationGeneration() const { return m_dictationGeneration; }
    static QString microphoneDeniedMessage();
    static QString loadingModelStatus();

    // Read-aloud control and text import. Speech runs in the read-aloud engine; when it cannot
    // speak at all, the error toast says so.
    static constexpr const char* kokoroModelId = "kokoro-mlx";
    /// Whether `voice` (none: the selected voice) can speak with the models on disk.
    bool isVoiceModelAvailable(const std::optional<VoiceOption>& voice) const;
    /// Reads the text selected in the last app the user worked in.
    void readSelectedTextAloud(bool streaming);
    /// Reads `text` with `voice` (none: the selected voice).
    void readAloud(const QString& text, const std::optional<VoiceOption>& voice, bool streaming);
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

    // The user's voices: one JSON file per voice in the data folder's "Voices" (cloned) and
    // "DesignedVoices" (designed). Loading skips a bad file.
    void loadClonedVoices();
    void loadDesignedVoices();
    /// Removes the voice and its files. Reference audio and embedding files are deleted only
    /// when they lie inside the app's voice folders.
    void deleteClonedVoice(const ClonedVoice& voice);
    /// Writes the voice's file (the folder made when missing); the list is not touched. The
    /// failure's text when the folder or the file cannot be written.
    std::expected<void, QString> saveDesignedVoice(const DesignedVoice& voice);
    /// Writes the voice over the entry with its id, then shows it in the list (and as the
    /// selected voice when it is the one selected). A voice not in the list changes nothing; a
    /// failed write changes nothing either and says why.
    std::expected<void, QString> updateDesignedVoice(const DesignedVoice& voice);
    /// Removes the voice's file, then its entries (and the selection when it is selected). A
    /// file that stays on disk keeps the voice listed and says why.
    std::expected<void, QString> deleteDesignedVoice(const DesignedVoice& voice);
    QString clonedVoicesFolder() const;
    QString designedVoicesFolder() const;

signals:
    void selectedTabChanged();
    void pendingMeetingIdChanged();
    void showOnboardingChanged();
    void showSettingsChanged();
    void showAboutChanged();
    void showModelDownloadChanged();
    void showLLMModelSelectorChanged();
    void showAgentOnboardingChanged();
    void showKeyboardShortcutsChanged();
    void showWhatsNewChanged();
    void showReportIssueChanged();
    void isListeningChanged();
    void dictationStateChanged();
    void currentTranscriptChanged();
    void audioLevelChanged();
    void isChatModeChanged();
    void chatResponseChanged();
    void dictationStartedFromAppChanged();
    void pendingDictationTextChanged();
    void pendingImportedTextChanged();
    void processingStatusChanged();
    void clipboardToastChanged();
    void errorToastChanged();
    void showGoogleDocsAxHintChanged();
    void showVSCodeAxHintChanged();
    void showBrowserAutomationHintChanged();
    void showModelChoiceHintChanged();
    void browserAutomationDeniedAppNameChanged();
    void isDiarizingChanged();
    void diarizedTranscriptChanged();
    void showResultOverlayChanged();
    void resultOverlayContentChanged();
    void isReadingChanged();
    void isGeneratingAudioChanged();
    void isPausedReadingChanged();
    void readingProgressChanged();
    void ttsChunkInfoChanged();
    void currentReadingTextChanged();
    void readAloudErrorChanged();
    void isRecordingVoiceChanged();
    void isProcessingVoiceChanged();
    void clonedVoicesChanged();
    void designedVoicesChanged();
    void downloadedModelsChanged();
    void activeDownloadsChanged();
    void hasMicrophonePermissionChanged();
    void hasAccessibilityPermissionChanged();
    void hasInputMonitoringPermissionChanged();
    void transcriptionModeChanged();
    void isAutoCompleteActiveChanged();
    void currentAutoCompleteSuggestionChanged();
    void autoCompleteCursorPositionChanged();
    void manualCategoryOverrideChanged();
    void selectedVoiceChanged();
    void hasSeenGoogleDocsAxOnboardingChanged();
    void hasSeenVSCodeAxOnboardingChanged();
    void hasSeenBrowserAutomationHintChanged();
    void selectedSTTModelChanged();
    void selectedTTSModelChanged();
    void selectedVoiceCloneModelChanged();
    void selectedLLMModelChanged();
    void dictationHotkeyChanged();
    void readAloudHotkeyChanged();
    void stopHotkeyChanged();
    void speechRateChanged();
    void autoPunctuationChanged();
    void enableDiarizationChanged();
    void launchAtLoginChanged();
    void selectedLanguageChanged();
    void selectedVoiceIdChanged();
    void compactOverlayChanged();
    void useAppleSpeechFallbackChanged();
    void aiTextEnhancementChanged();
    void aiEnhancementModeRawChanged();
    void dictationModeRawChanged();
    void includeClipboardContextChanged();
    void includeSelectedTextContextChanged();
    void customDictationPrefixChanged();
    void commandModeEnabledChanged();
    void autoCompleteEnabledChanged();
    void autoCompleteEnabledConfirmedChanged();
    void autoCompleteDelayChanged();
    void autoCompleteDuringDictationChanged();
    void autoCompleteIncludeTrailingSpaceChanged();
    void autoCompleteMaxWordsChanged();
    void autoCompleteCustomInstructionsChanged();
    void autoCompleteExcludedAppBundleIdsJSONChanged();
    void autoCompleteUseClipboardChanged();
    void autoCompleteUseScreenOCRChanged();
    void autoCompleteEmojiEnabledChanged();
    void autoCompleteAllowMidLineChanged();
    void autoCompleteMultiLineChanged();

private:
    ReadAloudAccess withSystemDefaults(ReadAloudAccess access);
    void migrateSelectedLLMModel();
    void migrateLLMDefault();
    void restoreSelectedVoice();
    void setupEngines();
    void resetDictationToIdle();
    static QString stateText(const DictationState& state);
    void startWorkspaceObserver();
    void runPreload();
    double physicalMemoryGiB() const;
    void onSettingChanged(const QString& key);
    template <class T, class Apply>
    void loadVoiceFolder(const QString& folder, const QString& failureLine, Apply apply);

    SettingsStore& m_settings;
    Clock& m_clock;
    Workspace& m_workspace;
    std::function<quint64()> m_physicalMemoryBytes;
    ModelAccess m_models;
    SpeechModelLoading m_speech;
    QString m_dataFolder;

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
    std::optional<Workspace::RunningApplication> m_lastExternalApp;
    QMetaObject::Connection m_workspaceObserver;
    QList<QMetaObject::Connection> m_cancellables;
    QSet<QString> m_surfacedErrorKeys;
    quint64 m_errorToastClearTask = 0;
    std::optional<VoiceOption> m_selectedVoice;

    AppTab m_selectedTab = AppTab::dictation;
    QString m_pendingMeetingId;
    bool m_showOnboarding = false;
    bool m_showSettings = false;
    bool m_showAbout = false;
    bool m_showModelDownload = false;
    bool m_showLLMModelSelector = false;
    bool m_showAgentOnboarding = false;
    bool m_showKeyboardShortcuts = false;
    bool m_showWhatsNew = false;
    bool m_showReportIssue = false;
    bool m_isListening = false;
    DictationState m_dictationState = DictationState::idle();
    QString m_currentTranscript;
    float m_audioLevel = 0;
    bool m_isChatMode = false;
    QString m_chatResponse;
    bool m_dictationStartedFromApp = false;
    std::optional<QString> m_pendingDictationText;
    std::optional<QString> m_pendingImportedText;
    std::optional<QString> m_processingStatus;
    std::optional<QString> m_clipboardToast;
    std::optional<QString> m_errorToast;
    bool m_showGoogleDocsAxHint = false;
    bool m_showVSCodeAxHint = false;
    bool m_showBrowserAutomationHint = false;
    bool m_showModelChoiceHint = false;
    std::optional<QString> m_browserAutomationDeniedAppName;
    bool m_isDiarizing = false;
    std::shared_ptr<const DiarizedTranscript> m_diarizedTranscript;
    bool m_showResultOverlay = false;
    std::optional<AgentResultContent> m_resultOverlayContent;
    bool m_isReading = false;
    bool m_isGeneratingAudio = false;
    bool m_isPausedReading = false;
    double m_readingProgress = 0;
    QString m_ttsChunkInfo;
    QString m_currentReadingText;
    std::optional<ReadAloudEngine::ReadAloudError> m_readAloudError;
    bool m_isRecordingVoice = false;
    bool m_isProcessingVoice = false;
    QList<ClonedVoice> m_clonedVoices;
    QList<DesignedVoice> m_designedVoices;
    QSet<QString> m_downloadedModels;
    QMap<QString, DownloadProgress> m_activeDownloads;
    bool m_hasMicrophonePermission = false;
    bool m_hasAccessibilityPermission = false;
    bool m_hasInputMonitoringPermission = false;
    TranscriptionMode m_transcriptionMode = TranscriptionMode::direct;
    bool m_isAutoCompleteActive = false;
    QString m_currentAutoCompleteSuggestion;
    QPointF m_autoCompleteCursorPosition;
    std::optional<AppCategory> m_manualCategoryOverride;
};
