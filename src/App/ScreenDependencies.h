#pragma once
// What each screen is handed of the app state, one function per screen: the main window's tables
// (MainWindowContent.cpp) build the screens through these, and so do the tests that build one
// screen alone.

#include "UI/MainWindow/AutoCompleteView.h"
#include "UI/MainWindow/DictationView.h"
#include "UI/MainWindow/Library/LibraryView.h"
#include "UI/MainWindow/ReadAloudView.h"
#include "UI/Onboarding/AgentModeOnboardingView.h"
#include "UI/Onboarding/OnboardingView.h"

class AppState;

namespace ScreenDependencies {
DictationView::Dependencies dictationTab(AppState& state);
AutoCompleteView::Dependencies autoCompleteTab(AppState& state);
ReadAloudView::Dependencies readAloudTab(AppState& state);
LibraryView::Dependencies libraryTab(AppState& state);
OnboardingView::Dependencies setup(AppState& state);
AgentModeOnboardingView::Dependencies agentModeSetup(AppState& state);
}
