// The selected text of the target app: what its focused field has selected, as accessibility
// reads it; where no field can be read, the primary selection, then a copy key. And the files
// selected in a file manager, copied the same way.
#include "System/TextAccessibilityHelper.h"

#include "Platform/ClipboardSnapshot.h"
#include "Platform/Clock.h"
#include "Platform/DesktopSession.h"
#include "Platform/TextUnits.h"
#include "Platform/WaylandDataControl.h"
#include "System/SettingsTable.h"
#include "System/TextAccessibilityShared.h"
#include "System/TextInjectionService.h"
#include "System/TextLateCopyWatch.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <limits>
#include <memory>

using namespace TextAccessibilityShared;

namespace {
/// No limit: the selection is read whatever its length.
constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max() / 4;
/// The most UTF-8 a text of `length` UTF-16 units can take.
qsizetype utf8Bound(qsizetype length) { return length >= unlimited ? unlimited : length * 3; }
/// `text` as a selection read within `maxLength`.
ReadAloudLimits::Selection within(std::optional<QString> text, qsizetype maxLength)
{
    if (text && text->size() > maxLength) {
        log(QStringLiteral("The selection is longer than %1 UTF-16 units; it is not read").arg(maxLength));
        return ReadAloudLimits::Selection::refused();
    }
    return {std::move(text)};
}
}

void TextAccessibilityHelper::getSelectedText(std::optional<TargetApp> given, std::function<void(std::optional<QString>)> completion,
                                              bool allowCopyKey)
{
    getSelectedText(std::move(given), unlimited, [completion = std::move(completion)](ReadAloudLimits::Selection read) { completion(read.text); },
                    allowCopyKey);
}

void TextAccessibilityHelper::getSelectedText(std::optional<TargetApp> given, qsizetype maxLength,
                                              std::function<void(ReadAloudLimits::Selection)> completion, bool allowCopyKey)
{
    // Which app is in front is asked off the main thread: the X server may be busy with another
    // client for as long as it pleases.
    askFrontmost([given, maxLength, completion, allowCopyKey](std::optional<std::optional<X11App>> front) {
        if (!front)
            log(QStringLiteral("The display did not say in time which app is in front"));
        const std::optional<X11App> app = front.value_or(std::nullopt);
        std::optional<TargetApp> target = given;
        if (!target && app && app->pid > 0)
            target = TargetApp{app->pid, app->displayName(), app->desktopId};
        if (!target) {
            log(QStringLiteral("No target app found"));
            completion({});
            return;
        }
        readSelectedText(*target, app && app->pid == target->processIdentifier, maxLength, completion, allowCopyKey);
    });
}

