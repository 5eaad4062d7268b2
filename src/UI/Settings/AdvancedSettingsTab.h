#pragma once
// The Advanced tab (no sidebar row): the running version and the update controls (this build
// has no updater, so, as in the About window and the menu, they are switched off and say why), the audio buffer size,
// the system speech recognizer as a dictation fallback, debug logging and the Debug Console, a
// reset of this tab's two settings, and two ways to show the welcome screens again.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QPointer>

class QMessageBox;
class QPushButton;

class AdvancedSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit AdvancedSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);

    /// (label, stored value) of the buffer sizes offered.
    static const QList<QPair<QString, qint64>>& bufferSizes();
    /// Why the update controls, export and import cannot be used in this build.
    static QString noUpdaterReason();
    /// "0.1.0 (1)": the build's version and build number, "Unknown" for either when absent.
    static QString versionLine(const QString& version, const QString& buildNumber);
    static QString noTransferReason();

    bool showResetOnboardingConfirmation() const { return m_confirmation != nullptr; }
    /// The open "Reset Onboarding?" alert, if any.
    QMessageBox* resetOnboardingConfirmation() const { return m_confirmation; }

private:
    void confirmResetOnboarding();

    SettingsState m_state;
    QPointer<QMessageBox> m_confirmation;
};
