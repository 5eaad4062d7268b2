#include "System/TextInjectionService.h"

#include "Platform/AtSpiTextInsert.h"
#include "Platform/AtSpiThread.h"
#include "Platform/Clock.h"
#include "Platform/DesktopSession.h"
#include "Platform/DesktopWaits.h"
#include "Platform/KeyInjectionRoute.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"
#include "Platform/SyntheticKeyboard.h"
#include "Platform/TextUnits.h"
#include "Platform/WaylandFrontApp.h"
#include "Platform/X11FrontApp.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
void log(const QString& message) { StdoutLog::line(QStringLiteral("TextInjection"), message); }

TextInjectionService::Error fromKeyboard(SyntheticKeyboard::Error e)
{
    switch (e) {
    case SyntheticKeyboard::Error::noDisplay: return TextInjectionService::Error::noDisplay;
    case SyntheticKeyboard::Error::noXTest: return TextInjectionService::Error::noXTest;
    case SyntheticKeyboard::Error::noSpareKeycodes: return TextInjectionService::Error::noSpareKeycodes;
    case SyntheticKeyboard::Error::noKeycodeForKey: return TextInjectionService::Error::noKeycodeForKey;
    case SyntheticKeyboard::Error::connectionFailed: return TextInjectionService::Error::connectionFailed;
    case SyntheticKeyboard::Error::noInputRoute: return TextInjectionService::Error::noInputRoute;
    case SyntheticKeyboard::Error::inputRefused: return TextInjectionService::Error::inputRefused;
    case SyntheticKeyboard::Error::keyNotInKeymap: return TextInjectionService::Error::keyNotInKeymap;
    case SyntheticKeyboard::Error::keysHeld: return TextInjectionService::Error::keysHeld;
    }
    return TextInjectionService::Error::connectionFailed;
}

template <class T>
std::expected<void, TextInjectionService::Error> plain(const std::expected<T, SyntheticKeyboard::Error>& r)
{
    if (!r)
        return std::unexpected(fromKeyboard(r.error()));
    return {};
}

/// Failures of the key route itself (none, refused, gone): the app got no key from this call.
bool keysDidNotReachTheApp(TextInjectionService::Error e)
{
    using E = TextInjectionService::Error;
    switch (e) {
    case E::noDisplay:
    case E::noXTest:
    case E::noSpareKeycodes:
    case E::noKeycodeForKey:
    case E::connectionFailed:
    case E::noInputRoute:
    case E::inputRefused:
    case E::keyNotInKeymap:
    case E::keysHeld: return true;
    case E::clipboardFailed:
    case E::keysHeldOnClipboard:
    case E::noCopyKey:
    case E::notConfirmed:
    case E::noWaylandRoute:
    case E::keysNotSentOnClipboard:
    case E::ownWindowFocused: return false;
    }
    return false;
}

/// On Wayland, whether a window of Quorvel's own holds the keyboard focus (a panel the desktop
/// let take it, or a window the user clicked): what goes in at the focused caret or as keys would
/// land there, not in the app the text is for (a dictation started in Quorvel never comes here).
bool ownWindowFocused()
{
    if (!DesktopSession::current().isWayland())
        return false;
    const auto front = WaylandFrontApp::frontmostIfFollowing();
    return front && front->pid == QCoreApplication::applicationPid();
}

/// Asks the display (several round trips): call it on the worker, as the keys go out, so that
/// it is the app the keys reach that is asked of, and the main thread never waits on the server.
bool frontmostIsTerminal()
{
    const auto app = X11FrontApp::frontmost();
    return app && X11FrontApp::isTerminal(*app);
}
}

struct TextInjectionService::Worker {
    struct Item {
        Job job;
        std::function<void(std::expected<void, Error>)> report;
        bool askAgain = false; ///< asks the desktop for keys even after a refusal
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> queue;
    bool stopping = false;
    std::atomic<int> outstanding{0};
    std::atomic<int> lastBatches{0};
    std::atomic<int> lastUnansweredReadChecks{0};
    std::atomic<qint64> keysUpTimeoutMs{SyntheticKeyboard::userKeysTimeout.count()};
    std::chrono::milliseconds keysUpTimeout() const { return std::chrono::milliseconds(keysUpTimeoutMs.load()); }
    std::atomic<InputRoute> route{InputRoute::notOpened};
    std::thread thread;

