#pragma once
// The question asked before the first Agent Mode start: which model the agent thinks with (a
// local catalogue model, downloaded on the spot when missing) or none for now. An enabling
// choice closes the sheet and resumes the waiting agent start 0.3 s later. "Cancel" during a
// download stops waiting for it: the choice is not written and nothing starts recording.

#include "UI/Kit/ScreenServices.h"
#include "UI/Onboarding/OnboardingLogic.h"

#include <QDialog>
#include <QPointer>

class DictationControl;
class ModelDownloadCoordinator;
class ModelSelection;
class QLabel;
class StyledButton;

class AgentModeOnboardingView : public QDialog {
    Q_OBJECT
public:
    using AgentOption = Onboarding::AgentOption;

    /// The app state's objects the sheet changes and the agent start it resumes or drops.
    struct Dependencies {
        ModelSelection& models;              ///< the agent's language model
        ModelDownloadCoordinator& downloads; ///< its download
        DictationControl& control;           ///< the waiting agent start
    };

    AgentModeOnboardingView(Dependencies state, ScreenServices services, QWidget* parent = nullptr);

    AgentOption selectedOption() const { return m_selected; }
    void select(AgentOption option);
    std::optional<ModelDefinition> recommendedAgentModel() const;
    QString primaryButtonTitle() const;
    bool isDownloading() const { return m_isDownloading; }
    std::optional<QString> downloadError() const { return m_downloadError; }
    int systemRAMGB() const { return m_ramGB; }

    void continueWithSelection();
    void cancelAgentOnboarding();
    /// Delay before the waiting agent start resumes, and the settling wait after a download
    /// (the tests shorten them).
    static int resumeDelayMs;
    static int settleDelayMs;

private:
    void rebuild();
    void downloadRecommendedModel(const ModelDefinition& model);
    void enableWith(const QString& modelId);

    Dependencies m_state;
    ScreenServices m_services;
    AgentOption m_selected = AgentOption::onDeviceMLX;
    bool m_isDownloading = false;
    bool m_cancelled = false;
    std::optional<QString> m_downloadError;
    int m_ramGB = 0;
    QWidget* m_body = nullptr;
};
