// Pictures of the help screens on the X server: each is drawn in the theme's colours and is
// not blank. The pictures land in build/screenshots.

#include "HelpTestSupport.h"
#include "TestSupport.h"

#include "Base/Theme.h"
#include "HotkeyTestSupport.h"
#include "UI/Help/AboutView.h"
#include "UI/Help/DocumentationView.h"
#include "UI/Help/IPhoneAppView.h"
#include "UI/Help/KeyboardShortcutsView.h"
#include "UI/Help/WhatsNewView.h"
#include "UI/Help/OpenSourceCredits.h"
#include "UI/Help/ReportIssueView.h"

#include <QScrollArea>
#include <QScrollBar>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "UI/Help/HelpWidgets.h"

namespace {
SettingsStore& settings()
{
    static SettingsStore store;
    return store;
}

void expectThemed(const QImage& image, const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(HelpShots::share(image, Theme::themeBackground()), 0.3);
    EXPECT_GT(HelpShots::distinctColours(image), 20); // text and controls, not a flat fill
}
}

TEST(HelpScreens, PicturesOfTheSheetsAndWindows)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Theme::applyAppearance(*qApp, "dark");
    ReportService reports;
    {
        ReportIssueView view(reports.service);
        view.titleField()->setText("Crash when the model loads");
        view.descriptionField()->setPlainText("The window closes right after choosing the model.");
        expectThemed(HelpShots::take(view, "help-report-issue"), "report");
    }
    {
        BuildInfo info{"0.1.0", "1", "https://maker.example", "help@maker.example", {}, "© 2026 Quorvel developers"};
        AboutView view(reports.service, info, AppEdition::test, {});
        const QImage image = HelpShots::take(view, "help-about");
        expectThemed(image, "about");
        EXPECT_GT(HelpShots::share(image, QColor(0xFF, 0x9F, 0x0A)), 0.0005); // the TEST badge
        // Scrolled down: the update row (no updater here) and the credits under licence headings.
        QScrollArea* content = view.findChild<QScrollArea*>();
        ASSERT_NE(content, nullptr);
        content->verticalScrollBar()->setValue(content->verticalScrollBar()->maximum());
        expectThemed(HelpShots::take(view, "help-about-credits"), "about credits");
    }
    {
        SettingsStore settings;
        HotkeyManager hotkeys(settings, Clock::shared(), std::make_unique<RecordingKeySource>());
        KeyboardShortcutsView view(hotkeys);
        expectThemed(HelpShots::take(view, "help-keyboard-shortcuts"), "shortcuts");
    }
    {
        WhatsNewView view(BuildInfo{"0.1.0", "1", "https://maker.example", {}, {}, {}});
        expectThemed(HelpShots::take(view, "help-whats-new"), "whats new");
    }
    {
        IPhoneAppView page("https://go.maker.example/quorvel-phone");
        page.resize(900, 640);
        const QImage image = HelpShots::take(page, "help-phone-app");
        expectThemed(image, "phone page");
        EXPECT_GT(HelpShots::share(image, Qt::white), 0.02); // the QR code's white card
    }
    {
        QWidget host;
        HelpWidgets::useThemeBackground(&host);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(new IPhoneAppSidebarCard(settings(), [] {}));
        layout->addWidget(new IPhoneAppStorageSection("https://go.maker.example/quorvel-phone"));
        layout->addStretch(1);
        host.resize(420, 420);
        expectThemed(HelpShots::take(host, "help-phone-card-and-storage"), "phone card");
    }
    {
        SettingsStore store;
        HotkeyManager hotkeys(store, Clock::shared(), std::make_unique<RecordingKeySource>());
        DocumentationView page(hotkeys, BuildInfo{"0.1.0", "1", "https://maker.example", "help@maker.example", {}, {}});
        page.resize(960, 680);
        const QList<std::pair<DocSection, const char*>> shots = {
            {DocSection::gettingStarted, "help-docs-getting-started"}, {DocSection::features, "help-docs-features"}, {DocSection::voiceCommands, "help-docs-voice-commands"},
            {DocSection::settings, "help-docs-settings"}, {DocSection::memoryManagement, "help-docs-memory"},
            {DocSection::licenses, "help-docs-licenses"}, {DocSection::models, "help-docs-models"}};
        for (const auto& [section, name] : shots) {
            page.selectSection(section);
            expectThemed(HelpShots::take(page, name), name);
        }
        page.selectSection(DocSection::voiceCommands);
        page.searchField()->setText("volume_up"); // scrolls to the system commands and their example chips
        expectThemed(HelpShots::take(page, "help-docs-voice-commands-search"), "voice commands search");
        EXPECT_EQ(page.searchMatch(), "volume_up/down/set, mute/unmute");
    }
    {
        LicensesWindow window;
        expectThemed(HelpShots::take(window, "help-licenses"), "licenses");
    }
}
