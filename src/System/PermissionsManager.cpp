#include "System/PermissionsManager.h"

#include "App/AppState.h"
#include "App/WindowRegistry.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiBusReader.h"
#include "Platform/DesktopApps.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"
#include "System/BrowserURLDetector.h"
#include "System/PermissionHelpView.h"
#include "System/PermissionInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <algorithm>

#include <QCoreApplication>
#include <QThreadPool>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {
void out(const QString& line) { StdoutLog::line(QStringLiteral("PermissionsManager"), line); }

const char* const rawValues[] = {"microphone", "accessibility", "speechRecognition", "screenRecording",
                                 "inputMonitoring", "automationFinder", "automationSystemEvents", "automationBrowser"};
const char* const titles[] = {"Microphone", "Accessibility", "Speech Recognition", "Screen Recording",
                              "Input Monitoring", "Automation (File Manager)", "Automation (Desktop)", "Browser Automation"};

QString probeMicrophone()
{
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, 16000, 1};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "Quorvel", PA_STREAM_RECORD, nullptr, "permission check", &sampleFormat, nullptr, nullptr, &error);
    if (!s)
        return QStringLiteral("No microphone could be opened (%1). Check the sound settings and that PulseAudio or PipeWire is running.")
            .arg(QString::fromUtf8(pa_strerror(error)));
    pa_simple_free(s);
    return {};
}

QString probeAccessibility()
{
    const QString problem = AtSpiAccess::busProblem();
    if (problem.isEmpty())
        return {};
    return QStringLiteral("The accessibility bus is not available (%1). Turn on assistive technologies in the desktop's accessibility settings.").arg(problem);
}

QString probeScreen()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return QStringLiteral("No X11 display can be read (Wayland sessions do not allow it).");
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, 1, 1, AllPlanes, ZPixmap);
    const bool ok = image != nullptr;
    if (image)
        XDestroyImage(image);
    XCloseDisplay(d);
    return ok ? QString() : QStringLiteral("The X server does not let the app read the screen.");
}

QString probeInput()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return QStringLiteral("No X11 display to watch keys on (Wayland sessions do not allow global keys).");
    int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
    const bool xi = XQueryExtension(d, "XInputExtension", &opcode, &event, &error);
    const bool xtest = XTestQueryExtension(d, &event, &error, &major, &minor);
    XCloseDisplay(d);
    if (!xi)
        return QStringLiteral("The X server has no XInput2 extension, so global keys cannot be watched.");
    if (!xtest)
        return QStringLiteral("The X server has no XTest extension, so text cannot be typed into other apps.");
    return {};
}
}

QString rawValue(PermissionType type) { return QString::fromLatin1(rawValues[int(type)]); }
QString title(PermissionType type) { return QString::fromUtf8(titles[int(type)]); }

std::optional<PermissionType> permissionTypeFromRawValue(const QString& raw)
{
    for (int i = 0; i < 8; ++i)
        if (raw == QLatin1String(rawValues[i]))
            return PermissionType(i);
    return std::nullopt;
}

PermissionsManager::Probes PermissionsManager::systemProbes() { return {probeMicrophone, probeAccessibility, probeScreen, probeInput}; }

PermissionsManager::PermissionsManager(Probes probes, AppState* appState, QObject* parent)
    : QObject(parent)
    , m_probes(std::move(probes))
    , m_appState(appState)
{
    m_problems[int(PermissionType::speechRecognition)] = QStringLiteral("There is no system speech recognizer on Linux; dictation uses the local models.");
    checkAllPermissions();
}

PermissionsManager& PermissionsManager::shared()
{
    return SharedRegistry::get<PermissionsManager>([] {
        auto manager = std::make_unique<PermissionsManager>(systemProbes(), &AppState::shared());
        manager->registerHelpWindows();
        return manager;
    });
}

