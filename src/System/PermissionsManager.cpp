#include "System/PermissionsManager.h"

#include "Base/WindowRegistry.h"
#include "Platform/AtSpiBusReader.h"
#include "Platform/DesktopApps.h"
#include "Platform/PermissionProbes.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"
#include "System/BrowserURLDetector.h"
#include "System/PermissionHelpView.h"
#include "System/PermissionInfo.h"
#include "Platform/BackgroundWork.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
namespace {
void out(const QString& line) { StdoutLog::line(QStringLiteral("PermissionsManager"), line); }

const char* const rawValues[] = {"microphone", "accessibility", "speechRecognition", "screenRecording",
                                 "inputMonitoring", "automationFinder", "automationSystemEvents", "automationBrowser"};
const char* const titles[] = {"Microphone", "Accessibility", "Speech Recognition", "Screen Recording",
                              "Input Monitoring", "Automation (File Manager)", "Automation (Desktop)", "Browser Automation"};

/// pocketsphinx and its US-English model serve as the system speech recognizer.
QString probeSpeechRecognizer()
{
    const QDir model(QStringLiteral(QUORVEL_POCKETSPHINX_MODEL_DIR));
    for (const char* file : {"en-us/mdef", "en-us.lm.bin", "cmudict-en-us.dict"})
        if (!QFileInfo(model.filePath(QLatin1String(file))).isFile())
            return QStringLiteral("The system speech recognizer (pocketsphinx with its US-English model) is not installed; "
                                  "dictation uses the local models.");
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

PermissionsManager::Dependencies PermissionsManager::systemProbes()
{
    return {&PermissionProbes::microphone, &PermissionProbes::accessibility, &PermissionProbes::screenRecording,
            &PermissionProbes::inputMonitoring, probeSpeechRecognizer};
}

PermissionsManager::PermissionsManager(Dependencies probes, FirstCheck first)
    : m_probes(std::move(probes))
{
    if (first == FirstCheck::now)
        checkAllPermissions();
    else
        checkAllPermissionsInBackground();
}

PermissionsManager& PermissionsManager::shared()
{
    return SharedRegistry::get<PermissionsManager>([] {
        auto manager = std::make_unique<PermissionsManager>(systemProbes(), FirstCheck::inBackground);
        manager->registerHelpWindows();
        return manager;
    });
}

void PermissionsManager::mirror(PermissionType type)
{
    emit permissionRead(type, has(type));
}

void PermissionsManager::assign(PermissionType type, bool value, const QString& problem, bool onlyWhenChanged)
{
    m_problems[int(type)] = value ? QString() : problem;
    if (onlyWhenChanged && m_flags[int(type)] == value)
        return;
    m_flags[int(type)] = value;
    emit permissionChanged(type, value);
}

QString PermissionsManager::speechRecognizerProblem() const
{
    return m_probes.speechRecognition ? m_probes.speechRecognition() : QStringLiteral("The system speech recognizer was not checked.");
}

void PermissionsManager::checkAllPermissions()
{
    applyChecked({m_probes.microphone(), m_probes.accessibility(), m_probes.inputMonitoring(), m_probes.screenRecording(),
                  speechRecognizerProblem()});
}

void PermissionsManager::applyChecked(const ProbeResults& r)
{
    m_checked = true;
    assign(PermissionType::microphone, r.microphone.isEmpty(), r.microphone, true);
    assign(PermissionType::accessibility, r.accessibility.isEmpty(), r.accessibility, true);
    assign(PermissionType::speechRecognition, r.speechRecognition.isEmpty(), r.speechRecognition, true);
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
    WorkPool::instance()->start([self, probes = m_probes] {
        const ProbeResults results{probes.microphone(), probes.accessibility(), probes.inputMonitoring(), probes.screenRecording(),
                                   probes.speechRecognition ? probes.speechRecognition()
                                                            : QStringLiteral("The system speech recognizer was not checked.")};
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
    const QString speech = speechRecognizerProblem();
    assign(PermissionType::speechRecognition, speech.isEmpty(), speech, false);
    mirror(PermissionType::microphone);
    mirror(PermissionType::accessibility);
}

bool PermissionsManager::requestMicrophonePermission() { return applyMicrophoneRequest(m_probes.microphone()); }

bool PermissionsManager::applyMicrophoneRequest(const QString& mic)
{
    // Linux asks no question here: the microphone either opens or it does not. When it does
    // not, the flags keep their values and the help says what to check.
    if (!mic.isEmpty()) {
        m_problems[int(PermissionType::microphone)] = mic;
        openSettings(PermissionType::microphone);
        return false;
    }
    assign(PermissionType::microphone, true, {}, false);
    mirror(PermissionType::microphone);
    return true;
}

void PermissionsManager::inBackground(std::function<QString()> probe, std::function<void(const QString&)> apply)
{
    QPointer<PermissionsManager> self(this);
    WorkPool::instance()->start([self, probe = std::move(probe), apply = std::move(apply)] {
        const QString problem = probe();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, apply, problem] {
            if (self)
                apply(problem);
        }, Qt::QueuedConnection);
    });
}

void PermissionsManager::requestMicrophonePermissionInBackground(std::function<void(bool granted)> done)
{
    inBackground(m_probes.microphone, [this, done = std::move(done)](const QString& mic) {
        const bool granted = applyMicrophoneRequest(mic);
        if (done)
            done(granted);
    });
}

void PermissionsManager::requestPermission(PermissionType type, HelpOnFailure help)
{
    auto recheck = [this, type, help](const QString& problem) {
        assign(type, problem.isEmpty(), problem, true);
        if (type == PermissionType::microphone || type == PermissionType::accessibility || type == PermissionType::inputMonitoring)
            mirror(type);
        if (!has(type) && help == HelpOnFailure::yes)
            openSettings(type);
        emit requestAnswered(type, has(type));
    };
    // These probes wait for another process (the sound server, the accessibility bus, the X
    // server), each up to its deadline: they run on a worker and answer here.
    switch (type) {
    case PermissionType::microphone:
        inBackground(m_probes.microphone, recheck);
        return;
    case PermissionType::accessibility:
        inBackground([probe = m_probes.accessibility] {
            PermissionProbes::switchAccessibilityBusOn();
            return probe();
        }, recheck);
        return;
    case PermissionType::speechRecognition:
        recheck(speechRecognizerProblem());
        return;
    case PermissionType::screenRecording:
        inBackground(m_probes.screenRecording, recheck);
        return;
    case PermissionType::inputMonitoring:
        inBackground(m_probes.inputMonitoring, recheck);
        return;
    case PermissionType::automationFinder:
        requestFinderAutomation();
        break;
    case PermissionType::automationSystemEvents:
        requestSystemEventsAutomation();
        break;
    case PermissionType::automationBrowser:
        // With no known browser running the probe opens the help itself.
        requestBrowserAutomation();
        return;
    }
    if (!has(type) && help == HelpOnFailure::yes)
        openSettings(type);
}

bool PermissionsManager::requestFinderAutomation()
{
    out(QStringLiteral("🔐 Requesting file manager automation permission..."));
    const bool ok = PermissionProbes::fileManagerOnSessionBus();
    if (ok)
        out(QStringLiteral("✅ File manager automation permission granted"));
    else
        out(QStringLiteral("❌ No file manager answers on the session bus (org.freedesktop.FileManager1)"));
    assign(PermissionType::automationFinder, ok, QStringLiteral("No file manager answers on the session bus."), false);
    return ok;
}

bool PermissionsManager::requestSystemEventsAutomation()
{
    const bool ok = PermissionProbes::sessionBusConnected();
    assign(PermissionType::automationSystemEvents, ok, QStringLiteral("There is no D-Bus session bus."), false);
    return ok;
}

void PermissionsManager::requestBrowserAutomation(std::function<void(bool granted)> done)
{
    // The windows come from the X server and the answers from the accessibility bus and each
    // browser on it: all of it is asked on the work pool, and the flag is set back here.
    struct Browser {
        QString name;
        bool onBus = false;
    };
    struct Found {
        QList<Browser> running;
        QString accessibility;
    };
    BackgroundWork::run<Found>(this, [probe = m_probes.accessibility]() -> Found {
        Found found;
        QList<qint64> pids;
        for (const auto& w : DesktopApps::runningWindows()) {
            if (!BrowserURLDetector::isSupportedBrowser(w.name))
                continue;
            if (std::none_of(found.running.cbegin(), found.running.cend(), [&](const Browser& b) { return b.name == w.name; })) {
                found.running.append({w.name, false});
                pids.append(w.pid);
            }
        }
        if (found.running.isEmpty())
            return found;
        // A browser's page address is read through the accessibility bus: a browser counts as
        // granted when it shows up there.
        found.accessibility = probe();
        for (qsizetype i = 0; i < found.running.size(); ++i)
            found.running[i].onBus = found.accessibility.isEmpty() && !AtSpiBusReader::applicationForPid(pids[i]).isNull();
        return found;
    }, [this, done = std::move(done)](Found found) {
        bool granted = false;
        if (found.running.isEmpty()) {
            out(QStringLiteral("🔐 No known browsers running — opening the help so the user can check manually"));
            openSettings(PermissionType::automationBrowser);
        } else {
            for (const Browser& b : found.running) {
                out(QStringLiteral("🔐 Requesting browser automation for ") + b.name + QStringLiteral("…"));
                if (b.onBus) {
                    out(QStringLiteral("✅ Browser automation granted for ") + b.name);
                    granted = true;
                } else {
                    out(QStringLiteral("❌ ") + b.name + QStringLiteral(" is not on the accessibility bus"));
                }
            }
            BrowserURLDetector::shared().resetCache();
            assign(PermissionType::automationBrowser, granted,
                   !found.accessibility.isEmpty() ? found.accessibility
                                                  : QStringLiteral("No running browser exposes its pages on the accessibility bus; restart it with accessibility on."),
                   false);
        }
        if (done)
            done(granted);
    });
}

void PermissionsManager::resetPermissions()
{
    out(QStringLiteral("Nothing is stored per app on Linux: checking the accessibility bus again"));
    PermissionProbes::askAccessibilityBusOn();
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

#include "moc_PermissionsManager.cpp"
