#include "App/ScreenDependencies.h"

#include "State/AppState.h"

namespace ScreenDependencies {

DictationView::Dependencies dictationTab(AppState& s)
{
    return {s.dictationStatus(), s, s.permissionStatus(), s.meetingState(), s.modelSelection(), s.windowState()};
}

AutoCompleteView::Dependencies autoCompleteTab(AppState& s)
{
    return {s.autoCompleteState(), s.modelSelection(), s.windowState(), s.notices()};
}

OnboardingView::Dependencies setup(AppState& s)
{
    return {s.permissionStatus(), s.modelSelection(), s.modelDownloads(), s.windowState()};
}

AgentModeOnboardingView::Dependencies agentModeSetup(AppState& s)
{
    return {s.modelSelection(), s.modelDownloads(), s};
}

}