    void run()
    {
        std::unique_ptr<SyntheticKeyboard> keyboard;
        int restoreTries = 0;
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex);
                // Keycodes lent to characters go back once typing has been idle for a while
                // and the app that took the keys says it has read them (an app running behind
                // would otherwise read its last keys with the mapping put back, and lose them).
                while (!stopping && queue.empty()) {
                    if (keyboard && keyboard->hasBorrowedKeycodes()) {
                        if (!wake.wait_for(lock, std::chrono::milliseconds(mappingRestoreIdle),
                                           [&] { return stopping || !queue.empty(); })) {
                            lock.unlock();
                            if (++restoreTries >= mappingRestoreTries)
                                keyboard->restoreMapping();
                            else
                                keyboard->restoreMappingOnceRead(std::chrono::milliseconds(mappingRestoreReadWait));
                            if (!keyboard->hasBorrowedKeycodes())
                                restoreTries = 0;
                            lock.lock();
                        }
                    } else {
                        wake.wait(lock, [&] { return stopping || !queue.empty(); });
                    }
                }
                if (stopping)
                    return;
                item = std::move(queue.front());
                queue.pop_front();
            }
            std::expected<void, Error> result;
            if (!keyboard && route.load() == InputRoute::refused && !item.askAgain && DesktopSession::current().keyRouteAsksApproval()) {
                // The user said no to the desktop's dialog (or never answered it): no new dialog
                // in the middle of their work until they ask for one.
                result = std::unexpected(Error::inputRefused);
            } else if (!keyboard) {
                auto opened = SyntheticKeyboard::open();
                if (opened) {
                    keyboard = std::move(*opened);
                    route = InputRoute::open;
                } else {
                    result = std::unexpected(fromKeyboard(opened.error()));
                    route = result.error() == Error::inputRefused ? InputRoute::refused : InputRoute::unavailable;
                }
            }
            if (keyboard)
                result = item.job(*keyboard);
            item.report(result);
        }
    }
};

QString TextInjectionService::description(Error error)
{
    switch (error) {
    case Error::noDisplay: return SyntheticKeyboard::description(SyntheticKeyboard::Error::noDisplay);
    case Error::noXTest: return SyntheticKeyboard::description(SyntheticKeyboard::Error::noXTest);
    case Error::noSpareKeycodes: return SyntheticKeyboard::description(SyntheticKeyboard::Error::noSpareKeycodes);
    case Error::noKeycodeForKey: return SyntheticKeyboard::description(SyntheticKeyboard::Error::noKeycodeForKey);
    case Error::connectionFailed: return SyntheticKeyboard::description(SyntheticKeyboard::Error::connectionFailed);
    case Error::noInputRoute: return SyntheticKeyboard::description(SyntheticKeyboard::Error::noInputRoute);
    case Error::inputRefused: return SyntheticKeyboard::description(SyntheticKeyboard::Error::inputRefused);
    case Error::keyNotInKeymap: return SyntheticKeyboard::description(SyntheticKeyboard::Error::keyNotInKeymap);
    case Error::keysHeld: return SyntheticKeyboard::description(SyntheticKeyboard::Error::keysHeld);
    case Error::keysHeldOnClipboard:
        return QStringLiteral("You held a key down, so Quorvel stopped typing your dictation (the keys would have turned into shortcuts). "
                              "What was not typed is on the clipboard: paste it with Ctrl+V (Ctrl+Shift+V in a terminal).");
    case Error::clipboardFailed: return QStringLiteral("The text could not be put on the clipboard.");
    case Error::noCopyKey: return QStringLiteral("This terminal has no copy key: select the text, it is read from the selection.");
    case Error::noWaylandRoute:
        return QStringLiteral("This desktop lets Quorvel type only the characters of the keyboard layout, and its clipboard "
                              "does not reach other apps: the dictation was not put in. It is kept in Quorvel's history.");
    case Error::notConfirmed:
        return QStringLiteral("The app did not take the pasted text. It is on the clipboard: paste it with Ctrl+V (Ctrl+Shift+V in a terminal).");
    case Error::keysNotSentOnClipboard:
        return QStringLiteral("Quorvel could not send keys to the app, so your dictation is on the clipboard. Press Ctrl+V to paste it "
                              "(Ctrl+Shift+V in a terminal).");
    case Error::ownWindowFocused:
        return QStringLiteral("A Quorvel window had the keyboard focus, so your dictation was not put in. It is on the clipboard: "
                              "paste it with Ctrl+V (Ctrl+Shift+V in a terminal).");
    }
    return {};
}

