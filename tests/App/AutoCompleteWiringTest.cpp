// The autocomplete glue: toasts once per model, the editor hints only while unseen, the
// engine following the app's settings.

#include "AppStateFixture.h"

#include "State/AppWiringAutoComplete.h"
#include "AutoComplete/AutoCompletePanel.h"
#include "AutoComplete/AutoCompleteServices.h"
#include "AutoComplete/KeystrokeMonitor.h"
#include "AutoComplete/ContextCaptureService.h"
#include "AutoComplete/SuggestionGenerator.h"

using namespace std::chrono_literals;

TEST(AutoCompleteWiring, NotDownloadedToastShowsOncePerModel)
{
    AppStateWorld world;
    AppState& state = world.make();
    AutoCompleteServices& services = wireAutoComplete(state, nullptr, &world.workspace);
    const QString message = SuggestionGenerator::modelNotDownloadedMessage(QStringLiteral("Tiny"));
    emit services.generator().errorToastRequested(message, QStringLiteral("llm-not-downloaded-tiny"), 6.0);
    EXPECT_EQ(state.notices().errorToast(), message);
    world.clock.advance(6100ms);
    EXPECT_FALSE(state.notices().errorToast().has_value());
    emit services.generator().errorToastRequested(message, QStringLiteral("llm-not-downloaded-tiny"), 6.0);
    EXPECT_FALSE(state.notices().errorToast().has_value()) << "one toast per model and run";
    EXPECT_TRUE(message.contains(QStringLiteral("can\u2019t suggest yet")));
}

TEST(AutoCompleteWiring, EditorHintOnlyWhileUnseen)
{
    AppStateWorld world;
    AppState& state = world.make();
    AutoCompleteServices& services = wireAutoComplete(state, nullptr, &world.workspace);
    state.notices().setHasSeenVSCodeAxOnboarding(true);
    emit services.capture().vsCodeHintWanted();
    EXPECT_FALSE(state.notices().showVSCodeAxHint());
    state.notices().setHasSeenVSCodeAxOnboarding(false);
    emit services.capture().vsCodeHintWanted();
    EXPECT_TRUE(state.notices().showVSCodeAxHint());
    emit services.capture().googleDocsHintWanted();
    EXPECT_TRUE(state.notices().showGoogleDocsAxHint());
}

TEST(AutoCompleteWiring, EngineReadsTheAppSettings)
{
    AppStateWorld world;
    AppState& state = world.make();
    AutoCompleteServices& services = wireAutoComplete(state, nullptr, &world.workspace);
    EXPECT_TRUE(services.engine().isEnabled()) << "the engine reads a missing switch as on";
    world.store().setBool(QStringLiteral("autoCompleteEnabled"), false);
    EXPECT_FALSE(services.engine().isEnabled());
}

TEST(AutoCompleteWiring, PanelAtLaunchAndTheMonitorFollowsTheSwitch)
{
    AppStateWorld world;
    AppState& state = world.make();
    AutoCompleteServices& services = wireAutoComplete(state, nullptr, &world.workspace);
    EXPECT_FALSE(services.panel().isShown()) << "made hidden, kept for the app's lifetime";
    EXPECT_FALSE(services.monitor().isStarted()) << "a switch never stored reads as off at launch";
    state.autoCompleteState().setAutoCompleteEnabled(true);
    state.autoCompleteState().setAutoCompleteEnabled(false);
    EXPECT_FALSE(services.monitor().isStarted());
}