void TextAccessibilityHelper::readSelectedText(const TargetApp& target, bool inFront, qsizetype maxLength,
                                               std::function<void(ReadAloudLimits::Selection)> completion, bool allowCopyKey)
{
    log(QStringLiteral("Getting text from: %1 (pid: %2)").arg(nameOf(target)).arg(target.processIdentifier));

    // The copy fallback, when neither PRIMARY nor AT-SPI had the selection.
    auto copy = [target, maxLength, completion, allowCopyKey] {
        if (!allowCopyKey) {
            log(QStringLiteral("No selection found; no copy key is sent now"));
            completion({});
            return;
        }
        askFrontmost([target, maxLength, completion](std::optional<std::optional<X11App>> answer) {
            // Not known in time: the copy key's own check, as it goes out, still keeps it from
            // such a terminal.
            const std::optional<X11App> front = answer.value_or(std::nullopt);
            if (front && front->pid == target.processIdentifier && X11FrontApp::isTerminal(*front) && !X11FrontApp::copiesWithCtrlShiftC(*front)) {
                // Its copy keys would interrupt the program running in it.
                log(QStringLiteral("Terminal without a copy key; not sending copy keys"));
                completion({});
                return;
            }
            log(QStringLiteral("Trying pasteboard fallback..."));
            copySelectionViaClipboard(target, &copiedText, utf8Bound(maxLength), [maxLength, completion](ReadAloudLimits::Selection result) {
                log(QStringLiteral("Pasteboard result: ")
                    + (result.text ? QStringLiteral("%1 chars").arg(TextUnits::graphemeCount(*result.text))
                                   : result.tooLong ? QStringLiteral("too long") : QStringLiteral("nil")));
                completion(result.tooLong ? result : within(std::move(result.text), maxLength));
            });
        });
    };
    // What accessibility says is selected in the target's focused field; `otherwise` where no
    // field can be read. A field that reads with nothing selected has no selection: neither the
    // primary selection (the last text the app selected, maybe long ago) nor a copy key is asked.
    auto viaAccessibility = [target, maxLength, completion](std::function<void()> otherwise) {
        using Read = std::optional<ReadAloudLimits::Selection>;
        AtSpiThread::post<Read>(qApp, [target, maxLength] { return readSelectionViaAccessibility(target, maxLength); },
                                [completion, otherwise](std::optional<Read> text) {
            if (text && *text) {
                if (!(*text)->tooLong && (*text)->text.value_or(QString()).isEmpty()) {
                    log(QStringLiteral("The focused field has nothing selected"));
                    completion({});
                } else {
                    completion(**text);
                }
                return;
            }
            if (!text)
                log(QStringLiteral("AT-SPI did not answer in time"));
            otherwise();
        }, QDeadlineTimer(readDeadline));
    };
    // The primary selection when it is the target's (with `anyOwner`, whoever's), else `otherwise`.
    auto viaPrimary = [target, maxLength, completion](bool anyOwner, std::function<void()> otherwise) {
        readPrimarySelection(target, anyOwner, maxLength, [completion, otherwise](ReadAloudLimits::Selection read) {
            if (read.text || read.tooLong)
                completion(std::move(read));
            else
                otherwise();
        });
    };
    auto read = [copy, viaAccessibility, viaPrimary] {
        // Whether the accessibility bus answers is asked on the accessibility thread (the main
        // thread waits for no other process), with the diagnostics the first time.
        AtSpiThread::post<QString>(qApp, [] {
            logPermissionDiagnostics();
            return AtSpiAccess::busProblem();
        }, [copy, viaAccessibility, viaPrimary](std::optional<QString> answer) {
            const QString problem = answer.value_or(QStringLiteral("the accessibility thread did not answer in time"));
            if (!problem.isEmpty()) {
                // Without accessibility, whatever is selected anywhere is the best guess.
                viaPrimary(true, [copy, problem] {
                    log(QStringLiteral("AT-SPI not available (") + problem + QLatin1Char(')'));
                    copy();
                });
                return;
            }
            // The field's own selection decides where it can be read; the primary selection
            // (when the target made it) only where it can't.
            viaAccessibility([viaPrimary, copy] { viaPrimary(false, copy); });
        }, QDeadlineTimer(readDeadline));
    };

    // The copy key needs the app in front; reading what accessibility or PRIMARY says of it does
    // not. Without the copy key (the user speaks) no window is brought forward: that would take
    // the focus from the window the user is in.
    if (!inFront && allowCopyKey) {
        log(QStringLiteral("Target app is not frontmost, activating..."));
        askActivation(target.processIdentifier, [read] { Clock::shared().singleShot(std::chrono::milliseconds(activationWait), read); });
    } else {
        read();
    }
}

