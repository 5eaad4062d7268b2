#include "System/TextAccessibilityHelper.h"

#include "Platform/LogText.h"

#include "System/TextInjectionService.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiThread.h"
#include "Platform/ClipboardSnapshot.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/SettingsTable.h"
#include "Platform/StdoutLog.h"
#include "Platform/TextUnits.h"
#include "Platform/X11FrontApp.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <mutex>

namespace {
void log(const QString& message) { StdoutLog::line(QStringLiteral("TextHelper"), message); }

/// How long a reader waits for the accessibility thread: a few calls, or a walk of the tree.
constexpr std::chrono::milliseconds readDeadline{2000};
constexpr std::chrono::milliseconds walkDeadline{3000};

/// Runs `read` on the accessibility thread (at once when already on it) and waits for it until
/// the deadline: none when it passed.
std::optional<QString> onAccessibilityThread(std::function<std::optional<QString>()> read, std::chrono::milliseconds deadline,
                                             const char* caller)
{
    const auto answer = AtSpiThread::callFromAnyThread<std::optional<QString>>(std::move(read), QDeadlineTimer(deadline), caller);
    if (!answer) {
        log(QStringLiteral("%1: the accessibility thread did not answer in time").arg(QLatin1String(caller)));
        return std::nullopt;
    }
    return *answer;
}

/// The walk-up sink, set on one thread and called on the accessibility thread.
struct Sink {
    std::mutex lock;
    std::function<void(const QString&)> sink;
};
Sink& sink()
{
    static Sink s;
    return s;
}

QString nameOf(const TextAccessibilityHelper::TargetApp& app)
{
    return app.localizedName.isEmpty() ? QStringLiteral("unknown") : app.localizedName;
}

TextAccessibilityHelper::TargetApp fromX11(const X11App& app)
{
    return {app.pid, app.displayName(), app.desktopId};
}

bool isFrontmost(const TextAccessibilityHelper::TargetApp& target)
{
    const auto front = X11FrontApp::frontmost();
    return front && front->pid == target.processIdentifier;
}

/// The focused element of the target's accessible application (null when unreadable).
AtSpiElement focusedElementOf(const TextAccessibilityHelper::TargetApp& target)
{
    return AtSpiAccess::focusedElementForPid(target.processIdentifier);
}

/// A slice of UTF-16 units; a surrogate half cut off at either edge becomes U+FFFD.
QString repairedSlice(const QString& text, qsizetype from, qsizetype to)
{
    QString slice = text.mid(from, to - from);
    if (!slice.isEmpty() && slice.front().isLowSurrogate())
        slice[0] = QChar(QChar::ReplacementCharacter);
    if (!slice.isEmpty() && slice.back().isHighSurrogate())
        slice[slice.size() - 1] = QChar(QChar::ReplacementCharacter);
    return slice;
}

QString trimmed(const QString& s) { return s.trimmed(); }

// Roles as AT-SPI names them.
const QStringList& containerRoles()
{
    static const QStringList roles = {QStringLiteral("document web"), QStringLiteral("scroll pane"),
                                      QStringLiteral("document frame"), QStringLiteral("document text"),
                                      QStringLiteral("document email")};
    return roles;
}
const QStringList& windowRoles()
{
    static const QStringList roles = {QStringLiteral("frame"), QStringLiteral("window"), QStringLiteral("dialog"),
                                      QStringLiteral("alert"), QStringLiteral("file chooser")};
    return roles;
}
const QStringList& textRoles()
{
    static const QStringList roles = {QStringLiteral("label"), QStringLiteral("static"), QStringLiteral("text"),
                                      QStringLiteral("entry"), QStringLiteral("paragraph"), QStringLiteral("heading"),
                                      QStringLiteral("caption"), QStringLiteral("editbar")};
    return roles;
}
const QStringList& chromeRoles()
{
    static const QStringList roles = {
        QStringLiteral("push button"), QStringLiteral("toggle button"), QStringLiteral("push button menu"),
        QStringLiteral("combo box"), QStringLiteral("menu"), QStringLiteral("menu item"),
        QStringLiteral("check menu item"), QStringLiteral("radio menu item"), QStringLiteral("menu bar"),
        QStringLiteral("tool bar"), QStringLiteral("scroll bar"), QStringLiteral("slider"),
        QStringLiteral("check box"), QStringLiteral("radio button"), QStringLiteral("separator"),
        QStringLiteral("progress bar"), QStringLiteral("page tab list"), QStringLiteral("image"),
        QStringLiteral("link"), QStringLiteral("password text")};
    return roles;
}
const QStringList& browserWords()
{
    static const QStringList words = {QStringLiteral("safari"), QStringLiteral("chrome"), QStringLiteral("chromium"),
                                      QStringLiteral("firefox"), QStringLiteral("edge"), QStringLiteral("brave"),
                                      QStringLiteral("vivaldi"), QStringLiteral("opera"), QStringLiteral("thebrowser")};
    return words;
}
bool isMultiPanelEditor(const QString& id)
{
    static const QStringList exact = {QStringLiteral("code"), QStringLiteral("code-oss"), QStringLiteral("code-insiders"),
                                      QStringLiteral("code-url-handler"), QStringLiteral("com.visualstudio.code"),
                                      QStringLiteral("com.visualstudio.code.oss"), QStringLiteral("cursor"),
                                      QStringLiteral("atom"), QStringLiteral("dev.zed.zed"), QStringLiteral("zed"),
                                      QStringLiteral("windsurf")};
    static const QStringList prefixes = {QStringLiteral("com.microsoft.VSCode"), QStringLiteral("com.todesktop.230313mzl4w4u92"),
                                         QStringLiteral("io.cursor."), QStringLiteral("com.github.atom"),
                                         QStringLiteral("com.zed.dev"), QStringLiteral("com.exafunction.windsurf")};
    QString lower = id.toLower();
    if (lower.endsWith(QLatin1String(".desktop")))
        lower.chop(8);
    if (exact.contains(lower))
        return true;
    for (const QString& p : prefixes)
        if (id.startsWith(p))
            return true;
    return false;
}

bool isContainer(const AtSpiElement& e, const QString& role)
{
    return containerRoles().contains(role) || (role == QLatin1String("text") && e.isMultiLine());
}

/// The readable value of a text-role element: its text, else its name.
QString readableValue(const AtSpiElement& e)
{
    if (e.isPasswordField())
        return {};
    if (auto t = e.text())
        return *t;
    return e.name();
}
}

