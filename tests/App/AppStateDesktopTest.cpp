// AppState on the real desktop: the last external app follows the X11 active window.

#include "AnotherAppProcess.h"

#include "AppStateFixture.h"

using namespace std::chrono_literals;

TEST(AppStateDesktop, LastExternalAppFollowsTheActiveWindowOfAnotherProcess)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Workspace workspace(QStringList{TestSupport::homeFolder() + "/applications"});
    AppStateWorld world;
    AppState::Dependencies d;
    d.settings = world.settings.get();
    d.clock = &world.clock;
    d.debug = &world.debug;
    d.workspace = &workspace;
    d.models = world.models.access();
    d.speech = world.speech.access();
    d.dataFolder = TestSupport::homeFolder() + "/data/Halcyra";
    AppState state(d);

    AnotherAppProcess first;

    ASSERT_TRUE(first.start()) << first.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return state.lastExternalApp() && state.lastExternalApp()->processIdentifier == first.pid();
    }, 10s));
    EXPECT_EQ(state.lastExternalApp()->wmClassName, QString("quorvel-test-another-app"));
    AnotherAppProcess second;
    ASSERT_TRUE(second.start()) << second.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return state.lastExternalApp()->processIdentifier == second.pid();
    }, 10s));
    // A newly built state takes the app in front at once.
    AppState next(d);
    ASSERT_TRUE(next.lastExternalApp().has_value());
    EXPECT_EQ(next.lastExternalApp()->processIdentifier, second.pid());
}
