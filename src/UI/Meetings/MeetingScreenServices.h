#pragma once
// What the meeting screens work with: the shared recorder, processor and store of meetings, the
// projects, the app's pending meeting to select, and the desktop (dialogs, clipboard, file
// manager, the sound-server probes and the permission help). `shared()` gives the app's own;
// tests replace single members.

#include <QString>
#include <functional>
#include <optional>

class MeetingProcessor;
class MeetingRecorder;
class MeetingStorage;
class ProjectManager;
class QObject;
class QWidget;
class SettingsStore;

struct MeetingScreenServices {
    MeetingRecorder* recorder = nullptr;
    MeetingProcessor* processor = nullptr;
    MeetingStorage* storage = nullptr;
    ProjectManager* projects = nullptr;
    SettingsStore* settings = nullptr; ///< the accent colour

    /// The meeting (its id text) the app asks the tab to select, then forgets; empty: none.
    std::function<QString()> pendingMeetingId;
    std::function<void()> clearPendingMeetingId;
    /// Calls `changed` (in `context`'s thread) whenever the pending meeting changes.
    std::function<void(QObject* context, std::function<void()> changed)> watchPendingMeetingId;

    /// The open dialog for an audio or video file; the chosen path, or none.
    std::function<std::optional<QString>(QWidget* parent)> chooseImportFile;
    /// A save dialog proposing `name` (no folder, no type); the chosen path, or none.
    std::function<std::optional<QString>(QWidget* parent, const QString& name)> chooseSavePath;
    /// A folder dialog confirmed with "Export Here"; the chosen folder, or none.
    std::function<std::optional<QString>(QWidget* parent)> chooseExportFolder;
    std::function<void(const QString& text)> copyText;
    /// Shows the file (or folder) selected in the file manager.
    std::function<void(const QString& path)> reveal;
    /// The sound server's probes: empty when the system audio (the output's monitor) or the
    /// microphone can be opened, else why not. Run off the main thread, and may outlive the
    /// screen and what made them: they hold what they need.
    std::function<QString()> probeSystemAudio;
    std::function<QString()> probeMicrophone;
    /// The app's help page for system-audio capture or the microphone.
    std::function<void(bool systemAudio)> openPermissionHelp;
    /// Starts a catalogue model's download through the app's downloads (its progress and Cancel
    /// show in the Models tab); none: no downloads from here.
    std::function<void(const QString& modelId)> downloadModel;
    /// A question the user confirms: true for the confirming button.
    std::function<bool(QWidget* parent, const QString& title, const QString& message, const QString& confirm)> confirm;

    /// The app's services and the desktop's dialogs; the pending meeting is added by the shell.
    static MeetingScreenServices shared();
};