// ---- Shared pieces ---------------------------------------------------------------------------

std::optional<TextAccessibilityHelper::TargetApp> TextAccessibilityHelper::frontmostApplication()
{
    const auto front = X11FrontApp::frontmost();
    if (!front || front->pid <= 0)
        return std::nullopt;
    return fromX11(*front);
}

void TextAccessibilityHelper::logPermissionDiagnostics()
{
    static std::mutex lock;
    static bool printed = false;
    std::lock_guard guard(lock);
    if (printed)
        return;
    printed = true;
    log(QStringLiteral("=== PERMISSION DIAGNOSTICS ==="));
    const QString id = QGuiApplication::desktopFileName();
    log(QStringLiteral("Bundle ID: ") + (id.isEmpty() ? QStringLiteral("unknown") : id));
    // Where the program lies, the home folder written as "~" (its path names the user).
    log(QStringLiteral("Bundle Path: ") + LogText::place(QCoreApplication::applicationDirPath()));
    const QString exe = QCoreApplication::applicationFilePath();
    log(QStringLiteral("Executable: ") + (exe.isEmpty() ? QStringLiteral("unknown") : LogText::place(exe)));
    const QString problem = AtSpiAccess::busProblem();
    if (problem.isEmpty()) {
        log(QStringLiteral("✅ AT-SPI accessibility bus: true"));
    } else {
        log(QStringLiteral("❌ AT-SPI accessibility bus: false - PERMISSION NEEDED! (") + problem + QLatin1Char(')'));
        log(QStringLiteral("⚠️ TEXT CAPTURE WILL ONLY USE THE PRIMARY SELECTION AND COPY!"));
        log(QStringLiteral("Turn on assistive technologies in the desktop's accessibility settings"));
        log(QStringLiteral("Then restart the apps whose text should be read"));
    }
    const bool sandboxed = qEnvironmentVariableIsSet("FLATPAK_ID") || qEnvironmentVariableIsSet("SNAP");
    log(QStringLiteral("Is Sandboxed: ") + (sandboxed ? QStringLiteral("true") : QStringLiteral("false")));
    if (sandboxed) {
        const QString container = qEnvironmentVariable("FLATPAK_ID", qEnvironmentVariable("SNAP"));
        log(QStringLiteral("Sandbox Container: ") + (container.isEmpty() ? QStringLiteral("unknown") : container));
    }
    log(QStringLiteral("================================"));
}

