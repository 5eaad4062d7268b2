#pragma once
// The autocomplete controller. Told about every printable key typed in another app, focus and
// caret changes, app switches and the live dictation transcript, it decides when to ask for a
// suggestion (adaptive debounce), whether the text before the caret is worth completing (the
// gate: words, density, the user's excluded apps, apps where autocomplete is off), serves an
// earlier answer's rest from its cache, drops answers that went stale (focus moved, echo of an
// acceptance) and anchors the ghost text at the caret. Main thread only.
//
// Ports: `Inputs` (settings and front app), the caret query and the panel (interfaces filled by
// the display side), the acceptance operations, the capture service and the generator.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "AutoComplete/AutoCompleteRules.h"
#include "AutoComplete/KeystrokeMonitor.h"
#include "Platform/ClockFwd.h"

class ContextCaptureService;
class SuggestionGenerator;
class FocusObserver;

class AutoCompleteEngine : public QObject, public KeystrokeMonitor::Engine {
    Q_OBJECT
public:
    enum class AutoCompleteStyle { ghostText };

    struct FrontApp {
        qint64 pid = 0;
        QString bundleId;
    };
    struct Inputs {
        bool isEnabled = true;                  ///< "autoCompleteEnabled", true when never stored
        double debounceDelay = 0.1;             ///< "autoCompleteDelay"
        bool enableDuringDictation = false;     ///< "autoCompleteDuringDictation"
        bool emojiEnabled = true;               ///< "autoCompleteEmojiEnabled"
        QString selectedLLMModel;
        bool baseModelDownloaded = false;
        QStringList excludedAppBundleIds;
        bool isListening = false;
    };
    /// Where the caret is on screen (the display side fills it in).
    class CaretQuery {
    public:
        virtual ~CaretQuery() = default;
        virtual void getCursorPosition(bool allowScreenshot, std::function<void(std::optional<QPointF>)> done) = 0;
    };
    /// The ghost-text panel (the display side fills it in).
    class Panel {
    public:
        virtual ~Panel() = default;
        virtual void setLastCursorPosition(const QPointF& point) = 0;
        /// The caret point last given (none before the first).
        virtual std::optional<QPointF> lastCursorPosition() const { return std::nullopt; }
        virtual void setCurrentStyle(AutoCompleteStyle style) = 0;
        virtual void show() = 0;
        virtual void hide() = 0;
    };
    /// Puts text into the app in front. The calls reach the app in the order they are made
    /// (a deletion before the typing that follows it).
    class Injector {
    public:
        virtual ~Injector() = default;
        virtual void typeText(const QString& text) = 0;
        /// Pastes, saving and later restoring what the clipboard held.
        virtual void pasteText(const QString& text) = 0;
        virtual void deleteBackward(int count) = 0;
    };
    struct Dependencies {
        std::function<Inputs()> inputs;
        /// The app in front; none when there is none or it is this app.
        std::function<std::optional<FrontApp>()> frontApp;
        /// True when the app in front is excluded/disabled-mode aware: the display mode of an app.
        std::function<bool(const QString& bundleId)> isDisabledForApp;
        ContextCaptureService* capture = nullptr;
        /// The generator: the cleaned suggestion ("" for none) and the reason of the last drop.
        std::function<void(const QString& context, bool fromDictation, const std::optional<QString>& bundleId,
                           std::function<void(QString)> done)>
            generate;
        std::function<QString()> lastSuppressionReason;
        KeystrokeMonitor* monitor = nullptr;
        FocusObserver* focusObserver = nullptr;
        CaretQuery* caret = nullptr;
        Panel* panel = nullptr;
        Injector* injector = nullptr;
        /// Width of a text in the field's detected font (whole points).
        std::function<double(const QString&)> textWidth;
        /// "autoCompleteIncludeTrailingSpace".
        std::function<bool()> includeTrailingSpace;
        /// Adds one to "autoCompleteAcceptCount".
        std::function<void()> countAcceptance;
        /// Learns the names in accepted text for the app (none: no app in front).
        std::function<void(const QString& text, const std::optional<QString>& bundleId)> learnEntities;
        /// Emoji for a ":" shortcode at the end of the typed text: the emoji and how many
        /// typed characters it replaces (none: no emoji).
        std::function<std::optional<std::pair<QString, int>>(const QString& typedTail)> emojiSuggest;
        std::function<void()> rebuildWritingProfile;
        /// Loads and runs the completion model for one token (the prewarm).
        std::function<void(const QString& modelId, std::function<void(bool ok)> done)> prewarmModel;
        std::function<bool(const QString& modelId)> isPrewarmable;
        Clock* clock = nullptr;
    };

    explicit AutoCompleteEngine(Dependencies env, QObject* parent = nullptr);
    ~AutoCompleteEngine() override;

