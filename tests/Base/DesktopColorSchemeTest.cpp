// The desktop's light/dark preference through the settings portal, against a portal of our own
// on the private session bus.

#include "Base/Theme.h"
#include "Platform/DesktopColorScheme.h"

#include <QElapsedTimer>
#include "TestSupport.h"
#include "FakeSettingsPortal.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>

TEST(DesktopColorScheme, PortalValuesAndTheSystemAppearance)
{
    EXPECT_EQ(DesktopColorScheme::fromPortalValue(1), DesktopColorScheme::Preference::dark);
    EXPECT_EQ(DesktopColorScheme::fromPortalValue(2), DesktopColorScheme::Preference::light);
    EXPECT_EQ(DesktopColorScheme::fromPortalValue(0), DesktopColorScheme::Preference::none);
    EXPECT_EQ(DesktopColorScheme::fromPortalValue(7), DesktopColorScheme::Preference::none);
    // (mode, the desktop asks for dark, light palette): "system" is light unless the desktop
    // asks for dark, so a desktop without a portal is light.
    const std::tuple<const char*, bool, bool> cases[] = {
        {"light", true, true},  {"dark", false, false},    {"system", true, false},
        {"system", false, true}, {"anything", true, false}, {"anything", false, true},
    };
    for (const auto& [mode, desktopDark, light] : cases)
        EXPECT_EQ(Theme::usesLightPalette(mode, desktopDark), light) << mode << desktopDark;
}

TEST(DesktopColorScheme, ReadsThePortalAndFollowsItsChanges)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    // The portal is another peer: its own connection, answering from its own thread.
    RunningSettingsPortal portal("fake-portal");
    ASSERT_TRUE(portal.isRegistered());
    {
        DesktopColorScheme scheme;
        EXPECT_TRUE(TestSupport::waitFor([&] { return scheme.preference() == DesktopColorScheme::Preference::dark; }));
        portal.change(2);
        EXPECT_TRUE(TestSupport::waitFor([&] { return scheme.preference() == DesktopColorScheme::Preference::light; }));
    }
    portal.stop();
    // Without a portal there is no preference.
    DesktopColorScheme none;
    TestSupport::pump(std::chrono::milliseconds(200));
    EXPECT_EQ(none.preference(), DesktopColorScheme::Preference::none);
}

// A portal that takes the call and does not answer (still starting, or stuck) holds nothing up:
// the scheme is made at once, with no preference, and takes the portal's answer when it comes.
TEST(DesktopColorScheme, APortalThatDoesNotAnswerHoldsNothingUp)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    RunningSettingsPortal portal("slow-portal");
    ASSERT_TRUE(portal.isRegistered());
    portal.holdAnswers(std::chrono::milliseconds(1500));
    QElapsedTimer made;
    made.start();
    DesktopColorScheme scheme;
    EXPECT_LT(made.elapsed(), 300) << "the scheme waited for the portal";
    EXPECT_EQ(scheme.preference(), DesktopColorScheme::Preference::none);
    EXPECT_TRUE(TestSupport::waitFor([&] { return scheme.preference() == DesktopColorScheme::Preference::dark; }, std::chrono::seconds(5)));
}