double TextAccessibilityHelper::effectiveDelay(const Setting<double>& key, double fallback)
{
    const double stored = SettingsStore::shared().value(key);
    if (!(stored > 0.0) || !std::isfinite(stored))
        return fallback;
    return std::min(stored, 10.0); // longer waits are not meaningful for a copy
}

QString TextAccessibilityHelper::formatSeconds(double seconds)
{
    QString s = QString::number(seconds, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QStringLiteral(".0");
    return s;
}

// ---- Selected text ---------------------------------------------------------------------------

std::optional<TextAccessibilityHelper::TargetApp> TextAccessibilityHelper::targetOf(const std::optional<Workspace::RunningApplication>& app)
{
    if (!app)
        return std::nullopt;
    return TargetApp{app->processIdentifier, app->localizedName, app->bundleIdentifier};
}

void TextAccessibilityHelper::getSelectedText(std::optional<TargetApp> given, std::function<void(std::optional<QString>)> completion,
                                              bool allowCopyKey)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target) {
        log(QStringLiteral("No target app found"));
        completion(std::nullopt);
        return;
    }
    log(QStringLiteral("Getting text from: %1 (pid: %2)").arg(nameOf(*target)).arg(target->processIdentifier));

    // The copy fallback, when neither PRIMARY nor AT-SPI had the selection.
    auto copy = [target = *target, completion, allowCopyKey] {
        if (!allowCopyKey) {
            log(QStringLiteral("No selection found; no copy key is sent now"));
            completion(std::nullopt);
            return;
        }
        if (const auto front = X11FrontApp::frontmost(); front && front->pid == target.processIdentifier
            && X11FrontApp::isTerminal(*front) && !X11FrontApp::copiesWithCtrlShiftC(*front)) {
            // Its copy keys would interrupt the program running in it.
            log(QStringLiteral("Terminal without a copy key; not sending copy keys"));
            completion(std::nullopt);
            return;
        }
        log(QStringLiteral("Trying pasteboard fallback..."));
        copySelectionViaClipboard(target, &copiedText, [completion](std::optional<QString> result) {
            log(QStringLiteral("Pasteboard result: ")
                + (result ? QStringLiteral("%1 chars").arg(TextUnits::graphemeCount(*result)) : QStringLiteral("nil")));
            completion(result);
        });
    };
    auto read = [target = *target, completion, copy] {
        // Whether the accessibility bus answers is asked on the accessibility thread (the main
        // thread waits for no other process), with the diagnostics the first time.
        AtSpiThread::post<QString>(qApp, [] {
            logPermissionDiagnostics();
            return AtSpiAccess::busProblem();
        }, [target, completion, copy](std::optional<QString> answer) {
            const QString problem = answer.value_or(QStringLiteral("the accessibility thread did not answer in time"));
            // What is selected on X11 is in PRIMARY: read first, when the target app owns it.
            if (auto text = readPrimarySelection(target, !problem.isEmpty())) {
                completion(text);
                return;
            }
            if (!problem.isEmpty()) {
                log(QStringLiteral("AT-SPI not available (") + problem + QLatin1Char(')'));
                copy();
                return;
            }
            AtSpiThread::post<std::optional<QString>>(qApp, [target] { return readSelectionViaAccessibility(target); },
                                                      [completion, copy](std::optional<std::optional<QString>> text) {
                if (text && *text) {
                    completion(*text);
                    return;
                }
                if (!text)
                    log(QStringLiteral("AT-SPI did not answer in time"));
                copy();
            }, QDeadlineTimer(readDeadline));
        }, QDeadlineTimer(readDeadline));
    };

    if (!isFrontmost(*target)) {
        log(QStringLiteral("Target app is not frontmost, activating..."));
        X11FrontApp::activate(target->processIdentifier);
        Clock::shared().singleShot(std::chrono::milliseconds(activationWait), read);
    } else {
        read();
    }
}