TextInjectionService::TextInjectionService(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_worker(std::make_unique<Worker>())
{
    m_worker->thread = std::thread([w = m_worker.get()] { w->run(); });
}

TextInjectionService::~TextInjectionService()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stopping = true;
    }
    m_worker->wake.notify_all();
    m_worker->thread.join();
    if (m_pendingRestore)
        m_clock.cancel(m_pendingRestore->timer);
}

TextInjectionService& TextInjectionService::shared() { return SharedRegistry::get<TextInjectionService>(); }

void TextInjectionService::setKeysUpTimeout(std::chrono::milliseconds timeout) { m_worker->keysUpTimeoutMs.store(timeout.count()); }

bool TextInjectionService::isBusy() const { return m_worker->outstanding.load() > 0; }

int TextInjectionService::lastTypingBatches() const { return m_worker->lastBatches.load(); }

int TextInjectionService::lastTypingUnansweredReadChecks() const { return m_worker->lastUnansweredReadChecks.load(); }

void TextInjectionService::enqueue(Job job, Completion done, bool askAgain)
{
    m_worker->outstanding.fetch_add(1);
    auto report = [this, done = std::move(done)](std::expected<void, Error> result) {
        // Back on the main thread; dropped if the service is gone.
        QMetaObject::invokeMethod(this, [this, done, result] {
            m_worker->outstanding.fetch_sub(1);
            finish(result, done);
        }, Qt::QueuedConnection);
    };
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->queue.push_back({std::move(job), std::move(report), askAgain});
    }
    m_worker->wake.notify_one();
}

void TextInjectionService::finish(const std::expected<void, Error>& result, const Completion& done)
{
    if (const InputRoute now = inputRoute(); now != m_reportedRoute) {
        m_reportedRoute = now;
        emit inputRouteChanged();
    }
    if (!result && result.error() == Error::noCopyKey) {
        log(QStringLiteral("No copy key sent: the terminal in front has none"));
    } else if (!result) {
        log(QStringLiteral("Key events could not be sent: ") + description(result.error()));
        emit injectionFailed(result.error());
    }
    if (done)
        done(result);
}

void TextInjectionService::openInputRoute(Completion done)
{
    enqueue([](SyntheticKeyboard&) -> std::expected<void, Error> { return {}; }, std::move(done));
}

void TextInjectionService::askForInputRouteAgain(Completion done)
{
    enqueue([](SyntheticKeyboard&) -> std::expected<void, Error> { return {}; }, std::move(done), true);
}

TextInjectionService::InputRoute TextInjectionService::inputRoute() const { return m_worker->route.load(); }

void TextInjectionService::typeText(const QString& text, Completion done)
{
    typeCounting(text, [done](std::expected<void, Error> result, qsizetype) {
        if (done)
            done(result);
    });
}

void TextInjectionService::typeCounting(const QString& text, std::function<void(std::expected<void, Error>, qsizetype sent)> done)
{
    if (text.isEmpty()) {
        if (done)
            done({}, 0);
        return;
    }
    const qsizetype graphemes = TextUnits::graphemeCount(text);
    log(QStringLiteral("Typing %1 characters").arg(graphemes));
    Worker* worker = m_worker.get();
    auto sent = std::make_shared<std::atomic<qsizetype>>(0);
    enqueue([text, worker, sent](SyntheticKeyboard& keyboard) -> std::expected<void, Error> {
        QThread::msleep(typingStartDelay);
        if (!keyboard.waitForUserKeysUp(worker->keysUpTimeout()))
            return std::unexpected(Error::keysHeld);
        const auto typed = keyboard.typeText(text, std::chrono::milliseconds(typingSettle), worker->keysUpTimeout());
        sent->store(keyboard.codePointsSent());
        if (typed) {
            worker->lastBatches.store(typed->batches);
            worker->lastUnansweredReadChecks.store(typed->unansweredReadChecks);
        }
        return plain(typed);
    }, [done, sent](std::expected<void, Error> result) {
        if (result)
            log(QStringLiteral("Finished typing"));
        if (done)
            done(result, sent->load());
    });
}

