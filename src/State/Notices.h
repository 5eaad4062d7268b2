#pragma once
// Toasts and one-time hints: the clipboard and error toasts (an error toast clears itself after
// its time, and a keyed one shows once per run), the accessibility and browser-automation hints
// and whether each was seen, and the hint that offers the language-model picker.

#include "State/StateObject.h"

#include <QSet>
#include <optional>

class Clock;

class Notices : public StateObject {
    Q_OBJECT
public:
    Notices(SettingsStore& settings, Clock& clock, QObject* parent = nullptr);
    ~Notices() override;
    static const QList<SettingDefinition>& settingsTable();

    const std::optional<QString>& clipboardToast() const { return m_clipboardToast; }
    const std::optional<QString>& errorToast() const { return m_errorToast; }
    bool showGoogleDocsAxHint() const { return m_showGoogleDocsAxHint; }
    bool showVSCodeAxHint() const { return m_showVSCodeAxHint; }
    bool showBrowserAutomationHint() const { return m_showBrowserAutomationHint; }
    /// The hint that offers the language-model picker without taking the focus (a dictation
    /// was being typed when the picker was asked for).
    bool showModelChoiceHint() const { return m_showModelChoiceHint; }
    /// The hint that offers the Agent Mode setup after the first agent dictation (the setup
    /// sheet would have taken the focus while the user spoke).
    bool showAgentSetupHint() const { return m_showAgentSetupHint; }
    const std::optional<QString>& browserAutomationDeniedAppName() const { return m_browserAutomationDeniedAppName; }
    bool hasSeenGoogleDocsAxOnboarding() const;
    bool hasSeenVSCodeAxOnboarding() const;
    bool hasSeenBrowserAutomationHint() const;

    void setClipboardToast(const std::optional<QString>& value);
    void setErrorToast(const std::optional<QString>& value);
    void setShowGoogleDocsAxHint(bool value);
    void setShowVSCodeAxHint(bool value);
    void setShowBrowserAutomationHint(bool value);
    void setShowModelChoiceHint(bool value);
    void setShowAgentSetupHint(bool value);
    void setBrowserAutomationDeniedAppName(const std::optional<QString>& value);
    void setHasSeenGoogleDocsAxOnboarding(bool value);
    void setHasSeenVSCodeAxOnboarding(bool value);
    void setHasSeenBrowserAutomationHint(bool value);

    /// Shows `message` in the error toast and clears it after `duration` seconds. With a key, a
    /// message shows at most once per key in a run (until `clearSurfacedErrorKeys`).
    void showErrorToast(const QString& message, const std::optional<QString>& key, double duration);
    /// Keys of the error toasts already shown in this run.
    const QSet<QString>& surfacedErrorKeys() const { return m_surfacedErrorKeys; }
    /// Forgets the shown keys (a model download completed), so keyed toasts can show again.
    void clearSurfacedErrorKeys() { m_surfacedErrorKeys.clear(); }
    /// The pending timer that clears `errorToast` (a Clock timer id, 0 when none).
    quint64 errorToastClearTask() const { return m_errorToastClearTask; }

signals:
    void clipboardToastChanged();
    void errorToastChanged();
    void showGoogleDocsAxHintChanged();
    void showVSCodeAxHintChanged();
    void showBrowserAutomationHintChanged();
    void showModelChoiceHintChanged();
    void showAgentSetupHintChanged();
    void browserAutomationDeniedAppNameChanged();
    void hasSeenGoogleDocsAxOnboardingChanged();
    void hasSeenVSCodeAxOnboardingChanged();
    void hasSeenBrowserAutomationHintChanged();

private:
    Clock& m_clock;
    QSet<QString> m_surfacedErrorKeys;
    quint64 m_errorToastClearTask = 0;
    std::optional<QString> m_clipboardToast;
    std::optional<QString> m_errorToast;
    bool m_showGoogleDocsAxHint = false;
    bool m_showVSCodeAxHint = false;
    bool m_showBrowserAutomationHint = false;
    bool m_showModelChoiceHint = false;
    bool m_showAgentSetupHint = false;
    std::optional<QString> m_browserAutomationDeniedAppName;
};