std::optional<QString> TextAccessibilityHelper::readPrimarySelection(const TargetApp& target, bool anyOwner)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection()) {
        log(QStringLiteral("This display has no PRIMARY selection"));
        return std::nullopt;
    }
    const std::optional<qint64> owner = X11FrontApp::primarySelectionOwnerPid();
    if (!owner) {
        log(QStringLiteral("PRIMARY selection is empty"));
        return std::nullopt;
    }
    // Another app's selection is older than anything the target has selected: not the target's.
    if (!anyOwner && *owner != 0 && *owner != target.processIdentifier) {
        log(QStringLiteral("PRIMARY selection belongs to another app (pid: %1)").arg(*owner));
        return std::nullopt;
    }
    const QString primary = clipboard->text(QClipboard::Selection);
    if (primary.isEmpty()) {
        log(QStringLiteral("PRIMARY selection is empty"));
        return std::nullopt;
    }
    log(QStringLiteral("Got text via PRIMARY selection (%1 chars)").arg(TextUnits::graphemeCount(primary)));
    return primary;
}

std::optional<QString> TextAccessibilityHelper::readSelectionViaAccessibility(const TargetApp& target)
{
    const AtSpiElement focused = focusedElementOf(target);
    log(QStringLiteral("Focus result: ") + (focused ? QStringLiteral("0 (role: %1)").arg(focused.roleName()) : QStringLiteral("no focused element")));
    if (!focused)
        return std::nullopt;
    if (focused.isPasswordField()) {
        log(QStringLiteral("Focused element is a password field; not reading it"));
        return std::nullopt;
    }
    const auto state = focused.textState();
    log(QStringLiteral("Text result: ") + (state ? QStringLiteral("0") : QStringLiteral("no text interface")));
    if (!state || !state->hasSelection())
        return std::nullopt;
    const QString selected = state->text.mid(state->selectionStart, state->selectionEnd - state->selectionStart);
    if (selected.isEmpty())
        return std::nullopt;
    log(QStringLiteral("Got text via AT-SPI (%1 chars)").arg(TextUnits::graphemeCount(selected)));
    return selected;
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
    copySelectionViaClipboard(target, &copiedFiles, [completion](std::optional<QString> paths) {
        QList<QUrl> files;
        for (const QString& path : paths.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            files << QUrl::fromLocalFile(path);
        log(QStringLiteral("File manager selection: %1 file(s)").arg(files.size()));
        completion(files.isEmpty() ? std::nullopt : std::optional<QList<QUrl>>(files));
    });
}

void TextAccessibilityHelper::copySelectionViaClipboard(const TargetApp& target, CopiedReader reader,
                                                        std::function<void(std::optional<QString>)> completion)
{
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    log(QStringLiteral("Target app: ") + nameOf(target));
    X11FrontApp::activate(target.processIdentifier);
    const double activateDelay = effectiveDelay(Settings::textHelperActivateDelay, defaultActivateDelay);
    const double copyWait = effectiveDelay(Settings::textHelperCopyWaitDelay, defaultCopyWaitDelay);
    Clock& clock = Clock::shared();

    auto copy = [target, reader, completion, started, activateDelay, copyWait, &clock] {
        // Everything the clipboard holds is kept; a marker shows whether the copy replaced it.
        const ClipboardSnapshot saved = ClipboardSnapshot::capture();
        const QString marker = ClipboardSnapshot::putMarkerOnly();
        log(QStringLiteral("Pasteboard cleared, sending Ctrl+C via XTest..."));
        auto sent = std::make_shared<QElapsedTimer>();
        sent->start();
        TextInjectionService::shared().sendCopyShortcut([=, &clock](std::expected<void, TextInjectionService::Error> r) {
            log(QStringLiteral("simulateCopy() returned in %1s").arg(sent->elapsed() / 1000.0, 0, 'f', 2));
            if (!r)
                log(QStringLiteral("Could not send Ctrl+C: ") + TextInjectionService::description(r.error()));
            log(QStringLiteral("Using delays: activate=%1s, copyWait=%2s").arg(formatSeconds(activateDelay), formatSeconds(copyWait)));
            clock.singleShot(std::chrono::milliseconds(qint64(copyWait * 1000)), [=, &clock] {
                log(QStringLiteral("Copy attempt took %1s").arg(started->elapsed() / 1000.0, 0, 'f', 2));
                if (ClipboardSnapshot::holdsMarker(marker)) {
                    log(QStringLiteral("Pasteboard didn't change - no selection copied"));
                    saved.restore();
                    completion(std::nullopt);
                    return;
                }
                const QString copied = reader(QGuiApplication::clipboard()->mimeData());
                if (!saved.isEmpty()) {
                    // Put the user's clipboard back, unless something else was copied meanwhile.
                    clock.singleShot(std::chrono::milliseconds(copyRestoreDelay), [saved, copied, reader] {
                        const QMimeData* now = QGuiApplication::clipboard()->mimeData();
                        if (now && reader(now) == copied)
                            saved.restore();
                    });
                }
                completion(copied.isEmpty() ? std::nullopt : std::optional<QString>(copied));
            });
        });
    };

    clock.singleShot(std::chrono::milliseconds(qint64(activateDelay * 1000)), [target, copy, &clock] {
        const auto front = X11FrontApp::frontmost();
        const bool frontmost = front && front->pid == target.processIdentifier;
        log(QStringLiteral("Target is frontmost: %1 (frontmost: %2)")
                .arg(frontmost ? QStringLiteral("true") : QStringLiteral("false"),
                     front ? front->displayName() : QStringLiteral("none")));
        if (frontmost) {
            copy();
            return;
        }
        log(QStringLiteral("Retrying activation..."));
        X11FrontApp::activate(target.processIdentifier);
        clock.singleShot(std::chrono::milliseconds(retryActivationWait), copy);
    });
}

// ---- Text around the caret --------------------------------------------------------------------

std::optional<QString> TextAccessibilityHelper::getPrecedingText(std::optional<TargetApp> given, int limit)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target) {
        log(QStringLiteral("No target app for preceding text"));
        return std::nullopt;
    }
    return onAccessibilityThread([target = *target, limit] { return readPrecedingText(target, limit); }, readDeadline, "getPrecedingText");
}