void PermissionsManager::mirror(PermissionType type)
{
    if (!m_appState)
        return;
    const bool value = has(type);
    switch (type) {
    case PermissionType::microphone:
        m_appState->setHasMicrophonePermission(value);
        return;
    case PermissionType::accessibility:
        m_appState->setHasAccessibilityPermission(value);
        return;
    case PermissionType::inputMonitoring:
        m_appState->setHasInputMonitoringPermission(value);
        return;
    default:
        return;
    }
}

void PermissionsManager::assign(PermissionType type, bool value, const QString& problem, bool onlyWhenChanged)
{
    m_problems[int(type)] = value ? QString() : problem;
    if (onlyWhenChanged && m_flags[int(type)] == value)
        return;
    m_flags[int(type)] = value;
    emit permissionChanged(type, value);
}

void PermissionsManager::checkAllPermissions()
{
    applyChecked({m_probes.microphone(), m_probes.accessibility(), m_probes.inputMonitoring(), m_probes.screenRecording()});
}

void PermissionsManager::applyChecked(const ProbeResults& r)
{
    assign(PermissionType::microphone, r.microphone.isEmpty(), r.microphone, true);
    assign(PermissionType::accessibility, r.accessibility.isEmpty(), r.accessibility, true);
    assign(PermissionType::speechRecognition, false, m_problems[int(PermissionType::speechRecognition)], true);
    assign(PermissionType::inputMonitoring, r.inputMonitoring.isEmpty(), r.inputMonitoring, true);
    assign(PermissionType::screenRecording, r.screenRecording.isEmpty(), r.screenRecording, true);
    for (PermissionType type : {PermissionType::microphone, PermissionType::accessibility, PermissionType::inputMonitoring})
        mirror(type);
}

void PermissionsManager::checkAllPermissionsInBackground()
{
    if (m_backgroundCheckRunning)
        return;
    m_backgroundCheckRunning = true;
    QPointer<PermissionsManager> self(this);
    QThreadPool::globalInstance()->start([self, probes = m_probes] {
        const ProbeResults results{probes.microphone(), probes.accessibility(), probes.inputMonitoring(), probes.screenRecording()};
        // Back on the application's thread, where the manager lives (it may be gone by then).
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, results] {
            if (!self)
                return;
            self->m_backgroundCheckRunning = false;
            self->applyChecked(results);
        }, Qt::QueuedConnection);
    });
}

void PermissionsManager::refreshPermissions()
{
    const QString mic = m_probes.microphone();
    assign(PermissionType::microphone, mic.isEmpty(), mic, false);
    const QString ax = m_probes.accessibility();
    assign(PermissionType::accessibility, ax.isEmpty(), ax, false);
    assign(PermissionType::speechRecognition, false, m_problems[int(PermissionType::speechRecognition)], false);
    mirror(PermissionType::microphone);
    mirror(PermissionType::accessibility);
}

bool PermissionsManager::requestMicrophonePermission()
{
    // Linux asks no question here: the microphone either opens or it does not. When it does
    // not, the flags keep their values and the help says what to check.
    const QString mic = m_probes.microphone();
    if (!mic.isEmpty()) {
        m_problems[int(PermissionType::microphone)] = mic;
        openSettings(PermissionType::microphone);
        return false;
    }
    assign(PermissionType::microphone, true, {}, false);
    mirror(PermissionType::microphone);
    return true;
}

void PermissionsManager::requestPermission(PermissionType type)
{
    switch (type) {
    case PermissionType::microphone:
        requestMicrophonePermission();
        return;
    case PermissionType::accessibility: {
        switchAccessibilityBusOn();
        const QString ax = m_probes.accessibility();
        assign(PermissionType::accessibility, ax.isEmpty(), ax, true);
        openSettings(type);
        return;
    }
    case PermissionType::speechRecognition:
        return;
    case PermissionType::screenRecording: {
        const QString screen = m_probes.screenRecording();
        assign(PermissionType::screenRecording, screen.isEmpty(), screen, false);
        if (!screen.isEmpty())
            openSettings(type);
        return;
    }
    case PermissionType::inputMonitoring:
    case PermissionType::automationFinder:
    case PermissionType::automationSystemEvents:
        openSettings(type);
        return;
    case PermissionType::automationBrowser:
        requestBrowserAutomation();
        return;
    }
}