namespace {
/// The text of the primary selection as data-control has read it, where the target's (see below).
ReadAloudLimits::Selection takeWaylandPrimary(WaylandDataControl* control, qint64 targetPid, bool anyOwner, qsizetype maxLength)
{
    if (!control || !control->hasPrimary()) {
        log(WaylandDataControl::isOpening() ? QStringLiteral("The desktop's clipboard connection did not open in time")
                                            : QStringLiteral("This desktop gives no app's primary selection to other apps"));
        return {};
    }
    const auto changes = control->changes(WaylandDataControl::Selection::primary);
    if (changes.reading) {
        log(QStringLiteral("The app that made the primary selection did not give it in time"));
        return {};
    }
    // Weighed before it is decoded: a text too long is never copied again.
    const QByteArray bytes = control->textBytes(WaylandDataControl::Selection::primary);
    if (bytes.isEmpty()) {
        log(QStringLiteral("Primary selection is empty"));
        return {};
    }
    // Ours (a clipboard given back) is nobody's selection; another app's is older than anything
    // the target has selected since (the target was not in front when it came).
    if (changes.frontPid == QCoreApplication::applicationPid()) {
        log(QStringLiteral("Primary selection is Quorvel's own"));
        return {};
    }
    if (!anyOwner && changes.frontPid != targetPid) {
        log(changes.frontPid ? QStringLiteral("Primary selection was made in another app (pid: %1)").arg(changes.frontPid)
                             : QStringLiteral("Primary selection was made while the desktop named no app in front"));
        return {};
    }
    if (bytes.size() > utf8Bound(maxLength)) {
        log(QStringLiteral("Primary selection is larger than %1 bytes; it is not read").arg(utf8Bound(maxLength)));
        return ReadAloudLimits::Selection::refused();
    }
    const QString primary = QString::fromUtf8(bytes);
    log(QStringLiteral("Got text via the primary selection (data-control, %1 chars)").arg(TextUnits::graphemeCount(primary)));
    return within(primary, maxLength);
}

/// Hands the text of the primary selection to `then` once data-control has read what was last
/// selected (the app that holds it gives it on the connection's own thread, which reads it as
/// soon as the desktop announces it and says when it is done), or at `deadline`. What an app
/// other than the target selected is not the target's selection: the one the desktop had in
/// front when it came must be the target (with `anyOwner`, any app). None where the desktop
/// serves no primary selection to other apps (GNOME, no data-control).
void readWaylandPrimary(qint64 targetPid, bool anyOwner, qsizetype maxLength, std::chrono::nanoseconds deadline,
                        std::function<void(ReadAloudLimits::Selection)> then)
{
    WaylandDataControl::whenRead(WaylandDataControl::Selection::primary, deadline,
                                 [targetPid, anyOwner, maxLength, then = std::move(then)](WaylandDataControl* control, bool) {
                                     then(takeWaylandPrimary(control, targetPid, anyOwner, maxLength));
                                 });
}
}

void TextAccessibilityHelper::readPrimarySelection(const TargetApp& target, bool anyOwner, qsizetype maxLength,
                                                   std::function<void(ReadAloudLimits::Selection)> then)
{
    if (DesktopSession::current().isWayland()) {
        readWaylandPrimary(target.processIdentifier, anyOwner, maxLength, Clock::shared().monotonic() + clipboardReadDeadline, std::move(then));
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection()) {
        log(QStringLiteral("This display has no PRIMARY selection"));
        then({});
        return;
    }
    // Who owns it is asked of the X server, and what it holds of its owner, off the main thread:
    // an owner that has stopped or hangs would hold it up to Qt's timeout (5 s a format).
    askDisplay<std::optional<qint64>>([] { return X11FrontApp::primarySelectionOwnerPid(); },
                                      [target, anyOwner, maxLength, then](std::optional<std::optional<qint64>> answer) {
        const std::optional<qint64> owner = answer.value_or(std::nullopt);
        if (!owner) {
            log(answer ? QStringLiteral("No app owns PRIMARY") : QStringLiteral("The display did not say in time who owns PRIMARY"));
            then({});
            return;
        }
        // Another app's selection is older than anything the target has selected: not the target's.
        if (!anyOwner && *owner != 0 && *owner != target.processIdentifier) {
            log(QStringLiteral("PRIMARY selection belongs to another app (pid: %1)").arg(*owner));
            then({});
            return;
        }
        // Its text alone, weighed by the size its owner announces before it is taken.
        ClipboardSnapshot::readTextOffThread(qApp, QClipboard::Selection, utf8Bound(maxLength), [maxLength, then](std::optional<ClipboardSnapshot::Text> held) {
            if (held && held->tooLarge) {
                log(QStringLiteral("PRIMARY selection is larger than %1 bytes; it is not read").arg(utf8Bound(maxLength)));
                then(ReadAloudLimits::Selection::refused());
                return;
            }
            const QString primary = held ? held->text : QString();
            if (!held)
                log(QStringLiteral("The owner of PRIMARY did not give it in time"));
            else if (primary.isEmpty())
                log(QStringLiteral("PRIMARY selection is empty"));
            else
                log(QStringLiteral("Got text via PRIMARY selection (%1 chars)").arg(TextUnits::graphemeCount(primary)));
            then(within(primary.isEmpty() ? std::nullopt : std::optional<QString>(primary), maxLength));
        }, clipboardReadDeadline);
    });
}

