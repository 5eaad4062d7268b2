// Screenshots of the main window's tabs, a tab that is not built, the Dictation tab listening
// and in file mode, every page of the first-run setup and the Agent Mode sheet, on the real X
// server: each is measured (not blank, dark theme, accent colour present) and kept for review.

#include "Base/Theme.h"
#include "Platform/DesktopSession.h"
#include "Meetings/DiarizedTranscript.h"
#include "UI/MainWindow/DictationView.h"
#include "UI/MainWindow/TranscriptBox.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/Onboarding/AgentModeOnboardingView.h"
#include "UI/Onboarding/OnboardingView.h"

#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "Screenshots.h"
#include "App/MainWindowContent.h"
#include "System/HotkeyTestSupport.h"
#include "UITestSupport.h"

using Screenshots::expectLooksRight;
using Screenshots::shoot;

TEST(UIScreenshots, MainWindowTabs)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    AppStateWorld world;
    AppState& state = world.make();
    state.permissionStatus().setHasMicrophonePermission(true);
    state.permissionStatus().setHasAccessibilityPermission(false);
    state.permissionStatus().setHasInputMonitoringPermission(true);
    ServiceCalls fakes;
    MainWindow window(state, mainWindowContent(), fakes.services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    expectLooksRight(shoot(&window, "tab-dictation"), accent, "dictation tab");

    state.dictationStatus().setIsListening(true);
    state.dictationStatus().setCurrentTranscript("Meet me at the station at nine, and bring the tickets.");
    expectLooksRight(shoot(&window, "tab-dictation-listening"), accent, "dictation listening");
    state.dictationStatus().setIsListening(false);

    auto* dictation = qobject_cast<DictationView*>(window.mainView()->currentScreen());
    ASSERT_NE(dictation, nullptr);
    // The same transcript per speaker, as the app's diarized transcript.
    auto diarized = std::make_shared<DiarizedTranscript>();
    diarized->speakers = {Speaker("speaker_0", QStringLiteral("Ana"), 0), Speaker("speaker_1", QStringLiteral("Ben"), 1)};
    DiarizedSegment first, second;
    first.speaker = diarized->speakers[0];
    first.text = "Meet me at the station at nine,";
    second.speaker = diarized->speakers[1];
    second.text = "and bring the tickets.";
    second.startTime = 3.52;
    diarized->segments = {first, second};
    state.meetingState().setDiarizedTranscript(diarized);
    expectLooksRight(shoot(&window, "tab-dictation-diarized"), accent, "dictation diarized");
    state.meetingState().setDiarizedTranscript(nullptr);

    // A real video: the file mode extracts its audio through FFmpeg.
    const QString video = QDir(TestSupport::homeFolder()).filePath("Interview.mov");
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-f", "lavfi",
                                           "-i", "color=c=black:s=32x32:d=2", "-shortest", "-c:v", "mpeg4", "-c:a", "aac", video}),
              0);
    dictation->handleFileDrop({video});
    expectLooksRight(shoot(&window, "tab-dictation-file"), accent, "dictation file mode");
    dictation->transcribeFile();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !dictation->fileTranscript().isEmpty(); }));
    expectLooksRight(shoot(&window, "tab-dictation-file-result"), accent, "dictation file result");

    state.windowState().setSelectedTab(AppTab::autoComplete);
    expectLooksRight(shoot(&window, "tab-autocomplete"), accent, "autocomplete tab");
    state.autoCompleteState().setUnavailableReason(AutoCompleteState::unavailableReasonFor(true));
    expectLooksRight(shoot(&window, "tab-autocomplete-wayland"), accent, "autocomplete tab on Wayland");
    state.autoCompleteState().setUnavailableReason({});

    state.windowState().setSelectedTab(AppTab::meetings);
    expectLooksRight(shoot(&window, "tab-not-built"), accent, "placeholder");
}

