#pragma once
// The first-run setup: six steps in a fixed order (welcome, starter kit, autocomplete demo,
// permissions, dictation shortcut, completion), each page drawn in one frame with six progress
// capsules. It moves forward only; the last page sets "hasCompletedOnboarding" and hands the
// window to the main layout.

#include "UI/Kit/ScreenServices.h"
#include "UI/Onboarding/OnboardingLogic.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class AutoCompleteState;
class ModelDownloadCoordinator;
class ModelSelection;
class PermissionStatus;
class WindowState;
class QTimer;
class QVBoxLayout;

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    using Step = Onboarding::Step;
    using HotkeyPreset = Onboarding::HotkeyPreset;

    /// The app state's objects the setup shows and changes.
    struct Dependencies {
        PermissionStatus& permissions;       ///< the permission step
        ModelSelection& models;              ///< the starter kit and the language model it selects
        ModelDownloadCoordinator& downloads; ///< the starter kit's downloads
        WindowState& windows;                ///< the window the last page hands to the main layout
        AutoCompleteState& autoComplete;     ///< the autocomplete switch the demo's "Set it up for me" turns on
    };

    OnboardingView(Dependencies state, ScreenServices services, QWidget* parent = nullptr);

    Step currentStep() const { return m_step; }
    void advance(Step to);
    QWidget* page() const { return m_page; }
    /// The filled capsules, in order.
    QList<bool> capsules() const;

    // Starter kit.
    const QSet<QString>& selectedModels() const { return m_selectedModels; }
    void selectStarterDefaults();
    void toggleModel(const QString& id);
    void toggleLLMSelection(const QString& id);
    void continueFromStarterKit();
    bool isDownloading() const { return m_isDownloading; }
    const QStringList& backgroundDownloadIds() const { return m_backgroundDownloadIds; }
    /// The speech model's load error of this setup, shown on the later pages.
    const std::optional<QString>& speechModelError() const { return m_speechModelError; }
    bool needsDownload() const;
    QList<ModelDefinition> starterLLMModels() const;
    QList<ModelDefinition> starterVoiceModels() const;
    QString recommendedLLMModelId() const;

    // Shortcut.
    HotkeyPreset hotkeyPickerChoice() const { return m_hotkeyChoice; }
    bool isEditingHotkey() const { return m_isEditingHotkey; }
    void applyHotkeyPreset(HotkeyPreset preset);
    void chooseCustom();
    void applyCapturedHotkey(quint16 keyCode, quint64 modifiers);
    QString hotkeyDisplayString() const { return m_hotkeyDisplay; }

    /// "Start Using Quorvel".
    void finish();
    /// One tick of the permission refresh.
    void refreshPermissions();
    /// Re-reads the permission flags and redraws the permissions page when they changed.
    void followPermissionFlags();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void scheduleRebuild();
    QWidget* buildWelcome();
    QWidget* buildStarterKit();
    QWidget* buildDemo();
    QWidget* buildPermissions();
    QWidget* buildHotkey();
    QWidget* buildComplete();
    /// The completion page's quick reference rows, as the shortcuts are now.
    void fillQuickReference(QWidget* rows);
    QWidget* downloadStatus(QWidget* parent);
    void fillDownloadStatus();
    void fillAiStatus();
    void refreshStatusLines();
    QWidget* primaryButton(const QString& text, const QString& icon, std::function<void()> action, QWidget* parent);
    QList<ModelDefinition> catalogue() const;

    Dependencies m_state;
    ScreenServices m_services;
    Step m_step = Step::welcome;
    QSet<QString> m_selectedModels;
    bool m_isDownloading = false;
    QStringList m_backgroundDownloadIds;
    QString m_currentDownloadStatus;
    bool m_showAlternativeModels = false;
    std::optional<QString> m_speechModelError;
    HotkeyPreset m_hotkeyChoice = HotkeyPreset::globe;
    bool m_isEditingHotkey = false;
    QString m_hotkeyDisplay;
    ScreenServices::PermissionFlags m_permissions;
    bool m_rebuildPending = false;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_progressRow = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_statusHost;   ///< the current page's download line
    QPointer<QWidget> m_aiStatusHost; ///< the demo page's language-model line
};