    // KeystrokeMonitor::Engine
    bool isEnabled() const override;
    bool isActive() const override { return m_isActive; }
    QString currentSuggestion() const override { return m_currentSuggestion; }
    int emojiQueryLength() const override { return m_emojiQueryLength; }
    void handleTyping(const QString& characters, bool secureChecked) override;
    void dismissSuggestion() override;
    void acceptSuggestion() override;
    void acceptWordAfterBacktick() override;
    void acceptWordIfShowing() override;
    QString insertionText(const QString& text, bool includeTrailingSpace) const override;

    // Acceptance.
    static bool isSentenceAttachingPunctuation(QChar c);
    void acceptNextWord();
    bool advanceLocally(const QString& typed);
    void acceptEmoji();
    bool needsLeadingSpace(const QString& text) const;
    bool needsStraySpaceDeletion(const QString& text) const;
    void recordAcceptance(const QString& text);
    std::optional<QChar> contextTail() const { return m_contextTail; }
    void setContextTail(std::optional<QChar> tail) { m_contextTail = tail; }
    QString lastAcceptedText() const { return m_lastAcceptedText; }
    int localAdvancesSinceRepin() const { return m_localAdvancesSinceRepin; }

    /// Follows the focus of the app in front (from now on, and at each app switch) or lets go
    /// of it; off until asked, so nothing watches other apps while autocomplete is off.
    void setObservingFocus(bool on);
    bool isObservingFocus() const { return m_observingFocus; }

    void handleFocusChange();
    void handleCaretMove();
    void handleAppActivation(const std::optional<FrontApp>& app, bool isThisApp);
    void handleTranscriptChange(const QString& transcript);
    void requestSuggestion();
    void prewarmModel();
    /// Records an acceptance (for the echo check).
    void noteAccepted(const QString& text);
    void noteLocalAdvance(bool endedAtSpace);

    /// The display and acceptance sides, once they exist.
    void setCaretQuery(CaretQuery* caret) { m_env.caret = caret; }
    void setPanel(Panel* panel) { m_env.panel = panel; }
    void setInjector(Injector* injector) { m_env.injector = injector; }

    bool isGenerating() const { return m_isGenerating; }
    int wordsAccepted() const { return m_wordsAccepted; }
    quint64 generationEpoch() const { return m_generationEpoch; }
    std::optional<double> lastGenerationLatency() const { return m_lastGenerationLatency; }
    std::optional<QString> currentAppBundleId() const { return m_currentAppBundleId; }
    double detectedFontSize() const { return m_detectedFontSize; }
    bool hasPendingRequest() const { return m_debounceTimer != 0; }
    const AutoCompleteRules::ContinuationCache& cache() const { return m_cache; }

signals:
    void isActiveChanged(bool active);
    void currentSuggestionChanged(const QString& suggestion);
    void isGeneratingChanged(bool generating);

private:
    struct Task {
        bool cancelled = false;
    };
    void generate(const QString& context, bool fromDictation, quint64 epoch, bool skipEpochCheck,
                  std::shared_ptr<Task> task);
    void showSuggestion(const QString& text, int wordsAccepted, quint64 epoch, bool skipEpochCheck,
                        std::shared_ptr<Task> task, std::function<void(bool)> done);
    /// The request once the field was read: the capture, the gate, the cache or the generator.
    void startRequest();
    bool showEmojiIfQuery();
    void cancelGenerationTask();
    void cancelDebounce();
    void setActive(bool active);
    void setSuggestion(const QString& text);
    void setGenerating(bool generating);
    bool blockedForApp(const std::optional<FrontApp>& app, bool logIt);
    void moveAnchorAndShow(const QString& insertedOrTyped);
    void postStrayDelete();

    Dependencies m_env;
    Clock& m_clock;
    AutoCompleteRules::ContinuationCache m_cache;
    bool m_isActive = false;
    QString m_currentSuggestion;
    bool m_isGenerating = false;
    int m_wordsAccepted = 0;
    double m_detectedFontSize = 14.0;
    ClockTimerId m_debounceTimer = 0;
    std::shared_ptr<Task> m_generationTask;
    std::optional<double> m_lastGenerationLatency;
    QString m_lastContext;
    std::optional<QString> m_currentAppBundleId;
    std::optional<double> m_lastProfileRebuild;
    std::optional<double> m_lastLocalAdvanceAt;
    int m_localAdvancesSinceRepin = 0;
    bool m_lastLocalAdvanceEndedAtSpace = false;
    quint64 m_generationEpoch = 0;
    quint64 m_keySequence = 0; ///< advanced by every key typed: an answer asked before it is stale
    std::optional<QChar> m_contextTail;
    quint64 m_generationSequence = 0;
    QString m_lastAcceptedText;
    std::optional<double> m_lastAcceptedAt;
    int m_emojiQueryLength = 0;
    bool m_observingFocus = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