void TextAccessibilityHelper::getPrecedingText(std::optional<TargetApp> given, int limit, std::function<void(std::optional<QString>)> completion)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target) {
        log(QStringLiteral("No target app for preceding text"));
        completion(std::nullopt);
        return;
    }
    AtSpiThread::post<std::optional<QString>>(qApp, [target = *target, limit] { return readPrecedingText(target, limit); },
                                              [completion](std::optional<std::optional<QString>> text) {
        if (!text)
            log(QStringLiteral("getPrecedingText: the accessibility thread did not answer in time"));
        completion(text ? *text : std::nullopt);
    }, QDeadlineTimer(readDeadline));
}

std::optional<QString> TextAccessibilityHelper::readPrecedingText(const TargetApp& target, int limit)
{
    const AtSpiElement focused = focusedElementOf(target);
    if (!focused) {
        log(QStringLiteral("No focused element for preceding text (result: no focused element)"));
        return std::nullopt;
    }
    if (focused.isPasswordField())
        return std::nullopt;
    const auto state = focused.textState();
    if (!state) {
        log(QStringLiteral("⚠️ Could not get text value for preceding text (result: no text interface)"));
        return std::nullopt;
    }
    if (state->text.isEmpty()) {
        log(QStringLiteral("Text value empty or not a string for preceding text"));
        return std::nullopt;
    }
    log(QStringLiteral("Got full text (%1 chars)").arg(TextUnits::graphemeCount(state->text)));
    log(QStringLiteral("Cursor position: %1").arg(state->selectionStart));
    return precedingTextIn(state->text, state->selectionStart, limit);
}

