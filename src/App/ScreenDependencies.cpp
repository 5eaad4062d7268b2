#include "App/ScreenDependencies.h"

#include "State/AppState.h"

namespace ScreenDependencies {

DictationView::Dependencies dictationTab(AppState& s)
{
    return {s.dictationStatus(), s, s.permissionStatus(), s.meetingState(), s.modelSelection(), s.windowState(), s.modelDownloads()};
}

AutoCompleteView::Dependencies autoCompleteTab(AppState& s)
{
    return {s.autoCompleteState(), s.modelSelection(), s.windowState(), s.notices()};
}

ReadAloudView::Dependencies readAloudTab(AppState& s)
{
    return {s.readAloudStatus(), s.voiceLibrary(), s.modelSelection(), s.dictationStatus(), s.windowState(), s};
}

LibraryView::Dependencies libraryTab(AppState& s)
{
    return {s.windowState(), s.meetingState(), s.notices(), s};
}

OnboardingView::Dependencies setup(AppState& s)
{
    return {s.permissionStatus(), s.modelSelection(), s.modelDownloads(), s.windowState(), s.autoCompleteState()};
}

AgentModeOnboardingView::Dependencies agentModeSetup(AppState& s)
{
    return {s.modelSelection(), s.modelDownloads(), s};
}

}
