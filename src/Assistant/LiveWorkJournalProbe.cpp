#include "Assistant/LiveWorkJournalProbe.h"

#include "AutoComplete/AppIdentity.h"
#include "Platform/AtSpiBusReader.h"
#include "Platform/Clock.h"
#include "Platform/DesktopWaits.h"
#include "Platform/PermissionProbes.h"
#include "Platform/TextUnits.h"
#include "Platform/Workspace.h"
#include "Platform/X11FrontApp.h"
#include "Platform/X11IdleTime.h"

#include <QCoreApplication>
#include <QPointer>
#include <thread>

double LiveWorkJournalProbe::secondsSinceLastInput() { return X11IdleTime::secondsSinceLastInput().value_or(0.0); }

namespace {
/// The app in front; on any thread once the shared workspace is made.
std::optional<WorkJournalFrontApp> readFrontApp(Workspace& workspace)
{
    const auto app = workspace.frontmostApplication();
    if (!app)
        return std::nullopt;
    WorkJournalFrontApp front;
    front.bundleID = app->bundleIdentifier;
    front.name = !app->localizedName.isEmpty() ? app->localizedName
        : !app->bundleIdentifier.isEmpty()     ? app->bundleIdentifier
                                               : QStringLiteral("Unknown app");
    front.pid = static_cast<qint32>(app->processIdentifier);
    return front;
}
} // namespace

std::optional<WorkJournalFrontApp> LiveWorkJournalProbe::frontApp() { return readFrontApp(Workspace::shared()); }

void LiveWorkJournalProbe::activity(double idleLimit, std::function<void(Activity)> done)
{
    auto answered = std::make_shared<bool>(false);
    auto once = [answered, done = std::move(done)](const Activity& read) {
        if (!std::exchange(*answered, true))
            done(read);
    };
    Clock::shared().singleShot(activityDeadline, [once] { once(Activity{false, 0, std::nullopt}); });
    Workspace* workspace = &Workspace::shared(); // made here, on the main thread
    DesktopWaits::pool().start([workspace, idleLimit, once] {
        Activity read;
        read.idleSeconds = X11IdleTime::secondsSinceLastInput().value_or(0.0);
        if (read.idleSeconds < idleLimit)
            read.front = readFrontApp(*workspace);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [once, read] { once(read); }, Qt::QueuedConnection);
    });
}

void LiveWorkJournalProbe::focus(const QString& bundleID, qint32 pid, std::function<void(WorkJournalFocusRead)> done)
{
    // Chromium and Electron apps expose their tree only once assistive technology asks; on
    // Linux that is the bus-wide switch, asked once per process.
    const bool wake = !m_wokenPids->contains(pid) && (AppIdentity::isElectronApp(bundleID) || WorkJournalRules::isChromiumBrowser(bundleID));
    // Asking whether the bus is on and switching it on are calls to the accessibility bus
    // launcher, another process: on the worker too, with the reads.
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    std::thread([pid, app, wake, woken = m_wokenPids, enabledCheck = accessibilityEnabled, done = std::move(done)]() mutable {
        const bool enabled = enabledCheck ? enabledCheck() : PermissionProbes::accessibility().isEmpty();
        const bool woke = enabled && wake;
        if (woke)
            PermissionProbes::switchAccessibilityBusOn();
        const WorkJournalFocusRead read = enabled ? readFocus(pid) : WorkJournalFocusRead{};
        if (app)
            QMetaObject::invokeMethod(app, [read, pid, woke, woken, done = std::move(done)] {
                if (woke)
                    woken->insert(pid);
                done(read);
            }, Qt::QueuedConnection);
    }).detach();
}

WorkJournalFocusRead LiveWorkJournalProbe::readFocus(qint32 pid)
{
    WorkJournalFocusRead read;
    if (const auto window = X11FrontApp::describeWindow(X11FrontApp::activeWindow()); window && window->pid == pid)
        read.windowTitle = window->title;
    else if (const auto any = X11FrontApp::forPid(pid))
        read.windowTitle = any->title;
    if (read.windowTitle && read.windowTitle->isEmpty())
        read.windowTitle.reset();

    AtSpiBusReader::ThreadConnection connection(callTimeoutMs);
    if (!connection.isConnected())
        return read;
    const AtSpiBusReader::Node application = AtSpiBusReader::applicationForPid(pid);
    if (application.isNull())
        return read;
    const AtSpiBusReader::Node focused = AtSpiBusReader::findWithState(application, AtSpiBusReader::stateFocused, AtSpiBusReader::stateActive, 1500);
    if (focused.isNull())
        return read;
    if (AtSpiBusReader::role(focused) == AtSpiBusReader::rolePasswordText) {
        read.isSecureField = true;
        return read;
    }
    read.text = AtSpiBusReader::text(focused);
    if (!read.text)
        return read;
    if (const auto caret = AtSpiBusReader::caretOffset(focused); caret && *caret >= 0) {
        // Qt counts offsets in UTF-16 units, GTK in code points: the length tells which.
        const auto count = AtSpiBusReader::characterCount(focused);
        const bool codePoints = count && *count != read.text->size() && *count == TextUnits::codePointCount(*read.text);
        read.caretLocation = codePoints ? TextUnits::utf16FromCodePoint(*read.text, *caret) : *caret;
    }
    return read;
}
