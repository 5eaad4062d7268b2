#pragma once
// Puts text into whatever app has the keyboard focus: typing it through synthetic key events,
// pasting it with the paste key of its kind of app (Ctrl+V; Ctrl+Shift+V in the terminals that
// have it; Shift+Insert from the PRIMARY selection in xterm and its kin), or deleting
// characters before the caret. Key events go out on a worker thread of the service's own, in
// the order the calls were made (a deletion made before a typing call reaches the app first);
// the clipboard is handled on the main thread, whose event loop must keep running while the
// target app reads the pasted text. What the display says of the app in front (a terminal takes
// other keys) is asked off the main thread, as the keys or the paste go out.
//
// Every operation reports once, on the main thread, whether its key events were sent.
// Logged lines begin "[TextInjection] " and give lengths, never the text.

#include <QImage>
#include <QObject>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/ClipboardSnapshot.h"
#include "Platform/ClockFwd.h"
#include "Platform/X11FrontApp.h"

class SyntheticKeyboard;

class TextInjectionService : public QObject {
    Q_OBJECT
public:
    enum class Error { noDisplay, noXTest, noSpareKeycodes, noKeycodeForKey, connectionFailed, clipboardFailed, noCopyKey, notConfirmed, noWaylandRoute,
                       noInputRoute, inputRefused, keyNotInKeymap,
                       keysNotSentOnClipboard, ///< no key could go to the app: the text is left on the clipboard for the user
                       keysHeld,               ///< a key of the user's stayed down past `keysUpTimeout`: no further key went out
                       keysHeldOnClipboard,    ///< the same in a delivery: what did not go in is left on the clipboard
                       ownWindowFocused ///< a window of Quorvel's own held the focus: nothing went in, the text is on the clipboard
    };
    static QString description(Error error);
    using Completion = std::function<void(std::expected<void, Error>)>;

    // Timing (milliseconds).
    static constexpr int typingStartDelay = 50;
    static constexpr int pasteDelay = 150; ///< the longest wait for the clipboard to be ours before the paste keys
    static constexpr int restoreDelay = 1500;
    static constexpr int modifierReleaseTimeout = 1000; ///< the copy key's wait for the user's keys to go up
    static constexpr int typingSettle = 40;        ///< after each keyboard-mapping change
    static constexpr int mappingRestoreIdle = 1000; ///< idle time before lent keycodes go back
    static constexpr int mappingRestoreReadWait = 3000; ///< longest wait, per try, for the app to read the last keys
    static constexpr int mappingRestoreTries = 10;      ///< tries before lent keycodes go back all the same
    static constexpr int pasteFetchTimeout = 1000;  ///< longest wait for an app to fetch a paste
    static constexpr int pasteConfirmTimeout = 5000; ///< longest wait for a delivered paste to be fetched
    static constexpr int clipboardPlacedTimeout = 3000; ///< longest wait for the desktop to take our clipboard
    static constexpr int frontReadTimeout = 2000; ///< longest wait for the display to say which app a paste goes to
    /// No key goes out while a key of the user's is down (the dictation key held again for the
    /// next dictation would turn letters into shortcuts): typing and the paste keys wait for
    /// them to go up, this long at most.
    void setKeysUpTimeout(std::chrono::milliseconds timeout); ///< tests

    /// How a delivered text went in.
    enum class Route { typed, pasted, pastedFromPrimary, inserted };
    static QString routeName(Route route);
    using DeliveryCompletion = std::function<void(std::expected<Route, Error>)>;

    explicit TextInjectionService(Clock& clock = sharedClock(), QObject* parent = nullptr);
    ~TextInjectionService() override;
    static TextInjectionService& shared();

