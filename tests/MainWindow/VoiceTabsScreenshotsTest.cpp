// Screenshots of the voice tabs in the main window on the real X server: Read Aloud while
// reading (with the save notice), its voice menu open with the Qwen3 speakers greyed, the
// designed voices' grid and the edit sheet, and the Extensions tab with expanded rows. Each is
// measured (not blank, dark theme, accent colour present) and kept for review in
// build/screenshots.

#include "Base/FileSaveManager.h"
#include "Base/Theme.h"
#include "Server/ExtensionsManager.h"
#include "State/AppState.h"
#include "UI/MainWindow/DesignedVoiceCard.h"
#include "UI/MainWindow/ExtensionRow.h"
#include "UI/MainWindow/ExtensionsView.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/ReadAloudView.h"
#include "UI/MainWindow/VoiceDesignView.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeClock.h"
#include "Screenshots.h"
#include "VoiceTabsTestSupport.h"

using Screenshots::expectLooksRight;
using Screenshots::shoot;

namespace {
QImage shootScreenArea(QWidget* window, const QString& name)
{
    // The window with what opens over it (a menu's popup), as a person sees it. Its own area: the
    // frame Qt keeps may be the one it read while the window manager was still building it.
    TestSupport::pump(std::chrono::milliseconds(500));
    const QRect frame = window->geometry().adjusted(0, 0, 0, 200);
    const QImage image = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    const QString folder = QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots";
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
    return image;
}
}

TEST(VoiceTabsScreenshots, ReadAloudVoiceDesignAndExtensions)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    AppStateWorld world;
    world.models.downloaded = {"kokoro-mlx"};
    AppState& state = world.make();
    state.voiceLibrary().setSelectedVoice(VoiceOption::kokoro("af_heart", "Heart (US)"));
    const QList<DesignedVoice> designed = {
        {QUuid::createUuid(), "Calm Guide", "A calm, low voice with a slow pace and clear enunciation, for guided reading.", QDateTime::currentDateTimeUtc()},
        {QUuid::createUuid(), "British Narrator", "A 40-year-old British man with a warm baritone, measured pace and a slight smile in the voice.",
         QDateTime::currentDateTimeUtc()},
        {QUuid::createUuid(), "Bright Host", "A bright, energetic young woman who speaks quickly and cheerfully.", QDateTime::currentDateTimeUtc()},
    };
    for (const DesignedVoice& v : designed)
        ASSERT_TRUE(state.voiceLibrary().saveDesignedVoice(v).has_value());
    state.voiceLibrary().setDesignedVoices(designed);

    // A manager in a temporary folder with FFmpeg installed (a tool on its own PATH).
    QTemporaryDir root;
    QDir().mkpath(root.filePath("bin"));
    {
        QFile tool(root.filePath("bin/ffmpeg"));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    FakeClock clock;
    ExtensionsManager::Dependencies d;
    d.folder = root.filePath("Extensions");
    QDir().mkpath(d.folder);
    d.toolFolders = {root.filePath("bin")};
    d.which = root.filePath("no-which");
    d.clock = &clock;
    ExtensionsManager manager(d);
    bool installed = false;
    manager.installExtension("ffmpeg", [&](auto) { installed = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return installed; }));

    DesktopCalls desktop;
    MainViewContent content;
    content.tabs = {
        {AppTab::readAloud, [&](AppState& s, const ScreenServices&) -> QWidget* { return new ReadAloudView(readAloudTab(s), desktop.services()); }},
        {AppTab::voiceDesign, [](AppState& s, const ScreenServices&) -> QWidget* { return new VoiceDesignView(s.voiceLibrary()); }},
        {AppTab::extensions, [&](AppState&, const ScreenServices&) -> QWidget* { return new ExtensionsView(manager, desktop.services().openUrl); }},
    };
    MainView window(state, content, desktop.services());
    window.resize(1100, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    state.windowState().setSelectedTab(AppTab::readAloud);
    auto* read = qobject_cast<ReadAloudView*>(window.currentScreen());
    ASSERT_NE(read, nullptr);
    read->setTextToRead("The museum opens at nine. Tickets are sold at the door, and the guided tour starts every hour from the main hall.");
    state.readAloudStatus().setIsReading(true);
    state.readAloudStatus().setReadingProgress(0.42);
    FileSaveManager::shared().announceSaved(TestSupport::homeFolder() + "/speech_7 Mar 2026 2.05 PM.wav");
    expectLooksRight(shoot(&window, "tab-read-aloud-reading"), accent, "read aloud reading");
    state.readAloudStatus().setIsReading(false);

    read->voicePicker()->showPopup();
    expectLooksRight(shootScreenArea(&window, "tab-read-aloud-voices"), accent, "read aloud voice menu");
    read->voicePicker()->hidePopup();

    state.windowState().setSelectedTab(AppTab::voiceDesign);
    auto* design = qobject_cast<VoiceDesignView*>(window.currentScreen());
    ASSERT_NE(design, nullptr);
    design->useVoice(designed[1]);
    drain();
    expectLooksRight(shoot(&window, "tab-voice-design-grid"), accent, "voice design grid");
    design->cards()[1]->editButton()->click();
    drain();
    ASSERT_NE(design->editSheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(design->editSheet()));
    expectLooksRight(shoot(design->editSheet(), "voice-design-edit-sheet"), accent, "voice edit sheet");
    design->editSheet()->cancelButton()->click();
    drain();

    state.windowState().setSelectedTab(AppTab::extensions);
    auto* extensions = qobject_cast<ExtensionsView*>(window.currentScreen());
    ASSERT_NE(extensions, nullptr);
    drain();
    ASSERT_NE(extensions->installedRow("ffmpeg"), nullptr);
    extensions->installedRow("ffmpeg")->setExpanded(true);
    extensions->catalogueRow("yt-dlp")->setExpanded(true);
    expectLooksRight(shoot(&window, "tab-extensions-expanded"), accent, "extensions expanded");
    // Further down: the document tools' own symbols and an advanced tool's notice.
    extensions->catalogueRow("yt-dlp")->setExpanded(false);
    extensions->installedRow("ffmpeg")->setExpanded(false);
    extensions->catalogueRow("curl")->setExpanded(true);
    drain();
    auto* scroll = extensions->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(extensions->catalogueRow("qpdf"), 0, 0);
    expectLooksRight(shoot(&window, "tab-extensions-catalogue"), accent, "extensions catalogue");
    scroll->ensureWidgetVisible(extensions->catalogueRow("curl"), 0, 0);
    expectLooksRight(shoot(&window, "tab-extensions-advanced"), accent, "extensions advanced notice");
}
