#pragma once
// Carries one dictation from the start request to the delivered text. The app state owns one
// engine for the whole run and mirrors its published values.
//
// What the engine reads of the app (the selected model, the mode and context switches, the last
// app the user worked in, ...) comes from its required `Inputs` function, asked each time it is
// needed; what it shows (status text, toasts, result cards, the in-app pending text, the captured
// context) leaves as signals that the app state connects on the same thread.
//
// Start: the target app, the dictation context, the recognizer named by the selected model and
// the microphone recorder. Stop: the recording is written to a 16 kHz WAVE file (or finished by
// the Nemotron stream), transcribed with its fallbacks, run through the fixed text pipeline and
// dispatched by mode: agent requests, the legacy command mode, or delivery into the target app
// (typed up to 100 graphemes, pasted above) or the app's own text field.
//
// Every collaborator is reachable through `Dependencies`, so each stage runs in tests against
// fakes as well as against the real recognizers, text injection and microphone. Logs give
// lengths of transcripts, selections and clipboard texts, never the texts.

#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>
#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Base/AppStateTypes.h"
#include "Dictation/TimedSegment.h"
#include "Base/DebugConsole.h"
#include "Platform/AudioInput.h"
class Clock;
#include "Platform/Workspace.h"
#include "System/DictationContext.h"
#include "TextProcessing/AppCategory.h"
#include "TextProcessing/TextProcessingSettings.h"

class DictationEngine : public QObject {
    Q_OBJECT
public:
    class DictationError {
    public:
        enum class Kind { recognitionFailed, microphoneNotAvailable, modelNotLoaded };
        static DictationError recognitionFailed(const QString& message) { return {Kind::recognitionFailed, message}; }
        static DictationError microphoneNotAvailable() { return {Kind::microphoneNotAvailable, {}}; }
        static DictationError modelNotLoaded() { return {Kind::modelNotLoaded, {}}; }

        Kind kind() const { return m_kind; }
        QString message() const { return m_message; }
        QString errorDescription() const;
        bool operator==(const DictationError& other) const = default;

