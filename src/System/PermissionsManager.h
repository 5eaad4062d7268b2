#pragma once
// What the desktop allows the app to do, probed the way Linux actually gates it:
//   microphone        a PulseAudio source can be opened for recording
//   accessibility     the AT-SPI bus is enabled and reachable
//   speechRecognition the system speech recognizer (pocketsphinx and its English model) is
//                     installed; Linux asks no consent for it
//   screenRecording   the X server lets us read the root window
//   inputMonitoring   XInput2 and XTest answer
//   automation*       the session bus (and, for the file manager, its FileManager1 service)
// "Open System Settings" becomes the app's own help window for that permission (see
// PermissionInfo). Each time a flag is read, `permissionRead` says so (the app state keeps
// copies of the microphone, accessibility and input-monitoring flags). The probes themselves
// live in Platform/PermissionProbes.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

enum class PermissionType {
    microphone, accessibility, speechRecognition, screenRecording, inputMonitoring,
    automationFinder, automationSystemEvents, automationBrowser
};
QString rawValue(PermissionType type);
std::optional<PermissionType> permissionTypeFromRawValue(const QString& raw);
QString title(PermissionType type);

class PermissionsManager : public QObject {
    Q_OBJECT
public:
    /// One probe per status-checked permission: empty when allowed, else why not.
    struct Dependencies {
        std::function<QString()> microphone;
        std::function<QString()> accessibility;
        std::function<QString()> screenRecording;
        std::function<QString()> inputMonitoring;
        std::function<QString()> speechRecognition; ///< none given: taken as missing
    };
    static Dependencies systemProbes();

    /// When the manager's first check runs: at once, on the constructing thread, or on a worker
    /// thread (the flags stay unset until its result is back on the manager's thread).
    enum class FirstCheck { now, inBackground };
    explicit PermissionsManager(Dependencies probes = systemProbes(), FirstCheck first = FirstCheck::now);
    /// The app's manager: the system probes, first checked in the background, so creating it
    /// never waits for the sound server or the accessibility bus.
    static PermissionsManager& shared();

    bool hasMicrophonePermission() const { return m_flags[0]; }
    bool hasAccessibilityPermission() const { return m_flags[1]; }
    bool hasSpeechRecognitionPermission() const { return m_flags[2]; }
    bool hasScreenRecordingPermission() const { return m_flags[3]; }
    bool hasInputMonitoringPermission() const { return m_flags[4]; }
    bool hasFinderAutomationPermission() const { return m_flags[5]; }
    bool hasSystemEventsAutomationPermission() const { return m_flags[6]; }
    bool hasBrowserAutomationPermission() const { return m_flags[7]; }
    bool has(PermissionType type) const { return m_flags[int(type)]; }
    /// Why the permission is missing after the last check (empty when granted or unchecked).
    QString problem(PermissionType type) const { return m_problems[int(type)]; }
    /// Every status-checked permission has been read at least once (until then each flag is false
    /// because it is unknown).
    bool hasChecked() const { return m_checked; }

    /// Reads every status-checked permission; a flag is assigned only when it changes.
    void checkAllPermissions();
    /// `checkAllPermissions` with the probes run on a worker thread, so a slow sound server or
    /// bus never holds up the screens; the flags change on this object's thread afterwards. A
    /// check still running is not started again.
    void checkAllPermissionsInBackground();
    /// Microphone, accessibility and speech recognition, assigned unconditionally.
    void refreshPermissions();
    bool requestMicrophonePermission();
    /// `requestMicrophonePermission` with the probe on a worker thread; `done` gets the answer
    /// on the manager's thread (not at all when the manager is gone by then).
    void requestMicrophonePermissionInBackground(std::function<void(bool granted)> done);
    enum class HelpOnFailure { yes, no };
    /// What Linux allows for the type: accessibility switches the AT-SPI bus on, the automation
    /// types run their probe, every type is checked again; a permission still missing then
    /// opens the app's help for it, unless `help` is no (the help itself asking). The probes
    /// that wait for another process run on a worker: `requestAnswered` tells when the flag
    /// is known again.
    void requestPermission(PermissionType type, HelpOnFailure help = HelpOnFailure::yes);
    bool requestFinderAutomation();
    bool requestSystemEventsAutomation();
    /// Granted when a running browser shows up on the accessibility bus. Asked on the work pool
    /// (the X server, the bus and each browser answer in their time); `done` gets the answer here.
    void requestBrowserAutomation(std::function<void(bool granted)> done = {});
    /// Nothing is stored per app on Linux: switches the accessibility bus on again and opens
    /// the accessibility help.
    void resetPermissions();
    /// Opens the app's help window for the permission (`helpRequested` first).
    void openSettings(PermissionType type);
    /// Makes the help windows known to the window registry (their "Request Permission" button
    /// asks this manager).
    void registerHelpWindows();

signals:
    void permissionChanged(PermissionType type, bool granted);
    /// The flag was read now (changed or not): sent for microphone, accessibility and input
    /// monitoring after every check, refresh and microphone request.
    void permissionRead(PermissionType type, bool granted);
    /// The app's help page for this permission should be shown.
    void helpRequested(PermissionType type);
    /// A `requestPermission` of the status-checked types has read the flag again.
    void requestAnswered(PermissionType type, bool granted);

private:
    void assign(PermissionType type, bool value, const QString& problem, bool onlyWhenChanged);
    /// Announces the flag's current value through `permissionRead`.
    void mirror(PermissionType type);
    QString speechRecognizerProblem() const;
    struct ProbeResults {
        QString microphone, accessibility, inputMonitoring, screenRecording, speechRecognition;
    };
    void applyChecked(const ProbeResults& results);
    /// Assigns what a microphone request found; the help opens when none opened.
    bool applyMicrophoneRequest(const QString& problem);
    /// Runs `probe` on a worker thread and hands its result to `apply` on the manager's thread.
    void inBackground(std::function<QString()> probe, std::function<void(const QString&)> apply);

    Dependencies m_probes;
    bool m_backgroundCheckRunning = false;
    bool m_checked = false;
    bool m_flags[8] = {};
    QString m_problems[8];
};