void TextInjectionService::deleteBackward(int count, Completion done)
{
    // Backspace removes a code point in many toolkits, so a grapheme made of several code
    // points ("👋🏽", "é" as e + accent) would be cut in half. Selecting `count` graphemes with
    // Shift+Left (caret movement is by grapheme everywhere) and deleting the selection removes
    // exactly those. Terminals do not select with Shift+Left: there Backspace is pressed.
    deleteWith(count, /*selecting*/ true, std::move(done));
}

void TextInjectionService::deleteTypedCharacters(int count, Completion done) { deleteWith(count, /*selecting*/ false, std::move(done)); }

void TextInjectionService::deleteWith(int count, bool selecting, Completion done)
{
    if (count <= 0) {
        if (done)
            done({});
        return;
    }
    Worker* worker = m_worker.get();
    enqueue([count, selecting, worker](SyntheticKeyboard& keyboard) -> std::expected<void, Error> {
        if (!keyboard.waitForUserKeysUp(worker->keysUpTimeout()))
            return std::unexpected(Error::keysHeld);
        if (!selecting || frontmostIsTerminal())
            return plain(keyboard.tapKey(SyntheticKeyboard::keyBackSpace, count));
        const auto selected = keyboard.tapKey(SyntheticKeyboard::keyLeft, count, {SyntheticKeyboard::keyShift});
        if (!selected)
            return plain(selected);
        return plain(keyboard.tapKey(SyntheticKeyboard::keyBackSpace, 1));
    }, std::move(done));
}

void TextInjectionService::sendPasteShortcut(Completion done)
{
    sendClipboardShortcut(SyntheticKeyboard::keyV, std::move(done));
}

void TextInjectionService::sendClipboardShortcut(unsigned long key, Completion done)
{
    Worker* worker = m_worker.get();
    enqueue([key, worker](SyntheticKeyboard& keyboard) -> std::expected<void, Error> {
        if (!keyboard.waitForUserKeysUp(worker->keysUpTimeout()))
            return std::unexpected(Error::keysHeld);
        // Terminals take the clipboard keys with Shift.
        QList<unsigned long> modifiers{SyntheticKeyboard::keyControl};
        if (frontmostIsTerminal())
            modifiers.append(SyntheticKeyboard::keyShift);
        return plain(keyboard.pressCombination(modifiers, key));
    }, std::move(done));
}

void TextInjectionService::sendShortcut(const QList<unsigned long>& modifiers, unsigned long key, Completion done)
{
    Worker* worker = m_worker.get();
    enqueue([modifiers, key, worker](SyntheticKeyboard& keyboard) -> std::expected<void, Error> {
        // A key still held from the hotkey would turn Ctrl+V into another shortcut.
        if (!keyboard.waitForUserKeysUp(worker->keysUpTimeout()))
            return std::unexpected(Error::keysHeld);
        return plain(keyboard.pressCombination(modifiers, key));
    }, std::move(done));
}

void TextInjectionService::sendCopyShortcut(Completion done)
{
    enqueue([](SyntheticKeyboard& keyboard) -> std::expected<void, Error> {
        // In xterm and its kin both Ctrl+C and Ctrl+Shift+C interrupt the running program.
        const auto app = X11FrontApp::frontmost();
        const bool terminal = app && X11FrontApp::isTerminal(*app);
        if (terminal && !X11FrontApp::copiesWithCtrlShiftC(*app))
            return std::unexpected(Error::noCopyKey);
        if (!keyboard.waitForUserKeysUp(std::chrono::milliseconds(modifierReleaseTimeout)))
            return std::unexpected(Error::keysHeld);
        QList<unsigned long> modifiers{SyntheticKeyboard::keyControl};
        if (terminal)
            modifiers.append(SyntheticKeyboard::keyShift);
        return plain(keyboard.pressCombination(modifiers, SyntheticKeyboard::keyC));
    }, std::move(done));
}