bool PermissionsManager::requestFinderAutomation()
{
    out(QStringLiteral("🔐 Requesting file manager automation permission..."));
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QStringLiteral("org.freedesktop.FileManager1");
    bool ok = bus.isConnected() && bus.interface()
           && (bus.interface()->isServiceRegistered(name).value() || bus.interface()->activatableServiceNames().value().contains(name));
    if (ok)
        out(QStringLiteral("✅ File manager automation permission granted"));
    else
        out(QStringLiteral("❌ No file manager answers on the session bus (org.freedesktop.FileManager1)"));
    assign(PermissionType::automationFinder, ok, QStringLiteral("No file manager answers on the session bus."), false);
    return ok;
}

bool PermissionsManager::requestSystemEventsAutomation()
{
    const bool ok = QDBusConnection::sessionBus().isConnected();
    assign(PermissionType::automationSystemEvents, ok, QStringLiteral("There is no D-Bus session bus."), false);
    return ok;
}

bool PermissionsManager::requestBrowserAutomation()
{
    struct Browser {
        QString name;
        qint64 pid = 0;
    };
    QList<Browser> running;
    for (const auto& w : DesktopApps::runningWindows()) {
        if (!BrowserURLDetector::isSupportedBrowser(w.name))
            continue;
        if (std::none_of(running.cbegin(), running.cend(), [&](const Browser& b) { return b.name == w.name; }))
            running.append({w.name, w.pid});
    }
    if (running.isEmpty()) {
        out(QStringLiteral("🔐 No known browsers running — opening the help so the user can check manually"));
        openSettings(PermissionType::automationBrowser);
        return false;
    }
    // A browser's page address is read through the accessibility bus: a browser counts as
    // granted when it shows up there.
    const QString ax = m_probes.accessibility();
    bool granted = false;
    for (const Browser& b : running) {
        out(QStringLiteral("🔐 Requesting browser automation for ") + b.name + QStringLiteral("…"));
        if (ax.isEmpty() && !AtSpiBusReader::applicationForPid(b.pid).isNull()) {
            out(QStringLiteral("✅ Browser automation granted for ") + b.name);
            granted = true;
        } else {
            out(QStringLiteral("❌ ") + b.name + QStringLiteral(" is not on the accessibility bus"));
        }
    }
    BrowserURLDetector::shared().resetCache();
    assign(PermissionType::automationBrowser, granted,
           !ax.isEmpty() ? ax : QStringLiteral("No running browser exposes its pages on the accessibility bus; restart it with accessibility on."),
           false);
    return granted;
}

void PermissionsManager::switchAccessibilityBusOn()
{
    // Apps started afterwards expose their text on the bus.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface props(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                         QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    props.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
               QVariant::fromValue(QDBusVariant(true)));
}

void PermissionsManager::resetPermissions()
{
    out(QStringLiteral("Nothing is stored per app on Linux: checking the accessibility bus again"));
    switchAccessibilityBusOn();
    openSettings(PermissionType::accessibility);
}

void PermissionsManager::registerHelpWindows()
{
    WindowRegistry& windows = WindowRegistry::shared();
    QPointer<PermissionsManager> self(this);
    for (PermissionType type : PermissionInfo::helpWindowTypes()) {
        const PermissionInfo info(type);
        windows.registerWindow(info.settingsPath, info.helpWindowTitle, [self, type](const QString&) -> QWidget* {
            return new PermissionHelpView(type, self ? self.data() : &PermissionsManager::shared());
        });
    }
}

void PermissionsManager::openSettings(PermissionType type)
{
    emit helpRequested(type);
    const QString identifier = PermissionInfo(type).settingsPath;
    if (!WindowRegistry::shared().isRegistered(identifier))
        registerHelpWindows();
    WindowRegistry::shared().open(identifier);
}