std::optional<ReadAloudLimits::Selection> TextAccessibilityHelper::readSelectionViaAccessibility(const TargetApp& target, qsizetype maxLength)
{
    const AtSpiElement focused = focusedElementOf(target);
    log(QStringLiteral("Focus result: ") + (focused ? QStringLiteral("0 (role: %1)").arg(focused.roleName()) : QStringLiteral("no focused element")));
    if (!focused)
        return std::nullopt;
    if (focused.isPasswordField()) {
        log(QStringLiteral("Focused element is a password field; not reading it"));
        return ReadAloudLimits::Selection{QString()};
    }
    // The selection's offsets are asked first: only a selection within the limit is read, and
    // only it, never the whole field.
    const auto selected = focused.selectedText(maxLength);
    log(QStringLiteral("Text result: ") + (selected ? QStringLiteral("0") : QStringLiteral("no text interface")));
    if (!selected)
        return std::nullopt;
    if (selected->tooLong) {
        log(QStringLiteral("The field's selection is longer than %1 UTF-16 units; it is not read").arg(maxLength));
        return ReadAloudLimits::Selection::refused();
    }
    if (selected->text.isEmpty())
        return ReadAloudLimits::Selection{QString()};
    log(QStringLiteral("Got text via AT-SPI (%1 chars)").arg(TextUnits::graphemeCount(selected->text)));
    return within(selected->text, maxLength);
}

QString TextAccessibilityHelper::copiedText(const QMimeData* mime) { return mime && mime->hasText() ? mime->text() : QString(); }

QString TextAccessibilityHelper::copiedFiles(const QMimeData* mime)
{
    QStringList files;
    if (mime && mime->hasUrls())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files.join(QLatin1Char('\n'));
}