QString TextInjectionService::routeName(Route route)
{
    switch (route) {
    case Route::typed: return QStringLiteral("typed");
    case Route::pasted: return QStringLiteral("pasted");
    case Route::pastedFromPrimary: return QStringLiteral("pasted from the selection");
    case Route::inserted: return QStringLiteral("inserted at the caret");
    }
    return {};
}

void TextInjectionService::deliverText(const QString& text, bool paste, DeliveryCompletion done)
{
    if (!DesktopSession::current().isWayland() || text.isEmpty()) {
        deliverByKeys(text, paste, std::move(done));
        return;
    }
    if (refuseOwnWindow(text, done))
        return;
    QPointer<TextInjectionService> self(this);
    const qsizetype graphemes = TextUnits::graphemeCount(text);
    AtSpiThread::post<AtSpiTextInsert::Result>(
        this, [text] { return AtSpiTextInsert::insertAtFocusedCaret(text); },
        [self, text, paste, done, graphemes](std::optional<AtSpiTextInsert::Result> result) {
            if (!self)
                return;
            using Outcome = AtSpiTextInsert::Outcome;
            if (result && result->outcome == Outcome::inserted) {
                log(QStringLiteral("Inserted %1 characters at the caret of pid %2").arg(graphemes).arg(result->pid));
                if (done)
                    done(Route::inserted);
                return;
            }
            // The field changed, but not as asked, or the insertion may still be under way: a
            // paste now could put the text in twice. It goes on the clipboard for the user.
            if (!result || result->outcome == Outcome::changedOtherwise) {
                log(QStringLiteral("Insertion of %1 characters not confirmed (%2); left on the clipboard")
                        .arg(graphemes)
                        .arg(result ? AtSpiTextInsert::outcomeName(result->outcome) : QStringLiteral("no answer in time")));
                ClipboardSnapshot::putText(text, QClipboard::Clipboard, {});
                if (done)
                    done(std::unexpected(Error::notConfirmed));
                return;
            }
            log(QStringLiteral("Not inserted at the caret (%1): keys or the paste instead").arg(AtSpiTextInsert::outcomeName(result->outcome)));
            self->deliverByKeys(text, paste, done);
        },
        QDeadlineTimer(insertTimeout));
}

void TextInjectionService::deliverByKeys(const QString& text, bool paste, DeliveryCompletion done)
{
    // On Wayland a desktop may lack one of the two ways: the portal types only the characters
    // of the active keyboard layout (others would be dropped), and without data-control the
    // app's clipboard never reaches the other app. The way that works is taken.
    if (DesktopSession::current().isWayland()) {
        if (refuseOwnWindow(text, done))
            return;
        const bool typeable = KeyInjectionRoute::canTypeInSession(DesktopSession::current(), text);
        const bool pasteable = ClipboardSnapshot::reachesOtherApps();
        if (!typeable && !pasteable) {
            log(QStringLiteral("%1 characters can be neither typed nor pasted on this desktop").arg(TextUnits::graphemeCount(text)));
            if (done)
                done(std::unexpected(Error::noWaylandRoute));
            return;
        }
        paste = pasteable && (paste || !typeable);
    }
    if (!paste) {
        typeCounting(text, [done, text](std::expected<void, Error> result, qsizetype sent) {
            if (!done)
                return;
            if (result) {
                done(Route::typed);
                return;
            }
            // The user held a key down past the deadline: what was not typed waits for their paste.
            if (result.error() == Error::keysHeld && ClipboardSnapshot::reachesOtherApps()) {
                const QList<uint> codePoints = text.toUcs4();
                const QString rest = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()) + sent, codePoints.size() - sent);
                ClipboardSnapshot::putText(rest, QClipboard::Clipboard, {});
                log(QStringLiteral("A key stayed held down: %1 of %2 characters typed, the rest left on the clipboard")
                        .arg(TextUnits::graphemeCount(text) - TextUnits::graphemeCount(rest)).arg(TextUnits::graphemeCount(text)));
                done(std::unexpected(Error::keysHeldOnClipboard));
                return;
            }
            // No key reached the app: the text waits on the clipboard for the user's own paste,
            // where the clipboard reaches other apps (else it is in the history alone).
            if (keysDidNotReachTheApp(result.error()) && ClipboardSnapshot::reachesOtherApps()) {
                ClipboardSnapshot::putText(text, QClipboard::Clipboard, {});
                log(QStringLiteral("No key reached the app; %1 characters left on the clipboard").arg(TextUnits::graphemeCount(text)));
                done(std::unexpected(Error::keysNotSentOnClipboard));
                return;
            }
            done(std::unexpected(result.error()));
        });
        return;
    }
    // xterm, urxvt and st paste the clipboard with no key; each pastes PRIMARY with Shift+Insert.
    // Which app is in front is read now, off this thread: the one the user is in as the text goes.
    QPointer<TextInjectionService> self(this);
    readFrontApp([self, text, done](std::optional<X11App> app) {
        if (self)
            self->deliverByPaste(text, app && X11FrontApp::isTerminal(*app) && !X11FrontApp::copiesWithCtrlShiftC(*app), done);
    });
}