std::optional<QString> TextAccessibilityHelper::precedingTextIn(const QString& text, qsizetype caret, int limit)
{
    if (caret < 1) {
        log(QStringLiteral("Cursor at start, no preceding text"));
        return std::nullopt;
    }
    if (caret > text.size()) {
        log(QStringLiteral("Could not calculate preceding text indices"));
        return std::nullopt;
    }
    const qsizetype start = std::max<qsizetype>(0, caret - std::max(0, limit));
    const QString slice = repairedSlice(text, start, caret);
    return slice.isEmpty() ? std::nullopt : std::optional<QString>(slice);
}

std::optional<QString> TextAccessibilityHelper::followingTextIn(const QString& text, qsizetype end, int limit)
{
    if (text.isEmpty() || end >= text.size())
        return std::nullopt;
    const qsizetype stop = std::min<qsizetype>(end + std::max(0, limit), text.size());
    const QString slice = repairedSlice(text, end, stop);
    return slice.isEmpty() ? std::nullopt : std::optional<QString>(slice);
}

std::optional<QString> TextAccessibilityHelper::getFollowingText(std::optional<TargetApp> given, int limit)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target)
        return std::nullopt;
    return onAccessibilityThread([target = *target, limit]() -> std::optional<QString> {
        const AtSpiElement focused = focusedElementOf(target);
        if (!focused || focused.isPasswordField())
            return std::nullopt;
        const auto state = focused.textState();
        if (!state)
            return std::nullopt;
        return followingTextIn(state->text, state->selectionEnd, limit);
    }, readDeadline, "getFollowingText");
}

std::optional<QString> TextAccessibilityHelper::getFieldContext(std::optional<TargetApp> given)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target)
        return std::nullopt;
    return onAccessibilityThread([target = *target]() -> std::optional<QString> {
        const AtSpiElement focused = focusedElementOf(target);
        if (!focused)
            return std::nullopt;
        QString label = trimmed(focused.attributes().value(QStringLiteral("placeholder-text")));
        if (label.isEmpty())
            label = trimmed(focused.name());
        if (label.isEmpty())
            label = trimmed(focused.description());
        const QString role = trimmed(focused.localizedRoleName());
        QStringList parts;
        if (!label.isEmpty())
            parts << QLatin1Char('\'') + TextUnits::prefixGraphemes(label, 80) + QLatin1Char('\'');
        if (!role.isEmpty())
            parts << QLatin1Char('(') + TextUnits::prefixGraphemes(role, 40) + QLatin1Char(')');
        if (parts.isEmpty())
            return std::nullopt;
        return parts.join(QLatin1Char(' '));
    }, readDeadline, "getFieldContext");
}

// ---- Surrounding text -------------------------------------------------------------------------

void TextAccessibilityHelper::setWalkUpLogSink(std::function<void(const QString&)> s)
{
    std::lock_guard guard(sink().lock);
    sink().sink = std::move(s);
}

void TextAccessibilityHelper::walkUpLog(const QString& line)
{
    log(line);
    std::lock_guard guard(sink().lock);
    if (sink().sink)
        sink().sink(line);
}

QString TextAccessibilityHelper::cleanCollectedText(const QString& input)
{
    QString text = input;
    const QString suggested = QStringLiteral("Suggested text");
    const QString pressTab = QStringLiteral("Press tab to insert.");
    const qsizetype s = text.indexOf(suggested);
    if (s >= 0) {
        const qsizetype e = text.indexOf(pressTab, s + suggested.size());
        if (e >= 0)
            text.remove(s, e + pressTab.size() - s);
    }
    static const QStringList phrases = {QStringLiteral("Press tab to insert."), QStringLiteral("Press / to write using your Gmail & Drive"),
                                        QStringLiteral("Press Enter to send"), QStringLiteral("Draft saved"),
                                        QStringLiteral("Need to sign up")};
    for (const QString& p : phrases)
        text.replace(p, QStringLiteral(" "));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed();
}