void TextAccessibilityHelper::getFileManagerSelection(const TargetApp& target, std::function<void(std::optional<QList<QUrl>>)> completion)
{
    log(QStringLiteral("Getting the file manager's selection from: %1 (pid: %2)").arg(nameOf(target)).arg(target.processIdentifier));
    // The copy activates the file manager first when it is not in front.
    copySelectionViaClipboard(target, &copiedFiles, unlimited, [completion](ReadAloudLimits::Selection paths) {
        QList<QUrl> files;
        for (const QString& path : paths.text.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            files << QUrl::fromLocalFile(path);
        log(QStringLiteral("File manager selection: %1 file(s)").arg(files.size()));
        completion(files.isEmpty() ? std::nullopt : std::optional<QList<QUrl>>(files));
    });
}

namespace {
/// What the clipboard holds now, handed to `then` on the main thread, which waits for no one: on
/// X11 each ask through Qt is a round trip to the app that owns the clipboard, one that has
/// stopped or hangs answers at Qt's timeout (5 s a format). On Wayland an app without the focus
/// reads an empty clipboard through Qt: there the content comes as data-control last read it
/// (sway, KWin). None when the owner did not answer in time.
/// With a limit (`maxBytes`), the text alone is read, refused by its size (`tooLarge`, no text)
/// before it is read whole.
using ReadNow = std::function<void(std::optional<std::shared_ptr<const QMimeData>>, bool tooLarge)>;
void readClipboardNow(qsizetype maxBytes, ReadNow then)
{
    if (maxBytes < unlimited) {
        ClipboardSnapshot::readTextOffThread(qApp, QClipboard::Clipboard, maxBytes, [then = std::move(then)](std::optional<ClipboardSnapshot::Text> now) {
            if (!now) {
                then(std::nullopt, false);
                return;
            }
            auto mime = std::make_shared<QMimeData>();
            if (!now->text.isEmpty())
                mime->setText(now->text);
            then(std::shared_ptr<const QMimeData>(std::move(mime)), now->tooLarge);
        }, clipboardReadDeadline);
        return;
    }
    ClipboardSnapshot::readOffThread(qApp, QClipboard::Clipboard, false, [then = std::move(then)](std::optional<ClipboardSnapshot> now) {
        if (!now) {
            then(std::nullopt, false);
            return;
        }
        auto mime = std::make_shared<QMimeData>();
        for (const QString& format : now->formats())
            mime->setData(format, now->data(format));
        // Qt's text is its "text/plain"; a Wayland app may offer the UTF-8 type alone.
        if (!mime->hasFormat(QStringLiteral("text/plain")) && mime->hasFormat(QStringLiteral("text/plain;charset=utf-8")))
            mime->setData(QStringLiteral("text/plain"), now->data(QStringLiteral("text/plain;charset=utf-8")));
        then(std::shared_ptr<const QMimeData>(std::move(mime)), false);
    }, clipboardReadDeadline);
}

/// Reads what the copy put on the clipboard with `reader` and hands it to `completion`; then puts
/// the user's clipboard (`saved`) back, unless something else was copied meanwhile. A copy larger
/// than `maxBytes` is not read (`tooLong`); the clipboard goes back all the same.
void takeCopy(const ClipboardSnapshot& saved, QString (*reader)(const QMimeData*), qsizetype maxBytes,
              std::function<void(ReadAloudLimits::Selection)> completion, Clock& clock)
{
    readClipboardNow(maxBytes, [saved, reader, maxBytes, completion, &clock](std::optional<std::shared_ptr<const QMimeData>> now, bool tooLarge) {
        if (!now)
            log(QStringLiteral("The app that took the clipboard did not give the copy in time"));
        else if (tooLarge)
            log(QStringLiteral("The copy is larger than %1 bytes; it is not read").arg(maxBytes));
        const QString copied = now ? reader(now->get()) : QString();
        if (!saved.isEmpty()) {
            clock.singleShot(std::chrono::milliseconds(TextAccessibilityHelper::copyRestoreDelay), [saved, copied, reader, maxBytes] {
                readClipboardNow(maxBytes, [saved, copied, reader](std::optional<std::shared_ptr<const QMimeData>> now, bool) {
                    if (now && reader(now->get()) == copied)
                        saved.restore();
                    else if (!now)
                        log(QStringLiteral("The clipboard's owner did not answer; it is left as it is"));
                });
            });
        }
        if (tooLarge)
            completion(ReadAloudLimits::Selection::refused());
        else
            completion({copied.isEmpty() ? std::nullopt : std::optional<QString>(copied)});
    });
}

/// X11: calls `done(true)` once another app has taken the clipboard that holds `marker` from
/// this one, or `done(false)` at `deadline` if none has by then. Qt learns it from the X server's
/// own events (SelectionClear, XFixes) and says so with QClipboard::changed, so whether the
/// marker is still the clipboard is no question to another app, and nothing looks again and
/// again: each change is looked at as it comes (the copy itself is then read off this thread).
void awaitMarkerLost(const QString& marker, Clock& clock, std::chrono::nanoseconds deadline, std::function<void(bool)> done)
{
    if (!ClipboardSnapshot::holdsMarker(marker)) {
        done(true);
        return;
    }
    if (clock.monotonic() >= deadline) {
        done(false);
        return;
    }
    log(QStringLiteral("No copy yet; it is waited for up to %1s more").arg(std::chrono::duration<double>(deadline - clock.monotonic()).count(), 0, 'f', 2));
    struct Wait {
        std::function<void(bool)> done;
        QMetaObject::Connection changes;
        Clock* clock = nullptr;
        Clock::TimerId timer = 0;
        bool finished = false;

        void finish(bool taken)
        {
            if (finished)
                return;
            finished = true;
            QObject::disconnect(changes);
            // The clock a test installed may be gone by now; its timers went with it.
            if (timer && &Clock::shared() == clock)
                clock->cancel(timer);
            const auto call = std::move(done);
            call(taken);
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->done = std::move(done);
    wait->clock = &clock;
    wait->changes = QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, qApp, [wait, marker](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !ClipboardSnapshot::holdsMarker(marker))
            wait->finish(true);
    });
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.monotonic());
    wait->timer = clock.singleShot(left, [wait, marker] { wait->finish(!ClipboardSnapshot::holdsMarker(marker)); });
}

/// Calls `done(changed)` once the copy key has put something in place of `marker`. Through
/// data-control (Wayland) the desktop announces each new owner of the clipboard as it takes it,
/// later on a busy desktop, and the connection's thread says so: the change of owner (from
/// `changesBefore`) is waited for until `deadline`, and once it has come, the new owner's content
/// until it has been read, however long that owner takes to give it (the read has a deadline of
/// its own). On X11 the marker's loss is waited for until `deadline` (`awaitMarkerLost`).
/// Elsewhere the clipboard is asked once.
void awaitCopy(const QString& marker, quint64 changesBefore, Clock& clock, std::chrono::nanoseconds deadline, std::function<void(bool)> done)
{
    const auto owners = ClipboardSnapshot::owners();
    if (!owners && QGuiApplication::platformName() == QLatin1String("xcb")) {
        awaitMarkerLost(marker, clock, deadline, std::move(done));
        return;
    }
    if (!owners || !DesktopSession::current().isWayland()) {
        done(!ClipboardSnapshot::holdsMarker(marker));
        return;
    }
    using Selection = WaylandDataControl::Selection;
    const auto taken = [marker, changesBefore](WaylandDataControl*) {
        const auto now = ClipboardSnapshot::owners();
        return (now && now->changes != changesBefore) || !ClipboardSnapshot::holdsMarker(marker);
    };
    WaylandDataControl::whenSettled(Selection::clipboard, deadline, taken, [deadline, done = std::move(done)](WaylandDataControl*, bool inTime) {
        if (!inTime) {
            done(false);
            return;
        }
        const bool reading = ClipboardSnapshot::owners().value_or(ClipboardSnapshot::Owners()).reading;
        log(QStringLiteral("The clipboard has a new owner%1").arg(reading ? QStringLiteral(", its content is being read") : QString()));
        // The read gives up on its own; this only keeps a lost connection from holding the copy.
        WaylandDataControl::whenRead(Selection::clipboard, deadline + TextAccessibilityHelper::copyAwaitLimit * 3,
                                     [done](WaylandDataControl*, bool read) { done(read); });
    });
}

/// Calls `done()` once the desktop has taken `marker` as the clipboard, or at `deadline`. Through
/// data-control the marker goes to the compositor on a connection of its own and the copy key on
/// another, in no set order: a marker that reached the compositor after the key could take the
/// clipboard from the app's copy, and nothing was read. The connection's thread says when the
/// compositor has taken it. Elsewhere it is in place at once.
void awaitMarkerPlaced(const QString& marker, std::chrono::nanoseconds deadline, std::function<void()> done)
{
    const auto placed = [marker](WaylandDataControl*) { return ClipboardSnapshot::isInPlace(marker) || !ClipboardSnapshot::holdsMarker(marker); };
    if (!ClipboardSnapshot::owners() || placed(nullptr)) {
        done();
        return;
    }
    WaylandDataControl::whenSettled(WaylandDataControl::Selection::clipboard, deadline, placed,
                                    [done = std::move(done)](WaylandDataControl*, bool) { done(); });
}
}