    /// Types the text grapheme by grapheme, starting 0.05 s later. An empty text does nothing.
    /// While a key of the user's is down typing pauses; `keysHeld` when one stays down too long.
    void typeText(const QString& text, Completion done = {});
    /// Puts the text on the clipboard now and sends the paste keys once the X server names this
    /// app its owner (0.15 s at most; 0.15 s where that can't be asked). With
    /// `preserveClipboard`, every format the clipboard held before comes back 1.5 s after the
    /// paste, unless something else was copied in the meantime.
    void pasteText(const QString& text, bool preserveClipboard, Completion done = {});
    /// Delivers a dictated text into the app in front: typed, or (`paste`) pasted the way that
    /// kind of app pastes (Ctrl+V; Ctrl+Shift+V in the terminals that have it; Shift+Insert from
    /// the PRIMARY selection in xterm, urxvt and st, which have no clipboard paste key). A paste
    /// counts only once the app has fetched the text; otherwise `notConfirmed`, and the text
    /// stays on the clipboard for the user. The clipboard (or PRIMARY) comes back afterwards.
    /// Where no key reaches the app (the desktop offers no route or refused it), the text is left
    /// on the clipboard instead, and `keysNotSentOnClipboard` says so; where the user held a key
    /// down past `keysUpTimeout`, what was not typed (or pasted) yet, and `keysHeldOnClipboard`.
    /// On a Wayland desktop the text first goes in at the caret over accessibility (any
    /// character, no key, no clipboard), confirmed by reading the field back; keys and the paste
    /// only where that finds no field or the app does not take it.
    void deliverText(const QString& text, bool paste, DeliveryCompletion done);
    /// How long the insertion over accessibility may take before it counts as not confirmed.
    static constexpr int insertTimeout = 3000;

    /// The same for a picture (PNG on the clipboard), with the same put-back of the clipboard.
    void pasteImage(const QImage& image, bool preserveClipboard, Completion done = {});
    /// Deletes `count` graphemes before the caret (0 or less does nothing).
    void deleteBackward(int count, Completion done = {});
    /// Deletes `count` characters the user typed, one key each (a stray backtick, an emoji
    /// query), with Backspace: nothing is selected on the way, so the primary selection stays
    /// the user's.
    void deleteTypedCharacters(int count, Completion done = {});

    /// The paste keys alone (after the user's modifiers are released), for other clipboard users.
    void sendPasteShortcut(Completion done);
    /// Ctrl+C (Ctrl+Shift+C in terminals), after the user's modifiers are released. Nothing
    /// (`noCopyKey`) in a terminal where that would interrupt the program running in it.
    void sendCopyShortcut(Completion done);

    /// A key combination (X11 keysyms: modifiers, then the key), after the user's modifiers are released.
    void sendShortcut(const QList<unsigned long>& modifiers, unsigned long key, Completion done);

    /// Opens the desktop's input route now (on Wayland: the virtual keyboard, or the portal
    /// session that GNOME asks the user to approve) instead of at the first key, so that the
    /// approval comes once, at launch, and never in the middle of a dictation.
    void openInputRoute(Completion done = {});
    /// What the desktop gave for keys so far.
    enum class InputRoute {
        notOpened,  ///< not asked yet, or its answer (GNOME's dialog) has not come
        open,
        refused,    ///< the user refused or never answered the desktop's approval
        unavailable ///< the desktop has no route for keys (or it failed)
    };
    InputRoute inputRoute() const;
    /// After a refusal no key work asks the desktop again (its dialog would come in the middle of
    /// the user's work): this does, at the user's word (the setup's button).
    void askForInputRouteAgain(Completion done = {});