void TextAccessibilityHelper::collectText(const AtSpiElement& element, const AtSpiElement& excludedA,
                                          const AtSpiElement& excludedB, QString& text, int cap, int& nodes, int budget)
{
    if (nodes >= budget || TextUnits::graphemeCount(text) >= cap || AtSpiThread::jobExpired())
        return;
    ++nodes;
    if (element == excludedA || element == excludedB)
        return;
    const QString role = element.roleName();
    if (textRoles().contains(role)) {
        const QString value = readableValue(element).trimmed();
        if (!value.isEmpty())
            text += value + QLatin1Char(' ');
        return;
    }
    if (chromeRoles().contains(role))
        return;
    const int count = element.childCount();
    for (int i = 0; i < count; ++i) {
        if (TextUnits::graphemeCount(text) >= cap || nodes >= budget)
            return;
        if (AtSpiElement child = element.child(i))
            collectText(child, excludedA, excludedB, text, cap, nodes, budget);
    }
}

std::optional<QString> TextAccessibilityHelper::collectSurroundingText(std::optional<TargetApp> given, int cap)
{
    const std::optional<TargetApp> target = given ? given : frontmostApplication();
    if (!target)
        return std::nullopt;
    const QString id = target->bundleIdentifier;
    if (isMultiPanelEditor(id)) {
        walkUpLog(QStringLiteral("AX walk-up: skipped for multi-panel IDE ") + id + QStringLiteral(" — its AXWebArea spans the whole window"));
        return std::nullopt;
    }
    return onAccessibilityThread([target = *target, cap] { return readSurroundingText(target, cap); }, walkDeadline,
                                 "collectSurroundingText");
}

std::optional<QString> TextAccessibilityHelper::readSurroundingText(const TargetApp& target, int cap)
{
    constexpr int maxDepth = 30;
    constexpr int deepWebArea = 22;
    constexpr int nodeBudget = 800;
    const QString id = target.bundleIdentifier;
    const AtSpiElement focused = focusedElementOf(target);
    if (!focused) {
        walkUpLog(QStringLiteral("AX walk-up: no focused element (result=no focused element)"));
        return std::nullopt;
    }

    QStringList chain{focused.roleName()};
    AtSpiElement current = focused;
    AtSpiElement container;
    QString containerRole;
    int depth = 0;
    for (;;) {
        AtSpiElement parent = current.parent();
        if (!parent)
            break;
        if (parent.roleName() == QLatin1String("application")) {
            // Past the top-level window: that window (whatever its role) ends the walk.
            if (!container) {
                container = current;
                containerRole = current.roleName();
            }
            break;
        }
        current = parent;
        const QString role = current.roleName();
        chain << role;
        if (!container && isContainer(current, role)) {
            container = current;
            containerRole = role;
        }
        if (windowRoles().contains(role)) {
            if (!container) {
                container = current;
                containerRole = role;
            }
            break;
        }
        if (++depth >= maxDepth)
            break;
    }
    walkUpLog(QStringLiteral("AX walk-up chain (depth=%1): ").arg(depth) + chain.join(QStringLiteral(" → ")));
    if (!container) {
        walkUpLog(QStringLiteral("AX walk-up: no container found (didn't reach AXWindow in %1 levels)").arg(maxDepth));
        return std::nullopt;
    }

    const QString lowerId = id.toLower();
    const bool browser = std::any_of(browserWords().begin(), browserWords().end(),
                                     [&](const QString& w) { return lowerId.contains(w); });
    QString text;
    int nodes = 0;
    const bool deepWeb = containerRole == QLatin1String("document web") && depth >= deepWebArea;
    if (deepWeb && !browser) {
        walkUpLog(QStringLiteral("AX walk-up: deep AXWebArea in Electron shell ") + id + QStringLiteral(" — using proximity-ordered collection"));
        AtSpiElement previous = focused;
        int rings = 0;
        for (;;) {
            AtSpiElement parent = previous.parent();
            if (!parent)
                break;
            collectText(parent, focused, previous, text, cap, nodes, nodeBudget);
            if (parent == container)
                break;
            ++rings;
            if (TextUnits::graphemeCount(text) >= cap || nodes > nodeBudget - 1 || rings > depth)
                break;
            previous = parent;
        }
        walkUpLog(QStringLiteral("AX walk-up: proximity collection gathered %1 chars over %2 rings (%3 nodes)")
                      .arg(TextUnits::graphemeCount(text)).arg(rings).arg(nodes));
    } else {
        if (deepWeb)
            walkUpLog(QStringLiteral("AX walk-up: deep AXWebArea in browser ") + id + QStringLiteral(" — keeping (page content, e.g. email thread)"));
        walkUpLog(QStringLiteral("AX walk-up using container role=") + containerRole);
        collectText(container, focused, focused, text, cap, nodes, nodeBudget);
    }

    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    text = text.trimmed().replace(spaces, QStringLiteral(" "));
    if (text.isEmpty()) {
        walkUpLog(QStringLiteral("AX walk-up: container yielded no text (%1 nodes visited)").arg(nodes));
        return std::nullopt;
    }
    const QString cleaned = cleanCollectedText(text);
    if (cleaned.isEmpty()) {
        walkUpLog(QStringLiteral("AX walk-up: only chrome after cleaning (%1 nodes visited)").arg(nodes));
        return std::nullopt;
    }
    walkUpLog(QStringLiteral("AX walk-up: got %1 chars (%2 nodes visited, container=%3)")
                  .arg(TextUnits::graphemeCount(cleaned)).arg(nodes).arg(containerRole));
    return TextUnits::prefixGraphemes(cleaned, cap);
}

