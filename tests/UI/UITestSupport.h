#pragma once
// The screens' world for tests: an AppState over an in-memory settings store and fake clock
// (AppStateWorld), and screen services that record what the screens ask of the desktop.

#include "App/MainWindowContent.h"
#include "App/ScreenDependencies.h"
#include "App/AppStateFixture.h"
#include "Subtitles/SubtitleGenerator.h"
#include "UI/Kit/ScreenServices.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

struct ServiceCalls {
    QStringList calls;
    ScreenServices::PermissionFlags flags{true, true, true};
    QString hotkeyDescription = QStringLiteral("Right Ctrl (hold/2x)");
    QStringList desktopHotkeySteps; ///< a Wayland desktop's, where a test plays one
    /// What runs each hotkey on a Wayland desktop a test plays (unset: X11).
    std::function<std::optional<QString>(HotkeyManager::Hotkey)> shortcutOnWayland;
    /// GNOME's custom shortcut, where a test plays a desktop that offers to add it (unset: none):
    /// what finding it answers, and what adding it does.
    std::optional<DesktopShortcutCalls::Found> desktopShortcutFound;
    DesktopShortcutCalls::Added desktopShortcutAdded{DesktopShortcutCalls::Held{QStringLiteral("Ctrl+Alt+D"), QStringLiteral("quorvel --toggle-dictation")}};
    QList<std::tuple<quint16, quint64, HotkeyManager::DictationTriggerStyle>> hotkeys;
    bool settingsWindow = false;
    bool parakeetLoaded = false;
    std::optional<QString> parakeetError;
    ScreenServices::ParakeetLoading parakeetLoading;
    /// Fires the "loading changed" notice (its timeout signal; never started).
    QTimer loadingNotifier;
    /// Fires the "permissions may have changed" notice of the desktop (likewise never started).
    QTimer permissionNotifier;
    /// Fires the "the shortcuts may have changed" notice (likewise never started).
    QTimer shortcutNotifier;
    bool holdParakeet = false;
    std::function<void(std::optional<QString>)> heldParakeet;
    quint64 memory = quint64(32) << 30;
    std::optional<QString> chosenFile;
    /// What the file transcriber hears in any file.
    SubtitleGenerator::Segments fileSegments{{QStringLiteral("Meet me at the station at nine."), 0, 2, {}}};
    QString clipboard;