bool TextInjectionService::refuseOwnWindow(const QString& text, const DeliveryCompletion& done)
{
    if (!ownWindowFocused())
        return false;
    log(QStringLiteral("A window of Quorvel's own has the focus: %1 characters left on the clipboard").arg(TextUnits::graphemeCount(text)));
    ClipboardSnapshot::putText(text, QClipboard::Clipboard, {});
    if (done)
        done(std::unexpected(Error::ownWindowFocused));
    return true;
}

void TextInjectionService::readFrontApp(std::function<void(std::optional<X11App>)> then)
{
    struct Read {
        bool answered = false;
        ClockTimerId deadline = 0;
    };
    auto read = std::make_shared<Read>();
    QPointer<TextInjectionService> self(this);
    auto answer = [self, read, then = std::move(then)](std::optional<X11App> app) {
        if (read->answered || !self)
            return;
        read->answered = true;
        if (read->deadline)
            self->m_clock.cancel(read->deadline);
        then(std::move(app));
    };
    read->deadline = m_clock.singleShot(std::chrono::milliseconds(frontReadTimeout), [answer] {
        log(QStringLiteral("The display did not say in time which app is in front"));
        answer(std::nullopt);
    });
    DesktopWaits::pool().start([answer] {
        auto app = X11FrontApp::frontmost();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [answer, app = std::move(app)] { answer(app); }, Qt::QueuedConnection);
    });
}

void TextInjectionService::deliverByPaste(const QString& text, bool primary, DeliveryCompletion done)
{
    const QClipboard::Mode mode = primary ? QClipboard::Selection : QClipboard::Clipboard;
    const qsizetype graphemes = TextUnits::graphemeCount(text);
    log(QStringLiteral("Delivering %1 characters by paste%2").arg(graphemes).arg(primary ? QStringLiteral(" from PRIMARY") : QString()));
    pasteContent([text, mode](std::shared_ptr<std::atomic<bool>> served) { return ClipboardSnapshot::putText(text, mode, std::move(served)); },
                 QStringLiteral("text length: %1").arg(graphemes), true,
                 [done, primary, text](std::expected<void, Error> result) {
                     if (!done)
                         return;
                     // Left in PRIMARY alone, the text would be lost to the user's Ctrl+V.
                     if (!result && primary && result.error() == Error::keysHeldOnClipboard)
                         ClipboardSnapshot::putText(text, QClipboard::Clipboard, {});
                     if (result)
                         done(primary ? Route::pastedFromPrimary : Route::pasted);
                     else
                         done(std::unexpected(result.error()));
                 },
                 PasteWay{mode, true});
}

void TextInjectionService::awaitFetch(std::shared_ptr<std::atomic<bool>> served, std::chrono::nanoseconds deadline, Completion done)
{
    if (served->load()) {
        done({});
        return;
    }
    if (m_clock.monotonic() >= deadline) {
        done(std::unexpected(Error::notConfirmed));
        return;
    }
    m_clock.singleShot(std::chrono::milliseconds(20), [this, served, deadline, done] { awaitFetch(served, deadline, done); });
}