TEST(UIScreenshots, SetupPagesAndAgentSheet)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    AppStateWorld world;
    AppState& state = world.make();
    state.windowState().setShowOnboarding(true);
    ServiceCalls fakes;
    fakes.flags = {true, false, false};
    MainWindow window(state, mainWindowContent(), fakes.services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* setup = qobject_cast<OnboardingView*>(window.mainView()->onboarding());
    ASSERT_NE(setup, nullptr);
    const std::pair<Onboarding::Step, const char*> pages[] = {
        {Onboarding::Step::welcome, "setup-1-welcome"}, {Onboarding::Step::pickKit, "setup-2-starter-kit"},
        {Onboarding::Step::demo, "setup-3-demo"},        {Onboarding::Step::permissions, "setup-4-permissions"},
        {Onboarding::Step::hotkey, "setup-5-shortcut"},  {Onboarding::Step::complete, "setup-6-complete"},
    };
    for (const auto& [step, name] : pages) {
        setup->advance(step);
        settle();
        expectLooksRight(shoot(&window, name), accent, name);
    }
    // The shortcut page on a desktop that holds the keys itself (sway): the lines for its
    // configuration with the default keys, at the window's default size and on a 1280x800 screen.
    QProcessEnvironment sway;
    sway.insert("WAYLAND_DISPLAY", "wayland-1");
    sway.insert("XDG_CURRENT_DESKTOP", "sway");
    HotkeyManager hotkeys{world.store(), world.clock, std::make_unique<RecordingKeySource>()};
    hotkeys.loadHotkeys();
    fakes.desktopHotkeySteps = hotkeys.desktopBindingSteps(DesktopSession::fromEnvironment(sway));
    setup->advance(Onboarding::Step::permissions);
    setup->advance(Onboarding::Step::hotkey);
    settle();
    expectLooksRight(shoot(&window, "setup-5-shortcut-wayland"), accent, "shortcut page on Wayland");
    const QSize defaultSize = window.size();
    // Filling the 1280x800 screen as a maximised window does, its title bar included: a window
    // made 1280x800 inside its frame reached below the screen's edge, and the screenshot showed
    // a black strip there that no user meets.
    ASSERT_EQ(window.screen()->geometry().size(), QSize(1280, 800));
    window.setWindowState(Qt::WindowMaximized);
    // The window itself is measured, not its frame: Qt learns the frame's new margins from the
    // window manager later than the window's own size, and on a busy machine the frame's
    // geometry still held the unmaximised margins (1282x806) when the wait ended.
    const auto fillsTheScreen = [&] {
        const QRect screen = window.screen()->availableGeometry();
        return window.windowState().testFlag(Qt::WindowMaximized) && window.size() != defaultSize && screen.contains(window.geometry());
    };
    ASSERT_TRUE(TestSupport::waitFor(fillsTheScreen)) << window.geometry().width() << "x" << window.geometry().height();
    settle();
    const QImage filled = shoot(&window, "setup-5-shortcut-wayland-1280x800");
    expectLooksRight(filled, accent, "shortcut page on Wayland, 1280x800");
    // Its last row is the page's own background, not the black of nothing painted.
    EXPECT_EQ(filled.pixelColor(10, filled.height() - 1), filled.pixelColor(10, filled.height() - 40));
    window.setWindowState(Qt::WindowNoState);
    window.resize(defaultSize);
    ASSERT_TRUE(TestSupport::waitFor([&] { return window.size() == defaultSize; })) << window.width() << "x" << window.height();
    // On GNOME: the offer to add the shortcut, and the keys GNOME holds once added.
    QProcessEnvironment gnome;
    gnome.insert("WAYLAND_DISPLAY", "wayland-0");
    gnome.insert("XDG_CURRENT_DESKTOP", "GNOME");
    fakes.desktopHotkeySteps = DesktopSession::fromEnvironment(gnome).hotkeyBindingSteps();
    fakes.desktopShortcutFound = std::optional<DesktopShortcutCalls::Held>();
    setup->advance(Onboarding::Step::hotkey);
    settle();
    expectLooksRight(shoot(&window, "setup-5-shortcut-gnome"), accent, "shortcut page on GNOME");
    fakes.desktopShortcutFound = std::optional(DesktopShortcutCalls::Held{QStringLiteral("Ctrl+Alt+D"), QStringLiteral("quorvel --toggle-dictation")});
    setup->advance(Onboarding::Step::permissions);
    setup->advance(Onboarding::Step::hotkey);
    settle();
    expectLooksRight(shoot(&window, "setup-5-shortcut-gnome-added"), accent, "shortcut page on GNOME, shortcut added");
    fakes.desktopShortcutFound.reset();
    fakes.desktopHotkeySteps.clear();

    state.windowState().setShowOnboarding(false);
    state.startDictation(TranscriptionMode::agent);
    settle();
    QDialog* sheet = window.mainView()->presentedSheet(3);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    expectLooksRight(shoot(sheet, "agent-sheet"), accent, "agent sheet");
    sheet->reject();
}
