#include "UI/Kit/ScreenServices.h"

#include "Platform/DesktopSession.h"

#include "Models/ProcessMemory.h"
#include "Base/DebugConsole.h"
#include "Base/WindowRegistry.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "System/PermissionsManager.h"
#include "System/TextInjectionService.h"
#include "Platform/AppPaths.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/LogText.h"
#include "Platform/PermissionWatch.h"
#include "Platform/PrivateFile.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace {
std::optional<QString> saveTextWithDialog(const QString& text, const QString& folder, const QString& name)
{
    (void)AppPaths::ensureFolder(folder);
    const QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save File"), QDir(folder).filePath(name),
                                                      QStringLiteral("Text (*.txt);;All files (*)"));
    if (path.isEmpty())
        return std::nullopt;
    if (auto written = PrivateFile::write(path, text.toUtf8()); !written) {
        DebugConsole::shared().log(QStringLiteral("Save failed: %1").arg(written.error()), DebugConsole::LogLevel::error, QStringLiteral("FileSave"));
        return std::nullopt;
    }
    DebugConsole::shared().log(QStringLiteral("Saved to: %1").arg(LogText::path(path)), DebugConsole::LogLevel::success, QStringLiteral("FileSave"));
    return path;
}
}

void ScreenServices::recheckPermissions() const
{
    if (checkPermissionsInBackground)
        checkPermissionsInBackground();
    else if (checkPermissions)
        checkPermissions();
}

void ScreenServices::useHotkeys(HotkeyManager& hotkeys)
{
    HotkeyManager* h = &hotkeys;
    dictationHotkeyDescription = [h] { return h->dictationHotkeyDescription(); };
    if (DesktopSession::current().isWayland())
        shortcutOnWayland = [h](HotkeyManager::Hotkey hotkey) { return h->shortcutHere(hotkey); };
    agentHotkeyDescription = [h] { return h->agentHotkeyDescription(); };
    readAloudShortcut = [h] { return h->readAloudHotkeyDescription(); };
    stopShortcut = [h] { return HotkeyManager::hotkeyDisplayString(h->stopKeyCode(), h->stopModifiers()); };
    updateDictationHotkey = [h](quint16 key, quint64 modifiers, HotkeyManager::DictationTriggerStyle style) {
        h->updateDictationHotkey(key, modifiers, style);
    };
    desktopHotkeySteps = [h] { return h->desktopBindingSteps(); };
    rereadShortcuts = [h] { h->readCompositorBindings(); };
    // The portal's answer comes after the windows are built (availabilityChanged), and the keys
    // the user gives the shortcuts later in the desktop's settings whenever they do.
    watchShortcuts = [h](QObject* context, std::function<void()> changed) {
        QObject::connect(h, &HotkeyManager::bindingsChanged, context, changed);
        QObject::connect(h, &HotkeyManager::availabilityChanged, context, changed);
    };
}

ScreenServices ScreenServices::system()
{
    ScreenServices s;
    s.checkPermissions = [] { PermissionsManager::shared().checkAllPermissions(); };
    s.checkPermissionsInBackground = [] { PermissionsManager::shared().checkAllPermissionsInBackground(); };
    s.permissionFlags = [] {
        PermissionsManager& p = PermissionsManager::shared();
        PermissionFlags flags{p.hasMicrophonePermission(), p.hasAccessibilityPermission(), SystemSpeechRecognizer().isAvailable()};
        if (DesktopSession::current().keyRouteAsksApproval())
            flags.typing = TextInjectionService::shared().inputRoute() == TextInjectionService::InputRoute::open;
        return flags;
    };
    s.requestTyping = [] { TextInjectionService::shared().askForInputRouteAgain(); };
    s.requestMicrophone = [] { PermissionsManager::shared().requestMicrophonePermissionInBackground({}); };
    s.requestAccessibility = [] { PermissionsManager::shared().requestPermission(PermissionType::accessibility); };
    s.resetAccessibility = [] { PermissionsManager::shared().resetPermissions(); };
    s.openInputMonitoringSettings = [] { PermissionsManager::shared().openSettings(PermissionType::inputMonitoring); };
    s.openMicrophoneSettings = [] { PermissionsManager::shared().openSettings(PermissionType::microphone); };
    s.watchPermissions = [](QObject* context, std::function<void()> changed) {
        auto* watch = new PermissionWatch(context);
        QObject::connect(watch, &PermissionWatch::changed, context, changed);
        QObject::connect(&TextInjectionService::shared(), &TextInjectionService::inputRouteChanged, context, changed);
    };
    s.speechRecognitionAvailable = [] { return SystemSpeechRecognizer().isAvailable(); };
    s.useHotkeys(HotkeyManager::shared());
    s.desktopShortcut = DesktopShortcutCalls::system();
    s.openSettings = [] { return WindowRegistry::shared().open(QStringLiteral("settings")) != nullptr; };
    s.openWindow = [](const QString& identifier) { return WindowRegistry::shared().open(identifier) != nullptr; };
    s.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    s.revealFile = [](const QString& path) { FileManagerReveal::reveal(path); };
    s.chooseAudioFile = []() -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Select an audio or video file for transcription"), AppPaths::documentsFolder(),
                                                          QStringLiteral("Audio and video (*.mp4 *.mov *.m4v *.avi *.mkv *.mp3 *.wav *.m4a *.aiff *.aif *.aac *.flac *.ogg *.opus);;All files (*)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    s.saveText = saveTextWithDialog;
    s.chooseSavePath = [](const QString& title, const QString& name, const QStringList& filters) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(nullptr, title, QDir(AppPaths::documentsFolder()).filePath(name), filters.join(QStringLiteral(";;")));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    s.openUrl = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    s.physicalMemoryBytes = [] { return quint64(ProcessMemory::physicalMemoryBytes()); };
    s.parakeetLoaded = [] { return ParakeetSTTEngine::shared().isLoaded(); };
    s.parakeetLoading = [] {
        const ParakeetSTTEngine& engine = ParakeetSTTEngine::shared();
        return ParakeetLoading{engine.loadingProgress(), engine.loadingStatus()};
    };
    s.watchParakeetLoading = [](QObject* context, std::function<void()> changed) {
        ParakeetSTTEngine& engine = ParakeetSTTEngine::shared();
        QObject::connect(&engine, &ParakeetSTTEngine::loadingProgressChanged, context, changed);
        QObject::connect(&engine, &ParakeetSTTEngine::loadingStatusChanged, context, changed);
    };
    s.loadParakeet = [](std::function<void(std::optional<QString>)> done) {
        ParakeetSTTEngine::shared().loadModel(ParakeetSTTEngine::ParakeetModelVersion::v3, {}, [done](auto result) {
            if (result)
                done(std::nullopt);
            else
                done(result.error().description());
        });
    };
    return s;
}
