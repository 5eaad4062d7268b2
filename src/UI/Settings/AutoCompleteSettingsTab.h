#pragma once
// The Auto-Complete tab: the switch with its one-time latency warning; while on, the language
// model, completion length and trailing space, the Personalization pointer, excluded apps,
// per-app instructions, the suggestion delay, context sources, the entity memory, behaviour
// and dictation switches, the three permissions, the keyboard shortcuts and the two
// diagnostics. Every control writes its setting at once; the tab keeps only view state.

#include "AutoComplete/ContextCaptureService.h"
#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QPointer>
#include <optional>

class DiagnosticCountdown;
class QMessageBox;
class QPlainTextEdit;
class QToolButton;
struct AutoCompleteTabDependencies;

class AutoCompleteSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit AutoCompleteSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
    ~AutoCompleteSettingsTab() override;

    /// The inspector's outcome: the written file, or the failure's text.
    struct InspectorResult {
        bool success = false;
        QString pathOrMessage;
    };

    // View state (read by tests).
    std::optional<QString> selectedAppInstructionsBundleId() const { return m_selectedAppInstructionsBundleId; }
    QString appInstructionsDraft() const { return m_appInstructionsDraft; }
    int diagnoseCountdown() const;
    int inspectorCountdown() const;
    const std::optional<ContextCaptureService::DiagnosticReport>& diagnosticReport() const { return m_diagnosticReport; }
    const std::optional<InspectorResult>& inspectorResult() const { return m_inspectorResult; }
    /// Why the last diagnosis has no report (it got no answer in time).
    const std::optional<QString>& diagnosisFailure() const { return m_diagnosisFailure; }
    /// A diagnostic's job is running (its countdown has ended).
    bool isDiagnosing() const { return m_diagnosing; }
    bool isInspecting() const { return m_inspecting; }
    QMessageBox* warningAlert() const { return m_warningAlert; }
    QMessageBox* forgetAlert() const { return m_forgetAlert; }
    QWidget* enabledSections() const { return m_enabledSections; }

    /// Selects an app in the per-app instructions (saves the current draft first).
    void selectInstructionsApp(const QString& bundleId);

    void startDiagnosis();
    void cancelDiagnosis();
    void startInspector();
    void cancelInspector();

protected:
    /// The per-app instruction rows light up under the pointer.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* addSection(const QString& title, const QString& footer = QString());
    void buildEnableSection();
    void buildCompletionSection();
    void buildPersonalizationSection();
    void buildExcludedAppsSection();
    void buildInstructionsSection();
    void buildTimingSection();
    void buildContextSection();
    void buildMemorySection();
    void buildBehaviorSection();
    void buildDictationSection();
    void buildPermissionsSection();
    void buildShortcutsSection();
    void buildDiagnosticsSection();

    void setEnabledFromToggle(bool on);
    void refreshExcludedApps();
    void refreshInstructions();
    void refreshMemory();
    void refreshPermissions();
    void refreshDiagnostics();
    void saveAppInstructionsDraft();
    QString displayName(const QString& bundleId) const;
    QToolButton* runningAppMenu(QWidget* parent, const QString& objectName, std::function<QStringList()> leaveOut,
                                Qt::CaseSensitivity sensitivity, std::function<void(const QString& bundleId)> chosen);

    SettingsContext m_context;
    std::shared_ptr<AutoCompleteTabDependencies> m_ports;
    QWidget* m_enabledSections = nullptr;
    QVBoxLayout* m_enabledColumn = nullptr;

    // Section view state.
    std::optional<QString> m_selectedAppInstructionsBundleId;
    QString m_appInstructionsDraft;
    std::optional<ContextCaptureService::DiagnosticReport> m_diagnosticReport;
    std::optional<QString> m_diagnosisFailure;
    std::optional<InspectorResult> m_inspectorResult;
    bool m_diagnosing = false;
    bool m_inspecting = false;
    QPointer<DiagnosticCountdown> m_diagnose;
    QPointer<DiagnosticCountdown> m_inspector;
    QMessageBox* m_warningAlert = nullptr;
    QMessageBox* m_forgetAlert = nullptr;

    // Sections redrawn when their data changes.
    QVBoxLayout* m_excludedRows = nullptr;
    QVBoxLayout* m_instructionRows = nullptr;
    QWidget* m_editor = nullptr;
    QLabel* m_editorTitle = nullptr;
    QPlainTextEdit* m_editorText = nullptr;
    QLabel* m_curatedCaption = nullptr;
    QLabel* m_memoryCount = nullptr;
    QAbstractButton* m_forgetButton = nullptr;
    QVBoxLayout* m_permissionRows = nullptr;
    QWidget* m_diagnoseControls = nullptr;
    QWidget* m_inspectorControls = nullptr;
    QVBoxLayout* m_reportLines = nullptr;
    QVBoxLayout* m_inspectorLines = nullptr;
};