// ---- Insertion ---------------------------------------------------------------------------------

void TextAccessibilityHelper::restoreWhenFetched(const ClipboardSnapshot& saved, const QString& marker,
                                                 std::shared_ptr<std::atomic<bool>> served, int waited)
{
    if (!served || served->load() || waited >= insertFetchTimeout) {
        Clock::shared().singleShot(std::chrono::milliseconds(insertRestoreDelay), [saved, marker] {
            if (ClipboardSnapshot::holdsMarker(marker)) {
                saved.restore();
                log(QStringLiteral("Pasteboard restored"));
            } else {
                log(QStringLiteral("Pasteboard changed since the paste; leaving it as it is"));
            }
        });
        return;
    }
    Clock::shared().singleShot(std::chrono::milliseconds(50), [saved, marker, served, waited] {
        restoreWhenFetched(saved, marker, served, waited + 50);
    });
}

void TextAccessibilityHelper::insertText(const QString& text, std::optional<TargetApp> target, std::function<void(bool)> completion)
{
    QMetaObject::invokeMethod(qApp, [text, target, completion] {
        log(QStringLiteral("Starting text injection..."));
        if (target)
            log(QStringLiteral("Target app: ") + nameOf(*target));
        const ClipboardSnapshot saved = ClipboardSnapshot::capture();
        auto served = std::make_shared<std::atomic<bool>>(false);
        const QString marker = ClipboardSnapshot::putText(text, QClipboard::Clipboard, served);
        const bool ok = ClipboardSnapshot::holdsMarker(marker);
        log(QStringLiteral("Pasteboard set result: %1, text length: %2")
                .arg(ok ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(TextUnits::graphemeCount(text)));
        if (!ok) {
            log(QStringLiteral("Failed to set pasteboard"));
            saved.restore();
            completion(false);
            return;
        }
        int delay = pasteDelayFrontmost;
        QString sentLine = QStringLiteral("Paste command sent (frontmost)");
        if (target && !isFrontmost(*target)) {
            log(QStringLiteral("Activating target app: ") + nameOf(*target));
            X11FrontApp::activate(target->processIdentifier);
            delay = pasteDelayAfterActivation;
            sentLine = QStringLiteral("Paste command sent (after activation)");
        } else {
            log(QStringLiteral("Target is already frontmost, pasting with minimal delay..."));
        }
        Clock::shared().singleShot(std::chrono::milliseconds(delay), [saved, marker, served, sentLine, completion] {
            TextInjectionService::shared().sendPasteShortcut([saved, marker, served, sentLine, completion](std::expected<void, TextInjectionService::Error> r) {
                if (!r) {
                    log(QStringLiteral("Could not send the paste keys: ") + TextInjectionService::description(r.error()));
                } else {
                    log(QStringLiteral("CGEvent paste succeeded"));
                    log(sentLine);
                }
                // The old clipboard goes back once the app has fetched the text: on a busy
                // machine it may fetch it well after the keys, and putting the old clipboard
                // back before then would paste that instead of the text.
                restoreWhenFetched(saved, marker, r.has_value() ? served : nullptr, 0);
                completion(r.has_value());
            });
        });
    }, Qt::QueuedConnection);
}