    /// True while queued key work has not finished (tests).
    bool isBusy() const;
    /// Key events sent and mapping changes made by the last typing run (tests, diagnostics).
    int lastTypingBatches() const;
    /// Of those, the batches typed after the app in front gave no answer in time that it had
    /// read the keys before them.
    int lastTypingUnansweredReadChecks() const;

signals:
    void injectionFailed(TextInjectionService::Error error);
    /// `inputRoute` changed (main thread).
    void inputRouteChanged();

private:
    struct Worker;
    using Job = std::function<std::expected<void, Error>(SyntheticKeyboard&)>;
    /// `typeText`, reporting also how many code points went out.
    void typeCounting(const QString& text, std::function<void(std::expected<void, Error>, qsizetype sent)> done);
    void enqueue(Job job, Completion done, bool askAgain = false);
    /// `count` characters before the caret: selected with Shift+Left and deleted (`selecting`,
    /// whole graphemes; Backspace in terminals), or by Backspace alone.
    void deleteWith(int count, bool selecting, Completion done);
    /// On Wayland with a window of Quorvel's own focused: nothing goes in, the text is left on the
    /// clipboard and `done` told so (true). False, and nothing done, elsewhere.
    static bool refuseOwnWindow(const QString& text, const DeliveryCompletion& done);
    /// The keys or the paste of `deliverText`.
    void deliverByKeys(const QString& text, bool paste, DeliveryCompletion done);
    /// The paste of `deliverText`, from PRIMARY with Shift+Insert (`primary`) or the clipboard.
    void deliverByPaste(const QString& text, bool primary, DeliveryCompletion done);
    /// Reads the app in front off the main thread and hands it to `then` on it; none when the
    /// display gives no answer within `frontReadTimeout`.
    void readFrontApp(std::function<void(std::optional<X11App>)> then);
    /// Puts content on the clipboard with `put` (which returns its marker), sends the paste keys
    /// 0.15 s later and, with `preserveClipboard`, puts the earlier clipboard back afterwards.
    using Put = std::function<QString(std::shared_ptr<std::atomic<bool>> served)>;
    /// Which paste key: the clipboard's (Ctrl+V, with Shift in terminals), or Shift+Insert for PRIMARY.
    struct PasteWay {
        QClipboard::Mode mode = QClipboard::Clipboard;
        bool confirm = false; ///< report `notConfirmed` unless the app fetched it in time
    };
    void pasteContent(Put put, const QString& what, bool preserveClipboard, Completion done, PasteWay way);
    /// Reports once `served` turns true, or `notConfirmed` at `deadline`.
    void awaitFetch(std::shared_ptr<std::atomic<bool>> served, std::chrono::nanoseconds deadline, Completion done);
    /// Calls `done` once the clipboard content carrying `marker` is served to other apps (at
    /// once where the clipboard is this app's own), or with clipboardFailed at the deadline.
    void awaitPlaced(const QString& marker, QClipboard::Mode mode, std::chrono::nanoseconds deadline, Completion done);
    /// Ctrl+key (Ctrl+Shift+key in terminals) after the user's modifiers are released.
    void sendClipboardShortcut(unsigned long key, Completion done);
    void finish(const std::expected<void, Error>& result, const Completion& done);

    Clock& m_clock;
    std::unique_ptr<Worker> m_worker;
    InputRoute m_reportedRoute = InputRoute::notOpened;

    struct PendingRestore {
        QString marker;
        ClipboardSnapshot saved;
        ClockTimerId timer = 0;
        QClipboard::Mode mode = QClipboard::Clipboard;
    };
    std::optional<PendingRestore> m_pendingRestore;

    // The paste in flight: a later paste waits until the app has fetched this one's text from
    // the clipboard (or a second has passed since its keys), or it would paste the later text twice.
    struct InFlightPaste {
        std::shared_ptr<std::atomic<bool>> served;
        std::optional<std::chrono::nanoseconds> keysSentAt;
    };
    std::optional<InFlightPaste> m_inFlight;
    bool pasteInFlight() const;
    /// The clipboard's earlier content is being read for a paste.
    bool m_capturing = false;
    /// The second half of a paste: the content goes on the clipboard, then the paste keys.
    void putAndPaste(Put put, const QString& what, std::optional<ClipboardSnapshot> saved, Completion done, PasteWay way);
    /// Runs `then` on the main thread once the selection of `mode` is this app's, within `pasteDelay`.
    void whenServed(QClipboard::Mode mode, std::function<void()> then);
};