    private:
        DictationError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}
        Kind m_kind;
        QString m_message;
    };

    /// An open microphone stream; stopping it ends the sample callbacks.
    class Recorder {
    public:
        virtual ~Recorder() = default;
        virtual double sampleRate() const = 0;
        virtual void stop() = 0;
        /// Where the stream reports that it ended on its own (the microphone went away); any
        /// thread, at most once.
        virtual void setLostHandler(std::function<void()> handler) { Q_UNUSED(handler); }
    };
    using SampleHandler = std::function<void(const float* samples, size_t count)>;
    /// Opens the microphone (blocking; runs on a worker thread) and feeds `handler` on its
    /// capture thread.
    using RecorderFactory = std::function<std::expected<std::unique_ptr<Recorder>, DictationError>(SampleHandler handler)>;

    /// The recognition engines as the dictation uses them. Completions run on the main thread;
    /// an error is the engine's description of it.
    struct Recognizers {
        template <class T>
        using Done = std::function<void(std::expected<T, QString>)>;
        std::function<bool(const QString& id)> whisperModelKnown;
        std::function<bool(const QString& id)> whisperModelFolderExists;
        std::function<QString()> whisperCurrentModelId;
        std::function<void(const QString& modelId, Done<void>)> loadWhisper;
        std::function<void(const QString& path, Done<QString>)> transcribeWhisper;

        std::function<bool()> parakeetLoaded;
        std::function<void(bool v2, Done<void>)> loadParakeet;
        std::function<void(const QString& path, Done<QString>)> transcribeParakeet;

        std::function<bool()> nemotronLoaded;
        std::function<void(Done<void>)> loadNemotron; ///< no download during a dictation
        std::function<void(const QString& path, Done<QString>)> transcribeNemotron;
        std::function<void(double sampleRate, std::function<void(const QString&)> onPartial, Done<void>)> startNemotronStreaming;
        std::function<void(std::vector<float>)> appendNemotronSamples; ///< any thread
        std::function<void(Done<QString>)> finishNemotronStreaming; ///< an error: the stream broke

        /// The system recognizer (pocketsphinx): needs no download.
        std::function<bool()> systemAvailable;
        std::function<void(const QString& path, Done<QString>)> transcribeSystem;

        /// The same recognizers' timed pieces (with word times where the engine has them), for
        /// speaker labels.
        std::function<void(const QString& path, Done<QList<TimedSegment>>)> whisperSegments;
        std::function<void(const QString& path, Done<QList<TimedSegment>>)> parakeetSegments;
        std::function<void(const QString& path, Done<QList<TimedSegment>>)> systemSegments;
        /// Any Whisper, Parakeet or Nemotron model is on disk.
        std::function<bool()> anySpeechModelInstalled;
    };

    /// Where the text goes, and the requests the spoken text can turn into.
    struct Delivery {
        std::function<bool(const Workspace::RunningApplication&)> activate;
        /// Whether the app's window holds the keyboard focus (blocking; runs on a worker
        /// thread). Set: activation waits for the focus, at most `activationWait`; unset: the
        /// whole `activationWait`.
        std::function<bool(const Workspace::RunningApplication&)> holdsFocus;
        /// Whether the app's window is gone (on Wayland, its process; blocking, runs on a worker
        /// thread): the wait for the focus ends there, rather than at `focusReturnWait`.
        std::function<bool(const Workspace::RunningApplication&)> targetGone;
        /// Up to `limit` UTF-16 units before the caret of the app's focused field (blocking; runs
        /// on a worker thread).
        std::function<std::optional<QString>(const std::optional<Workspace::RunningApplication>&, int limit)> precedingText;
        /// Told the target as soon as it is known, without waiting: the app is made ready for
        /// the reads at delivery (an app that opens its fields to accessibility only on request).
        std::function<void(const Workspace::RunningApplication&)> prepareTarget;
        std::function<void(const QString&)> typeText;
        std::function<void(const QString&)> pasteText; ///< keeps the clipboard
        std::function<void(const QString&, std::function<void(bool)>)> processCommand;
        /// Captures the dictation context (main thread; reports on the main thread).
        std::function<void(bool selected, bool preceding, bool clipboard, std::optional<Workspace::RunningApplication>,
                           std::function<void(DictationContext)>)> captureContext;
        /// Puts a plain text on the clipboard.
        std::function<void(const QString&)> setClipboardText;
        /// Whether what `setClipboardText` puts there reaches the other apps (on GNOME's Wayland
        /// an app without the focus serves its clipboard to no one). Unset: it does.
        std::function<bool()> clipboardReachesOtherApps;
        /// Types (`paste` false) or pastes the text into the app in front and reports whether it
        /// was confirmed, and how it went in ("typed", "pasted", ...) or why not. Unset: the
        /// fire-and-forget `typeText` and `pasteText` above.
        std::function<void(const QString& text, bool paste, std::function<void(std::expected<QString, QString>)>)> deliver;
        /// The target's selection by every means, a copy key included (after the stop only).
        std::function<void(const Workspace::RunningApplication&, std::function<void(std::optional<QString>)>)> selectionWithCopyKey;
        /// The editable text field of this app's own active window that holds the keyboard
        /// focus, asked at the key press (main thread); none: the dictation is for another app.
        std::function<QObject*()> focusedOwnField;
        /// Up to `limit` characters before that field's caret, while it is still shown and
        /// editable (none once it is gone), and the insertion at its caret (false: it did not
        /// take the text). Main thread, in this process: no key goes into our own window.
        std::function<std::optional<QString>(QObject* field, int limit)> ownFieldTextBefore;
        std::function<bool(QObject* field, const QString& text)> insertIntoOwnField;
    };

    /// A transcript labelled with its speakers.
    struct SpeakerLabels {
        QString text; ///< a speaker line at each change of speaker
        int speakers = 0;
        int segments = 0;
    };
    /// Labels timed pieces with the speakers found in a recording (and publishes the labelled
    /// transcript to the app).
    using LabelSpeakers = std::function<SpeakerLabels(const QList<TimedSegment>& pieces)>;
    /// Finds who spoke when in a recording (a worker does the work; the result comes on the
    /// main thread): the labeller for its pieces, or why the speakers could not be found.
    using Diarizer = std::function<void(const QString& path, Recognizers::Done<LabelSpeakers> done)>;

    struct SelectedTextResult {
        QString text;
        QString kind;
    };
    /// The agent mode's handlers (unset: no agent, every request is "not handled").
    struct Agent {
        std::function<void(const QString& text, std::function<void(bool)> done)> handleAgentMode;
        std::function<void(const QString& request, const QString& selectedText, TonePreference tone,
                           std::function<void(std::optional<SelectedTextResult>)> done)> handleSelectedTextRequest;
    };

    struct Dependencies {
        Clock* clock = nullptr;           ///< default: the shared clock
        DebugConsole* debug = nullptr;    ///< default: the shared console
        Workspace* workspace = nullptr;   ///< default: the shared workspace
        std::optional<RecorderFactory> recorder;   ///< default: PulseAudio's default source
        std::optional<Recognizers> recognizers;    ///< default: the shared engines
        std::optional<Delivery> delivery;          ///< default: the shared services
        QString transcriptsFolder;                 ///< default: Documents/Quorvel/Transcripts
        QString temporaryFolder;                   ///< recordings (made private); default: AppPaths::recordingsFolder()
        Agent agent;                               ///< default: none
    };

    /// What the dictation reads of the app, as it is at the moment of asking.
    struct Inputs {
        QString selectedModel = QStringLiteral("parakeet-tdt-v3"); ///< "selectedSTTModel"
        bool autoPunctuation = true;       ///< "autoPunctuation"
        bool removeFillerWords = true;     ///< "removeFillerWords"
        QString dictationModeRaw = QStringLiteral("direct");
        QString customDictationPrefix; ///< "customDictationPrefix": the custom mode's prefix
        bool commandModeEnabled = false;
        bool includeSelectedTextContext = false;
        bool includeClipboardContext = false;
        bool useSystemSpeechFallback = false; ///< "useAppleSpeechFallback"
        TranscriptionMode transcriptionMode = TranscriptionMode::direct;
        std::optional<AppCategory> categoryOverride; ///< the user's choice over the detected category
        /// The most recently activated app that is not this app.
        std::optional<Workspace::RunningApplication> lastExternalApp;
        QSet<QString> downloadedModels;
        QString language = QStringLiteral("en-US"); ///< "selectedLanguage" ("auto": guessed per text)
        QString microphone; ///< "preferredMicDevice": the sound server's source name, empty for the default
        /// The language-model enhancement of direct dictation ("aiTextEnhancement" with
        /// "aiEnhancementMode"); none while it is off.
        std::optional<AIEnhancementMode> aiEnhancement;
    };
    using InputsSource = std::function<Inputs()>;

    /// `inputs` is required: it is asked whenever the dictation needs one of its values.
    explicit DictationEngine(InputsSource inputs, QObject* parent = nullptr);
    DictationEngine(InputsSource inputs, Dependencies dependencies, QObject* parent = nullptr);
    ~DictationEngine() override;

    using Done = std::function<void()>;
    /// The start sequence; `done` on the main thread once the recorder runs, or the start was
    /// refused, cancelled or failed (failures land in `error`). A start while the last dictation
    /// is still being recognised or delivered records all the same: its text goes in after that
    /// one's, into the window in front at its own start. The recorder opens first (or is
    /// the one `prepareRecording` opened at the key press); the target app and the context are
    /// read meanwhile, off the main thread, and never with a copy key while the user speaks.
    void startListening(Done done);
    /// The dictation key went down and may become a dictation: the microphone opens now, so
    /// that the first word is recorded while the hold is still being recognised. What it hears
    /// is kept only if `startListening` follows; `discardPreparedRecording` closes it.
    void prepareRecording();
    /// The key press did not become a dictation: the prepared recorder closes and its samples go.
    void discardPreparedRecording();
    /// From the start of a dictation until its text has been handed over (the stop, the
    /// recognition, a rewrite and the delivery included): nothing may take the keyboard focus.
    bool isDelivering() const { return m_isStarting || m_isListening || m_delivering; }
    /// A rewrite by the language model (per-app personalization or the enhancement) is running.
    bool isRewriting() const { return bool(m_cutRewrite); }
    /// A new dictation starts while the rewrite still runs: the rewrite is given up, the
    /// dictation it held ends now, and its unprocessed text goes in front of the next
    /// dictation's text (into the same window), or alone when that one brings none.
    void holdBackRewrite();
    /// Longest a rewrite may hold a dictation; past it the unprocessed text is delivered.
    static constexpr std::chrono::milliseconds rewriteDeadline{10000};
    /// Longest wait, after the stop, for the context read at the start.
    static constexpr std::chrono::milliseconds contextDeadline{1500};
    /// Longest wait, from the start, for the display to say which app is in front: past it the
    /// dictation has no target app.
    static constexpr std::chrono::milliseconds frontAppDeadline{2000};
    /// Ends the dictation: stop, transcription, pipeline and delivery; `done` afterwards. A stop
    /// while starting cancels the start (the recorder is stopped as soon as it runs).
    void stopListening(Done done);
    /// How the engine asks for its own stop when the microphone goes away mid-dictation: the
    /// app's stop, which ends the dictation as a release of the key would (default: the
    /// engine's own `stopListening`).
    void setStopRequestHandler(std::function<void()> handler) { m_stopRequest = std::move(handler); }
    /// The microphone stopped delivering while listening: what was heard is kept, transcribed
    /// and delivered, and the user is told (main thread).
    void handleMicrophoneLost();
    bool isStarting() const { return m_isStarting; }
    /// Dictations recorded and waiting for the one in delivery to end.
    int waitingDictations() const { return int(m_waiting.size()); }
    /// Most dictations that may wait at once; a start past it is refused, with a toast.
    static constexpr int maxWaitingDictations = 3;
    static QString tooManyWaitingMessage();
    /// Samples recorded so far (mono, at the device rate), and that rate.
    std::vector<float> recordedSamples() const;
    double recordingSampleRate() const { return m_sampleRate; }

    static constexpr double targetSampleRate = 16000;
    /// Whether a Whisper, Parakeet or Nemotron model is on disk.
    static bool anySpeechModelInstalled();
    /// Linear-interpolation resampler to the recognizers' rate.
    static std::vector<float> resample(const std::vector<float>& input, double fromRate, double toRate);
    /// Resamples to 16 kHz and writes a 16-bit mono WAVE file; the error text when it failed.
    static std::expected<void, QString> saveAudioBuffer(const std::vector<float>& samples, double sampleRate, const QString& path);
    /// The microphone level published at most this often per second.
    static constexpr int levelUpdatesPerSecond = 15;
    /// Level 0 to 100 of one block: the mean absolute sample value times 100.
    static float levelOf(const float* samples, size_t count);

    // ---- the stages after the recorder (public so each can be driven on its own) ------------
    /// Writes the samples and transcribes them by the selected model; the text lands in
    /// `finalTranscript` (empty when nothing was recognised), failures in `error`.
    void transcribeSamples(std::vector<float> samples, double sampleRate, Done done);
    /// The rest of a dictation once its recording is on disk (or failed to be written).
    void transcribeSaved(const std::expected<void, QString>& saved, const QString& path, Done done);
    /// The fallback chain over a 16 kHz WAVE file.
    void transcribeFile(const QString& path, Done done);
    /// Pipeline, mode dispatch and delivery of `finalTranscript`.
    void processFinalTranscript(Done done);
    /// The fixed text pipeline: clean-up, spoken punctuation, dictionary, snippet triggers.
    QString runTextPipeline(const QString& transcript);
    /// The delivery tail: command mode, auto-save, hand-over or injection, history, reset.
    void deliverText(const QString& text, Done done);
    /// The per-app rewrite of a direct dictation, then the delivery.
    void personalizeAndDeliver(const QString& processed, const QString& bundle, Done done);
    /// The enhancement when it is on, then the dictation mode's shaping, then the delivery.
    void enhanceAndDeliver(const QString& text, Done done);
    /// The text as the dictation mode shapes it ("append" puts the selection captured at the
    /// start in front, "email" makes a sentence, "code" a comment, "custom" adds the prefix);
    /// unchanged for "direct" and any text that names no mode.
    QString applyDictationMode(const QString& text) const;
    /// Writes the transcript file; its path, or none when writing failed.
    std::optional<QString> autoSaveTranscript(const QString& text);

    /// The transcript's first letter fitted to the text before the caret (`sentenceCaseToContext`).
    static QString adaptLeadingCase(const QString& text, const std::optional<QString>& precedingText);
    /// What goes between the field's text and a dictated text: one space after a word
    /// character or closing punctuation, nothing at the start of a field, after white space or
    /// before a text that starts with white space or closing punctuation. `before` is the text
    /// before the caret, or (where the field can't be read) the end of this app's last delivery
    /// into the same window; none: nothing is known, nothing is added.
    static QString joinSeparator(const std::optional<QString>& before, const QString& text);
    static constexpr int pasteThreshold = 100; ///< graphemes; more are pasted
    static constexpr int precedingTextLimit = 80;
    static constexpr std::chrono::milliseconds activationWait{100}; ///< the longest wait after activating the target
    /// The longest wait for the target to hold the focus again, where the display tells (a
    /// window that is gone ends it at once). On a busy desktop a GTK window brought back took
    /// up to 1.5 s and more to hold the focus.
    static constexpr std::chrono::milliseconds focusReturnWait{5000};
    static constexpr std::chrono::milliseconds precedingTextTimeout{1500};

    /// Installs the agent mode's handlers (the app wires them once the agent service exists).
    void setAgent(Agent agent) { m_deps.agent = std::move(agent); }
    /// Installs the speaker diarization that "Identify speakers" uses (the app wires the
    /// meetings' diarization service); without one, transcripts have no speaker labels.
    void setDiarizer(Diarizer diarizer) { m_diarizer = std::move(diarizer); }
    // Agent mode: handed to the agent's handlers; without them nothing is handled.
    void handleAgentMode(const QString& text, std::function<void(bool)> done);
    void handleSelectedTextRequest(const QString& request, const QString& selectedText,
                                   std::function<void(std::optional<SelectedTextResult>)> done);
    static bool isInPlaceTransformation(const QString& kind);
    static bool isLikelyCommand(const QString& text);
    static bool isTextTransformationRequest(const QString& text);

    /// The tone for the target app's category when that category's processing is on, else
    /// professional (per-app overrides are not consulted). Used for agent answers.
    TonePreference personalizationMode() const;

    /// The inputs as they are now.
    Inputs inputs() const { return m_inputs(); }

    bool isListening() const { return m_isListening; }
    QString currentTranscript() const { return m_currentTranscript; }
    QString finalTranscript() const { return m_finalTranscript; }
    /// Microphone level 0 to 100 while recording, 0 after a stop.
    float audioLevel() const { return m_audioLevel; }
    const std::optional<DictationError>& error() const { return m_error; }
    const std::optional<Workspace::RunningApplication>& targetAppForInjection() const { return m_targetApp; }
    bool startedFromExternalApp() const { return m_startedFromExternalApp; }
    const std::optional<DictationContext>& capturedContext() const { return m_capturedContext; }
    /// The last transcript file written (none before the first).
    const std::optional<QString>& lastSavedTranscript() const { return m_lastSaved; }

    /// Whether the next dictation's transcript is separated by speaker; set before each start.
    bool enableDiarization = false;

    // Published state, written by the engine's capture and recognition paths.
    void setIsListening(bool value);
    void setCurrentTranscript(const QString& value);
    void setFinalTranscript(const QString& value);
    void setAudioLevel(float value);
    void setError(const std::optional<DictationError>& value);

    /// Set the target and context directly (tests of the later stages).
    void setInjectionTarget(std::optional<Workspace::RunningApplication> app, bool external,
                            std::optional<DictationContext> context = std::nullopt);

