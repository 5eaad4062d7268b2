#pragma once
// The autocomplete parts put together on this desktop: the X11 typing watcher and keystroke
// monitor, the AT-SPI field reader and focus events, the screen reader, the context builder,
// the generator on the local model and the engine. The settings are read from the settings
// store at each use with their keys and defaults; what only the app knows (dictation state,
// the caret query, the panel, the acceptance) comes through the ports below. Main thread.

#include <QObject>
#include <QRect>
#include <functional>
#include <memory>

#include "AutoComplete/AutoCompleteEngine.h"
#include "AutoComplete/ContextCaptureService.h"
#include "AutoComplete/PromptContext.h"

class AtSpiElement;
class AutoCompletePanel;
class ContextCaretQuery;
class TextInjectionInjector;
class AtSpiFieldAccess;
class AtSpiFocusSource;
class FocusObserver;
class KeystrokeMonitor;
class PromptContextBuilder;
class ScreenshotCursorFinder;
class ScreenOCRCapture;
class SessionLock;
class SettingsStore;
class SuggestionGenerator;
class TypingEventSource;
class Workspace;

class AutoCompleteServices : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<bool()> isListening;
        /// The selection assistant's password-field test.
        std::function<bool(const AtSpiElement&)> isSecureField;
        /// A hotkey grab consumed this key (Tab/Escape while a suggestion shows).
        std::function<bool(quint16 keyCode, quint64 flags)> consumedByHotkeys;
        std::function<QString()> globalUserContext;
        /// Learned names; none given: the shared entity profile.
        std::function<PromptEntityLists(const std::optional<QString>& bundleId, int limit)> learnedEntities;
        std::function<PromptEntityLists(const QStringList& texts, int limit)> extractEntities;
        /// Learns the names in accepted text; none given: the shared entity profile.
        std::function<void(const QString& text, const std::optional<QString>& bundleId)> learnEntities;
    };

    AutoCompleteServices(SettingsStore& settings, Workspace& workspace, Dependencies ports, QObject* parent = nullptr);
    ~AutoCompleteServices() override;

    AutoCompleteEngine& engine() { return *m_engine; }
    KeystrokeMonitor& monitor() { return *m_monitor; }
    ContextCaptureService& capture() { return *m_capture; }
    SuggestionGenerator& generator() { return *m_generator; }
    PromptContextBuilder& contextBuilder() { return *m_contextBuilder; }

    /// The title of the process's focused window (its active window, else its first one),
    /// trimmed; none when it has no window or no title.
    static std::optional<QString> focusedWindowTitle(qint64 pid);

    /// The generator's prompt context: the screen text, the window's title and a browser's page
    /// address read off this thread first, then the context built (`done` on this thread).
    void buildPromptContext(const QString& before, const std::optional<QString>& bundleId, std::function<void(PromptContext)> done);

    /// The cursor diagnosis of the app in front as a job for a worker thread (what the app knows
    /// is read now; the focused field by the job, over the accessibility bus).
    std::function<ContextCaptureService::DiagnosticReport()> cursorDiagnosis();

    /// The ghost-text panel (made with the services, kept for the app's lifetime).
    AutoCompletePanel& panel() { return *m_panel; }

    /// Starts watching the keyboard and prewarms the model ("autoCompleteEnabled" turned on).
    void start();
    /// Stops watching and dismisses what is shown.
    void stop();
    /// Whether anything listens to other apps' accessibility events now.
    bool isWatchingFocus() const;

private:
    /// Where the ghost-text panel is on screen (screen pixels), none while hidden.
    std::optional<QRect> ownPanelFrame() const;
    /// The screenshot caret finder for a worker thread, leaving out the panel where it is now.
    ContextCaptureService::ScreenshotFinder screenshotFinder() const;
    /// Reads the title of the front app's window and a browser's page address off this thread;
    /// what is not read in time is none.
    void readWindow(std::function<void(std::optional<QString> title, std::optional<QString> page)> done);
    /// Reads the clipboard's text off this thread when the prompt will want it and it has not
    /// been read since its last change, then `done` on this thread.
    void readClipboard(std::function<void()> done);

    /// What the prompt being built shows of the window (read just before).
    std::optional<QString> m_windowTitle;
    std::optional<QString> m_pageAddress;

    SettingsStore& m_settings;
    Workspace& m_workspace;
    Dependencies m_ports;
    quint64 m_clipboardChanges = 0;
    /// The clipboard's text as read at its change `m_clipboardTextAt` (none read yet: never).
    QString m_clipboardText;
    std::optional<quint64> m_clipboardTextAt;
    bool m_started = false;
    std::unique_ptr<TypingEventSource> m_source;
    std::unique_ptr<SessionLock> m_sessionLock;
    std::unique_ptr<KeystrokeMonitor> m_monitor;
    std::unique_ptr<AtSpiFieldAccess> m_access;
    std::unique_ptr<ContextCaptureService> m_capture;
    std::unique_ptr<ScreenOCRCapture> m_ocr;
    std::unique_ptr<ScreenshotCursorFinder> m_finder;
    std::unique_ptr<PromptContextBuilder> m_contextBuilder;
    std::unique_ptr<SuggestionGenerator> m_generator;
    std::unique_ptr<AtSpiFocusSource> m_focusSource;
    std::unique_ptr<FocusObserver> m_focusObserver;
    std::unique_ptr<AutoCompleteEngine> m_engine;
    std::unique_ptr<ContextCaretQuery> m_caretQuery;
    std::unique_ptr<TextInjectionInjector> m_injector;
    std::unique_ptr<AutoCompletePanel> m_panel;
};
