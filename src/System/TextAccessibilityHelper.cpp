#include "System/TextAccessibilityHelper.h"

#include "Platform/ClipboardSnapshot.h"
#include "Platform/Clock.h"
#include "Platform/LogText.h"
#include "Platform/SettingsStore.h"
#include "Platform/TextUnits.h"
#include "System/TextAccessibilityShared.h"
#include "System/TextInjectionService.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <cmath>
#include <memory>
#include <mutex>

using namespace TextAccessibilityShared;

namespace {
TextAccessibilityHelper::TargetApp fromX11(const X11App& app)
{
    return {app.pid, app.displayName(), app.desktopId};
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

void TextAccessibilityHelper::frontmostApplication(std::function<void(std::optional<TargetApp>)> completion)
{
    askFrontmost([completion = std::move(completion)](std::optional<std::optional<X11App>> front) {
        if (!front)
            log(QStringLiteral("The display did not say in time which app is in front"));
        const std::optional<X11App> app = front.value_or(std::nullopt);
        completion(app && app->pid > 0 ? std::optional<TargetApp>(fromX11(*app)) : std::nullopt);
    });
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

std::optional<TextAccessibilityHelper::TargetApp> TextAccessibilityHelper::targetOf(const std::optional<Workspace::RunningApplication>& app)
{
    if (!app)
        return std::nullopt;
    return TargetApp{app->processIdentifier, app->localizedName, app->bundleIdentifier};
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
        // What the clipboard held is read from its owner off the main thread (on X11 another app's
        // clipboard is a round trip to it, which one that has stopped holds up to Qt's timeout);
        // one that does not give it in time has nothing put back, and the text goes in all the same.
        ClipboardSnapshot::captureOffThread(qApp, QClipboard::Clipboard, [text, target, completion](ClipboardSnapshot saved) {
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
            auto paste = [saved, marker, served, completion](int delay, const QString& sentLine) {
                Clock::shared().singleShot(std::chrono::milliseconds(delay), [saved, marker, served, sentLine, completion] {
                    TextInjectionService::shared().sendPasteShortcut([saved, marker, served, sentLine, completion](std::expected<void, TextInjectionService::Error> r) {
                        if (!r) {
                            log(QStringLiteral("Could not send the paste keys: ") + TextInjectionService::description(r.error()));
                        } else {
                            log(QStringLiteral("Paste keys sent"));
                            log(sentLine);
                        }
                        // The old clipboard goes back once the app has fetched the text: on a busy
                        // machine it may fetch it well after the keys, and putting the old clipboard
                        // back before then would paste that instead of the text.
                        restoreWhenFetched(saved, marker, r.has_value() ? served : nullptr, 0);
                        completion(r.has_value());
                    });
                });
            };
            if (!target) {
                log(QStringLiteral("Target is already frontmost, pasting with minimal delay..."));
                paste(pasteDelayFrontmost, QStringLiteral("Paste command sent (frontmost)"));
                return;
            }
            // Which app is in front, and the activation, are asked off the main thread too.
            askFrontmost([target, paste](std::optional<std::optional<X11App>> answer) {
                const std::optional<X11App> front = answer.value_or(std::nullopt);
                if (front && front->pid == target->processIdentifier) {
                    log(QStringLiteral("Target is already frontmost, pasting with minimal delay..."));
                    paste(pasteDelayFrontmost, QStringLiteral("Paste command sent (frontmost)"));
                    return;
                }
                log(QStringLiteral("Activating target app: ") + nameOf(*target));
                askActivation(target->processIdentifier,
                              [paste] { paste(pasteDelayAfterActivation, QStringLiteral("Paste command sent (after activation)")); });
            });
        }, clipboardReadDeadline);
    }, Qt::QueuedConnection);
}