void TextAccessibilityHelper::copySelectionViaClipboard(const TargetApp& target, CopiedReader reader, qsizetype maxBytes,
                                                        std::function<void(ReadAloudLimits::Selection)> completion)
{
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    log(QStringLiteral("Target app: ") + nameOf(target));
    const double activateDelay = effectiveDelay(Settings::textHelperActivateDelay, defaultActivateDelay);
    const double copyWait = effectiveDelay(Settings::textHelperCopyWaitDelay, defaultCopyWaitDelay);
    Clock& clock = Clock::shared();

    // Once the user's clipboard is saved: the marker, the copy key, and what it copied.
    auto copyKey = [target, reader, maxBytes, completion, started, activateDelay, copyWait, &clock](const ClipboardSnapshot& saved) {
        const quint64 changesBefore = ClipboardSnapshot::owners().value_or(ClipboardSnapshot::Owners()).changes;
        const QString marker = ClipboardSnapshot::putMarkerOnly();
        awaitMarkerPlaced(marker, clock.monotonic() + std::chrono::milliseconds(TextInjectionService::clipboardPlacedTimeout), [=, &clock] {
            log(QStringLiteral("Pasteboard cleared, sending Ctrl+C..."));
            auto sent = std::make_shared<QElapsedTimer>();
            sent->start();
            TextInjectionService::shared().sendCopyShortcut([=, &clock](std::expected<void, TextInjectionService::Error> r) {
                log(QStringLiteral("simulateCopy() returned in %1s").arg(sent->elapsed() / 1000.0, 0, 'f', 2));
                if (!r)
                    log(QStringLiteral("Could not send Ctrl+C: ") + TextInjectionService::description(r.error()));
                log(QStringLiteral("Using delays: activate=%1s, copyWait=%2s").arg(formatSeconds(activateDelay), formatSeconds(copyWait)));
                const auto deadline = clock.monotonic() + copyAwaitLimit;
                clock.singleShot(std::chrono::milliseconds(qint64(copyWait * 1000)), [=, &clock] {
                    awaitCopy(marker, changesBefore, clock, deadline, [=, &clock](bool changed) {
                        log(QStringLiteral("Copy attempt took %1s").arg(started->elapsed() / 1000.0, 0, 'f', 2));
                        if (!changed) {
                            log(QStringLiteral("Pasteboard didn't change - no selection copied"));
                            saved.restore();
                            // The key may still reach the app, whose copy would then cost the user this clipboard.
                            TextLateCopyWatch::start(target.processIdentifier, saved, reader);
                            completion({});
                            return;
                        }
                        takeCopy(saved, reader, maxBytes, completion, clock);
                    });
                });
            });
        });
    };
    auto copy = [completion, copyKey] {
        // A late copy of an earlier key is no longer told from this one's.
        TextLateCopyWatch::cancel();
        // Everything the clipboard holds is kept, read off the main thread; a marker shows whether
        // the copy replaced it. A clipboard whose owner does not give its content is not taken
        // from it: it would be lost.
        ClipboardSnapshot::readOffThread(qApp, QClipboard::Clipboard, false, [completion, copyKey](std::optional<ClipboardSnapshot> held) {
            if (!held) {
                log(QStringLiteral("The clipboard's owner did not give its content in time; no copy key is sent"));
                completion({});
                return;
            }
            copyKey(*held);
        }, clipboardReadDeadline);
    };

    // The copy key goes to the app in front: the target is brought there, and asked about once
    // more, off the main thread (the X server answers when it is done with other clients). When
    // it is still not there after the second activation, the key goes all the same.
    askActivation(target.processIdentifier, [target, copy, activateDelay, &clock] {
        clock.singleShot(std::chrono::milliseconds(qint64(activateDelay * 1000)), [target, copy, &clock] {
            askFrontmost([target, copy, &clock](std::optional<std::optional<X11App>> answer) {
                const std::optional<X11App> front = answer.value_or(std::nullopt);
                const bool frontmost = front && front->pid == target.processIdentifier;
                log(QStringLiteral("Target is frontmost: %1 (frontmost: %2)")
                        .arg(frontmost ? QStringLiteral("true") : QStringLiteral("false"),
                             front ? front->displayName() : answer ? QStringLiteral("none") : QStringLiteral("not known in time")));
                if (frontmost) {
                    copy();
                    return;
                }
                log(QStringLiteral("Retrying activation..."));
                askActivation(target.processIdentifier, [copy, &clock] { clock.singleShot(std::chrono::milliseconds(retryActivationWait), copy); });
            });
        });
    });
}