void TextInjectionService::whenServed(QClipboard::Mode mode, std::function<void()> then)
{
    // The paste keys wait until the X server names this app the owner of the selection: from
    // then on the app in front fetches the new text. Where that can't be asked (no X display),
    // the fixed wait.
    // Both are asked on a thread of the delivery's, never of the server on this one.
    QPointer<TextInjectionService> self(this);
    const bool primary = mode == QClipboard::Selection;
    const qint64 ours = QCoreApplication::applicationPid();
    DesktopWaits::pool().start([self, primary, ours, then = std::move(then)] {
        if (!X11FrontApp::hasDisplay()) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, then] {
                if (self)
                    self->m_clock.singleShot(std::chrono::milliseconds(pasteDelay), then);
            }, Qt::QueuedConnection);
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < pasteDelay) {
            const auto owner = primary ? X11FrontApp::primarySelectionOwnerPid() : X11FrontApp::clipboardOwnerPid();
            if (owner == ours)
                break;
            QThread::msleep(5);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, then] {
            if (self)
                then();
        }, Qt::QueuedConnection);
    });
}

bool TextInjectionService::pasteInFlight() const
{
    if (m_capturing)
        return true;
    if (!m_inFlight)
        return false;
    if (!m_inFlight->keysSentAt)
        return true;
    if (m_inFlight->served->load())
        return false;
    return m_clock.monotonic() - *m_inFlight->keysSentAt < std::chrono::milliseconds(pasteFetchTimeout);
}

void TextInjectionService::pasteText(const QString& text, bool preserveClipboard, Completion done)
{
    const qsizetype graphemes = TextUnits::graphemeCount(text);
    log(QStringLiteral("pasteText called (text length: %1, preserveClipboard: %2)")
            .arg(graphemes)
            .arg(preserveClipboard ? QStringLiteral("true") : QStringLiteral("false")));
    pasteContent([text](std::shared_ptr<std::atomic<bool>> served) { return ClipboardSnapshot::putText(text, QClipboard::Clipboard, std::move(served)); },
                 QStringLiteral("text length: %1").arg(graphemes), preserveClipboard, std::move(done), PasteWay{});
}

void TextInjectionService::pasteImage(const QImage& image, bool preserveClipboard, Completion done)
{
    log(QStringLiteral("pasteImage called (%1x%2, preserveClipboard: %3)")
            .arg(image.width()).arg(image.height())
            .arg(preserveClipboard ? QStringLiteral("true") : QStringLiteral("false")));
    pasteContent([image](std::shared_ptr<std::atomic<bool>> served) { return ClipboardSnapshot::putImage(image, QClipboard::Clipboard, std::move(served)); },
                 QStringLiteral("image %1x%2").arg(image.width()).arg(image.height()), preserveClipboard, std::move(done), PasteWay{});
}

void TextInjectionService::pasteContent(Put put, const QString& what, bool preserveClipboard, Completion done, PasteWay way)
{
    if (pasteInFlight()) {
        m_clock.singleShot(std::chrono::milliseconds(20), [this, put, what, preserveClipboard, done, way] {
            pasteContent(put, what, preserveClipboard, done, way);
        });
        return;
    }
    const QClipboard::Mode mode = way.mode;

    // What to put back. While an earlier paste of ours still sits on the clipboard waiting for
    // its put-back, the user's clipboard is the one that paste saved: take it over.
    std::optional<ClipboardSnapshot> saved;
    if (m_pendingRestore && m_pendingRestore->mode == mode) {
        m_clock.cancel(m_pendingRestore->timer);
        if (ClipboardSnapshot::holdsMarker(m_pendingRestore->marker, mode) && preserveClipboard)
            saved = m_pendingRestore->saved;
        m_pendingRestore.reset();
    }
    if (preserveClipboard && !saved) {
        // What the clipboard held is read from its owner off the main thread; the paste goes on
        // once it is in (no other paste starts meanwhile).
        m_capturing = true;
        m_worker->outstanding.fetch_add(1);
        ClipboardSnapshot::captureOffThread(this, mode, [this, put, what, done, way](ClipboardSnapshot snapshot) {
            m_capturing = false;
            m_worker->outstanding.fetch_sub(1);
            putAndPaste(put, what, std::move(snapshot), done, way);
        });
        return;
    }
    putAndPaste(put, what, saved, done, way);
}