signals:
    void isListeningChanged();
    void currentTranscriptChanged();
    void finalTranscriptChanged();
    void audioLevelChanged();
    void errorChanged();
    /// The text was handed to typing or pasting (after activation and the first-letter case).
    void textInjected(const QString& text, bool pasted);
    /// The status line under the overlay (none: no status).
    void processingStatusChanged(const std::optional<QString>& status);
    /// A step that showed `status` ended: the status clears when it still shows that text.
    void processingStatusEnded(const QString& status);
    /// A toast for the user; with a key it shows at most once per run.
    void errorToastRequested(const QString& message, const QString& key, double seconds);
    /// A result card of the agent mode.
    void resultCardRequested(const QString& title, const QString& content, const std::optional<QString>& originalText,
                             const QString& kind);
    /// Text for the app's own text field (the dictation was started from the app).
    void pendingTextReady(const QString& text);
    /// The context captured at the start of this dictation (none: forgotten after delivery).
    void capturedContextChanged(const std::optional<DictationContext>& context);

private:
    void onLevel(float level);
    void log(const QString& message, DebugConsole::LogLevel level, const QString& category = QStringLiteral("Dictation"));
    QString selectedModel() const;
    /// The engine the selected model runs on: "Nemotron", "Parakeet" or "Whisper".
    QString engineName() const;
    /// Asks which app is in front, off the main thread, then chooses the target from it and
    /// reads the start's context; until then the delivery waits (`whenContextReady`).
    void askTarget();
    /// The target app for the app in front at the start (none: no window, or not known in time);
    /// `inThisApp`: a window of this app was active then.
    /// The text field of our own window that holds the focus now, at a press (`focusedOwnField`).
    std::optional<QPointer<QObject>> ownFieldAtPress() const;
    /// `ownField`: the text field of our own window focused at the press, which then takes the text.
    void chooseTarget(const std::optional<Workspace::RunningApplication>& front, bool inThisApp, const std::optional<QPointer<QObject>>& ownField);
    /// Reads the context the dictation needs (none: nothing to read) in the background.
    void captureStartContext();
    /// Runs `next` once the target app is known and the start's context is read, or
    /// `contextDeadline` after the context was asked for.
    void whenContextReady(std::function<void()> next);
    /// The start's context is read (or none is needed): whoever waits for it goes on.
    void contextSettled();
    /// The selection a copy key would give, read now that the user's keys are up, when the
    /// start found none and the mode needs it.
    void readSelectionAfterStop(std::function<void()> next);
    void continueStart(Done done);
    /// Forgets the last target and context, and marks the target pending; the generation that
    /// a late answer must carry.
    quint64 awaitTarget();
    /// The app in front at the start is known: the target is chosen, its context read, and who
    /// waits for the target goes on.
    void targetKnown(const std::optional<Workspace::RunningApplication>& front, bool inThisApp, const std::optional<QPointer<QObject>>& ownField);
    /// A dictation recorded while another is in delivery: what waits for its turn.
    struct Waiting {
        bool inThisApp = false;
        /// The field of our own window that held the focus at its press (`focusedOwnField`).
        std::optional<QPointer<QObject>> ownField;
        bool frontKnown = false;
        std::optional<Workspace::RunningApplication> front;
        std::function<void()> whenKnown;
        TranscriptionMode mode = TranscriptionMode::direct;
        std::vector<float> samples;
        double sampleRate = 0;
        Done done;
    };
    /// Asks which app is in front for the dictation recorded behind the one in delivery.
    void askTargetBehind();
    /// The dictation recorded behind stops: its recording joins the queue.
    void queueRecordingBehind(Done done);
    /// The next waiting dictation, once none is in delivery: recognised, then delivered.
    void startNextWaiting();
    /// After the recognition: the start's context, the selection, the pipeline and delivery.
    void afterRecognition(Done done);
    /// Closes the microphone and hands over what it recorded.
    std::vector<float> closeRecorder();
    /// Opens the microphone on a worker thread (unless open or opening already).
    void openRecorder();
    void startRecorder(bool streamToNemotron, Done done);
    /// The recorder opened (or failed): carries on the start that waits for it.
    void recorderOpened();
    void recorderStarted(Done done);
    void stopRecorder(Done done);

    void transcribeWithWhisper(const QString& path, Done done);
    void transcribeWithParakeet(const QString& path, Done done);
    void transcribeWithNemotron(const QString& path, Done done);
    /// `withSpeakers` false: no speaker labels even when asked for (their run already failed).
    void transcribeWithSystem(const QString& path, const QString& reason, Done done, bool withSpeakers = true);
    /// Whisper's pieces and the speakers side by side; plain Whisper when either fails.
    void transcribeWithDiarization(const QString& path, Done done);
    /// The pieces of `segments` and the speakers (`together`: at the same time, else one after
    /// the other); the labelled text when both come. `piecesFailed` takes over when the pieces
    /// fail; when only the speakers fail, the pieces' text is kept without labels.
    void labelSpeakers(const QString& path, std::function<void(const QString&, Recognizers::Done<QList<TimedSegment>>)> segments,
                       bool together, const QString& engine, std::function<void(const QString& error)> piecesFailed, Done done);
    void publishDiarizedTranscript(const SpeakerLabels& labels, const QString& engine);
    /// Loads a recognizer when it is not loaded, transcribes, and publishes a non-empty text;
    /// `fail` gets the description of a failed load or transcription.
    struct RecognizerStep {
        std::function<bool()> loaded;
        std::function<void(Recognizers::Done<void>)> load;
        QString loadingMessage; ///< logged before a load, when not empty
        std::function<void(const QString&, Recognizers::Done<QString>)> transcribe;
        QString successPrefix;
        QString emptyMessage;
        /// Replaces transcribe-and-publish once loaded (the speaker-labelled run).
        std::function<void(const QString& path, Done done, std::function<void(const QString&)> fail)> run;
    };
    void runRecognizer(RecognizerStep step, const QString& path, std::function<void(const QString&)> fail, Done done);
    void whisperFailed(const QString& path, const QString& description, Done done);
    /// The recognizer's text as the transcript, logged as "<successPrefix>N chars"; an empty
    /// text only logs `emptyMessage`.
    void publishTranscript(const QString& text, const QString& successPrefix, const QString& emptyMessage);

    void logPersonalizationContext();
    void dispatchAgent(const QString& processed, Done done);
    void agentOutcome(bool handled, const QString& processed, Done done);
    void showCard(const QString& title, const QString& content, const std::optional<QString>& original, const QString& kind);
    void injectIntoTargetApp(const QString& text, Done done);
    /// No window to type into (none had the focus, or the dictation's own window is gone or
    /// did not take the focus back): the text goes on the clipboard, with a notice.
    enum class KeptBecause { noWindowInFront, targetGone, ownFieldGone };
    void keepOnClipboard(const QString& text, Done done, KeptBecause why = KeptBecause::noWindowInFront);
    /// The text into the field of our own window the dictation was started in, at its caret,
    /// spaced to the text before it; on the clipboard when that field is gone.
    void insertIntoOwnField(const QString& text, Done done);
    /// Brings the target app to the front and runs `then` once it holds the focus, with true;
    /// with false once `focusReturnWait` passed without it (with no way to ask, after
    /// `activationWait`, with true).
    void activateTarget(std::function<void(bool focused)> then);
    /// Runs `then` with whether the target still holds the focus, asked off the main thread
    /// (true where that can't be asked).
    void whenTargetFocused(std::function<void(bool focused)> then);
    /// Runs `rewrite` and hands its text to `deliver`; past `rewriteDeadline` (or when a new
    /// dictation starts) `deliver` gets `original` instead, and the user is told once.
    using Rewrite = std::function<void(std::function<void(const QString&)> reply)>;
    void rewriteWithDeadline(const QString& original, Rewrite rewrite, std::function<void(const QString&, bool rewritten)> deliver, Done done);
    void recordDictation(const QString& text);
    /// Forgets the injection target and the captured context, then reports the dictation done.
    void finishDelivery(const Done& done);

    Dependencies m_deps;
    Clock& m_clock;
    DebugConsole& debug;
    Workspace* m_workspace;
    RecorderFactory m_recorderFactory;
    Recognizers m_rec;
    Delivery m_delivery;
    InputsSource m_inputs;

    bool m_isStarting = false;
    bool m_stopRequestedDuringStart = false;
    bool m_delivering = false;
    /// The dictation recorded while another is in delivery (none: the recording is the next
    /// delivery's own), and those recorded and waiting, oldest first.
    std::shared_ptr<Waiting> m_recordingBehind;
    std::deque<std::shared_ptr<Waiting>> m_waiting;
    /// The mode of the dictation in delivery, fixed at its stop (a later start may change it).
    std::optional<TranscriptionMode> m_mode;
    std::unique_ptr<Recorder> m_recorder;
    // The microphone as the start sees it: opening on a worker, open, or failed to open.
    enum class RecorderState { closed, opening, open, failed };
    RecorderState m_recorderState = RecorderState::closed;
    quint64 m_recorderGeneration = 0;
    std::optional<DictationError> m_recorderError;
    /// The start waiting for the recorder: its streaming choice and completion.
    std::optional<std::pair<bool, Done>> m_waitingStart;
    std::chrono::steady_clock::time_point m_pressTime{};
    // The context read at the start: pending until its completion, with who waits for it.
    bool m_contextPending = false;
    bool m_selectionWanted = false;
    quint64 m_contextGeneration = 0;
    std::vector<std::function<void()>> m_contextWaiters;
    // Which app is in front at the start, asked of the display: pending until it answers or its
    // deadline passes, with who waits for it.
    bool m_targetPending = false;
    quint64 m_targetGeneration = 0;
    std::vector<std::function<void()>> m_targetWaiters;
    std::function<void()> m_stopRequest;
    Diarizer m_diarizer;
    double m_sampleRate = 48000.0;
    bool m_nemotronStreamingActive = false;
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::optional<Workspace::RunningApplication> m_targetApp;
    bool m_startedFromExternalApp = false;
    /// Started from another app while no window held the keyboard focus (X11): the text goes
    /// on the clipboard, with a notice, as there is nothing to type into.
    bool m_noWindowInFront = false;
    /// The dictation was started in a text field of our own window: set, it goes to that
    /// field (the pointer clears when the field is destroyed meanwhile).
    std::optional<QPointer<QObject>> m_ownField;
    std::optional<DictationContext> m_capturedContext;
    std::optional<QString> m_lastSaved;
    /// A window of an app: its process and window id (an X server hands a closed window's id
    /// to the next client's window).
    using WindowKey = std::pair<qint64, quint64>;
    /// The end of the last text delivered into each window (where a field can't be read back).
    QHash<WindowKey, QString> m_lastDeliveryEnd;
    /// Gives up the running rewrite (set while one runs).
    std::function<void()> m_cutRewrite;
    /// The unprocessed text of a rewrite given up for a new dictation, and its window.
    std::optional<std::pair<QString, WindowKey>> m_heldBack;
    bool m_toldRewriteTooSlow = false;

    bool m_isListening = false;
    QString m_currentTranscript;
    QString m_finalTranscript;
    float m_audioLevel = 0;
    std::optional<DictationError> m_error;
};