    ScreenServices services()
    {
        ScreenServices s;
        s.checkPermissions = [this] { calls << "check"; };
        s.checkPermissionsInBackground = [this] { calls << "checkInBackground"; };
        s.permissionFlags = [this] { return flags; };
        s.requestMicrophone = [this] { calls << "mic"; };
        s.requestAccessibility = [this] { calls << "accessibility"; };
        s.resetAccessibility = [this] { calls << "reset"; };
        s.requestTyping = [this] { calls << "typing"; };
        s.openInputMonitoringSettings = [this] { calls << "input"; };
        s.openMicrophoneSettings = [this] { calls << "micSettings"; };
        s.speechRecognitionAvailable = [this] { return flags.speechRecognition; };
        s.watchPermissions = [this](QObject* context, std::function<void()> changed) {
            QObject::connect(&permissionNotifier, &QTimer::timeout, context, changed);
        };
        s.dictationHotkeyDescription = [this] { return hotkeyDescription; };
        s.desktopHotkeySteps = [this] { return desktopHotkeySteps; };
        s.shortcutOnWayland = [this](HotkeyManager::Hotkey hotkey) { return shortcutOnWayland(hotkey); };
        if (!shortcutOnWayland)
            s.shortcutOnWayland = nullptr;
        s.watchShortcuts = [this](QObject* context, std::function<void()> changed) {
            QObject::connect(&shortcutNotifier, &QTimer::timeout, context, changed);
        };
        s.rereadShortcuts = [this] { calls << "rereadShortcuts"; };
        {
            s.desktopShortcut.stands = [this] { return desktopShortcutFound.has_value(); };
            s.desktopShortcut.desktop = QStringLiteral("GNOME");
            s.desktopShortcut.proposedKeys = [] { return QStringLiteral("Ctrl+Alt+D"); };
            s.desktopShortcut.find = [this](QObject*, std::function<void(DesktopShortcutCalls::Found)> done) { done(*desktopShortcutFound); };
            s.desktopShortcut.add = [this](QObject*, std::function<void(DesktopShortcutCalls::Added)> done) {
                calls << "addDesktopShortcut";
                if (desktopShortcutAdded)
                    desktopShortcutFound = std::optional(*desktopShortcutAdded);
                done(desktopShortcutAdded);
            };
        }
        s.updateDictationHotkey = [this](quint16 k, quint64 m, HotkeyManager::DictationTriggerStyle st) {
            hotkeys.append({k, m, st});
            hotkeyDescription = k == 63 ? QStringLiteral("Right Ctrl (hold/2x)") : k == 0xFFFF && m == 0x40000 ? QStringLiteral("Ctrl (hold/2x)") : QStringLiteral("Ctrl+Shift+D (toggle)");
        };
        s.openSettings = [this] {
            calls << "settings";
            return settingsWindow;
        };
        s.openWindow = [this](const QString& id) {
            calls << "window:" + id;
            return true;
        };
        s.copyText = [this](const QString& t) { clipboard = t; };
        s.revealFile = [this](const QString& p) { calls << "reveal:" + p; };
        s.chooseAudioFile = [this] { return chosenFile; };
        s.saveText = [this](const QString&, const QString&, const QString& name) -> std::optional<QString> {
            calls << "save:" + name;
            return std::nullopt;
        };
        s.makeSubtitleGenerator = [this](QObject* parent) {
            return new SubtitleGenerator(
                [this](const QString&, std::function<void(std::expected<SubtitleGenerator::Segments, QString>)> done) { done(fileSegments); },
                [](const QString&) -> std::expected<double, QString> { return 12.0; }, parent);
        };
        s.physicalMemoryBytes = [this] { return memory; };
        s.parakeetLoaded = [this] { return parakeetLoaded; };
        s.parakeetLoading = [this] { return parakeetLoading; };
        s.watchParakeetLoading = [this](QObject* context, std::function<void()> changed) {
            QObject::connect(&loadingNotifier, &QTimer::timeout, context, changed);
        };
        s.loadParakeet = [this](std::function<void(std::optional<QString>)> done) {
            calls << "loadParakeet";
            if (holdParakeet) {
                heldParakeet = done;
                return;
            }
            if (!parakeetError)
                parakeetLoaded = true;
            done(parakeetError);
        };
        return s;
    }
};

/// The visible texts of a widget's labels and buttons.
inline QStringList texts(const QWidget* root)
{
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>())
        if (!l->text().isEmpty() && l->isVisibleTo(root->window()))
            out << l->text();
    for (const QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (!b->text().isEmpty() && b->isVisibleTo(root->window()))
            out << b->text();
    return out;
}

/// The button with that text: the page's main button first, then a shown one, then any.
inline QAbstractButton* buttonNamed(const QWidget* root, const QString& text)
{
    QAbstractButton* shown = nullptr;
    QAbstractButton* any = nullptr;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (b->text() != text)
            continue;
        if (b->objectName() == QLatin1String("primary"))
            return b;
        if (!shown && b->isVisibleTo(root))
            shown = b;
        if (!any)
            any = b;
    }
    return shown ? shown : any;
}

/// Runs the queued work (page rebuilds, deferred deletes).
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/// A screen over a test world: the state, the recorded services and the view (built by `open`,
/// once the test has prepared the state).
template <class View>
struct ScreenWorld {
    AppStateWorld world;
    ServiceCalls fakes;
    AppState* state = &world.make();
    std::unique_ptr<View> view;
    View& open()
    {
        view = std::make_unique<View>(*state, fakes.services());
        return *view;
    }
};

/// The main view shows what the shell puts in it.
template <>
inline MainView& ScreenWorld<MainView>::open()
{
    view = std::make_unique<MainView>(*state, mainWindowContent(), fakes.services());
    return *view;
}

/// Clicks the button with that text on the page that `page` gives once pending rebuilds have
/// run (the page may be replaced by them), and lets the rebuild it causes run.
inline void pressOn(const std::function<QWidget*()>& page, const QString& text)
{
    settle();
    QAbstractButton* b = buttonNamed(page(), text);
    ASSERT_NE(b, nullptr) << text.toStdString();
    b->click();
    settle();
}