void TextInjectionService::putAndPaste(Put put, const QString& what, std::optional<ClipboardSnapshot> saved, Completion done, PasteWay way)
{
    const QClipboard::Mode mode = way.mode;
    auto served = std::make_shared<std::atomic<bool>>(false);
    const QString marker = put(served);
    const bool ok = ClipboardSnapshot::holdsMarker(marker, mode);
    log(QStringLiteral("Clipboard set success: %1, %2").arg(ok ? QStringLiteral("true") : QStringLiteral("false"), what));
    if (!ok) {
        // Pasting now would paste whatever the clipboard holds instead of this text.
        if (saved)
            saved->restore(mode);
        finish(std::unexpected(Error::clipboardFailed), done);
        return;
    }

    m_worker->outstanding.fetch_add(1); // the paste is under way from now on
    m_inFlight = InFlightPaste{served, std::nullopt};
    whenServed(mode, [this, saved, marker, done, served, way] {
        m_worker->outstanding.fetch_sub(1);
        auto sent = [this, saved, marker, done, served, way](std::expected<void, Error> result) {
            if (m_inFlight && m_inFlight->served == served) {
                if (result)
                    m_inFlight->keysSentAt = m_clock.monotonic();
                else
                    m_inFlight.reset(); // nothing will fetch it
            }
            if (result)
                log(QStringLiteral("Paste command sent"));
            if (!result && keysDidNotReachTheApp(result.error())) {
                // No paste key went out: what is on the clipboard now is the user's to paste,
                // so it is not put back.
                log(QStringLiteral("The paste key could not be sent (%1); the text stays on the clipboard").arg(description(result.error())));
                if (done)
                    done(std::unexpected(result.error() == Error::keysHeld ? Error::keysHeldOnClipboard : Error::keysNotSentOnClipboard));
                return;
            }
            auto restoreLater = [this, saved, marker, way] {
                if (!saved || saved->isEmpty())
                    return;
                PendingRestore pending{marker, *saved, 0, way.mode};
                pending.timer = m_clock.singleShot(std::chrono::milliseconds(restoreDelay), [this] {
                    if (!m_pendingRestore)
                        return;
                    const PendingRestore restore = *m_pendingRestore;
                    m_pendingRestore.reset();
                    if (ClipboardSnapshot::holdsMarker(restore.marker, restore.mode)) {
                        restore.saved.restore(restore.mode);
                        log(QStringLiteral("Clipboard restored"));
                    } else {
                        log(QStringLiteral("Clipboard changed since the paste; leaving it as it is"));
                    }
                });
                m_pendingRestore = pending;
            };
            if (!result || !way.confirm) {
                restoreLater();
                if (done)
                    done(result);
                return;
            }
            // Delivered only once the app has fetched the text; else it stays for the user.
            awaitFetch(served, m_clock.monotonic() + std::chrono::milliseconds(pasteConfirmTimeout),
                       [this, restoreLater, done](std::expected<void, Error> fetched) {
                           if (fetched)
                               restoreLater();
                           else
                               log(QStringLiteral("The app did not fetch the pasted text; it stays on the clipboard"));
                           if (done)
                               done(fetched);
                       });
        };
        // A paste key sent before the desktop has taken the text would paste what the
        // clipboard held before.
        awaitPlaced(marker, way.mode, m_clock.monotonic() + std::chrono::milliseconds(clipboardPlacedTimeout),
                    [this, way, sent](std::expected<void, Error> placed) {
                        if (!placed) {
                            log(QStringLiteral("The desktop did not take the clipboard; no paste key sent"));
                            sent(placed);
                            return;
                        }
                        if (way.mode == QClipboard::Selection)
                            sendShortcut({SyntheticKeyboard::keyShift}, SyntheticKeyboard::keyInsert, sent);
                        else
                            sendPasteShortcut(sent);
                    });
    });
}

void TextInjectionService::awaitPlaced(const QString& marker, QClipboard::Mode mode, std::chrono::nanoseconds deadline, Completion done)
{
    if (ClipboardSnapshot::isInPlace(marker, mode)) {
        done({});
        return;
    }
    if (m_clock.monotonic() >= deadline || !ClipboardSnapshot::holdsMarker(marker, mode)) {
        done(std::unexpected(Error::clipboardFailed));
        return;
    }
    m_clock.singleShot(std::chrono::milliseconds(10), [this, marker, mode, deadline, done] { awaitPlaced(marker, mode, deadline, done); });
}

#include "moc_TextInjectionService.cpp"
