// Screenshots of every Settings tab and of its sheets on the real X server: each is measured
// (not blank, dark theme, the accent colour of the selected row present) and kept for review.

#include "Base/Theme.h"
#include "UI/Settings/CategoryItems.h"
#include "UI/Settings/ContextSuggestionSheet.h"
#include "UI/Settings/IntegrationsSettingsTab.h"
#include "UI/Settings/PermissionsSettingsTab.h"
#include "UI/Settings/PersonalizationSettingsTab.h"
#include "UI/Settings/PromptEditorView.h"
#include "UI/Settings/CategorySettingsView.h"

#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>

#include "Screenshots.h"
#include "SettingsWorld.h"

using Screenshots::expectLooksRight;
using Screenshots::shoot;

namespace {
QString fileName(SettingsTab tab)
{
    QString name = SettingsTabs::title(tab).toLower();
    name.replace(QRegularExpression("[^a-z]+"), "-");
    return "settings-" + name;
}

/// Not blank and dark (a view without a selected sidebar row shows no accent).
void expectShown(const QImage& image, const QString& name, const QColor& accent)
{
    ASSERT_FALSE(image.isNull());
    const Screenshots::Measure m(image, accent);
    EXPECT_GT(m.distinctColours, 20) << name.toStdString() << ": blank";
    EXPECT_LT(m.meanLuma, 90) << name.toStdString() << ": not dark";
}

void shootSheet(QDialog* sheet, const QString& name, const QColor& accent)
{
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    expectShown(shoot(sheet, name), name, accent);
    sheet->close();
}

bool hasSidebarRow(SettingsTab tab)
{
    for (const SettingsTabs::Group& g : SettingsTabs::sidebarGroups())
        if (g.tabs.contains(tab))
            return true;
    return false;
}
}

TEST(SettingsScreenshots, EveryTabAndSheet)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    SettingsWorld w;
    w.text.setRecentDictationSamples({"First sample that is long enough", "Second sample that is long enough"});
    w.text.urlPatterns.append(*CategoryItems::makePattern("mail.example.com", "Mail", AppCategory::communication));
    w.text.save();
    w.world.store().setBool("webhookEnabled", true);
    w.world.store().setString("webhookURL", "https://hooks.example.com/quorvel");
    SettingsView& view = w.open();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (SettingsTab tab : SettingsTabs::all()) {
        view.setSelectedTab(tab);
        SettingsWorld::settleEvents();
        if (hasSidebarRow(tab))
            expectLooksRight(shoot(&view, fileName(tab)), accent, SettingsTabs::title(tab).toUtf8().constData());
        else
            expectShown(shoot(&view, fileName(tab)), SettingsTabs::title(tab), accent);
    }

    // The sheets.
    auto* permissions = w.show<PermissionsSettingsTab>(SettingsTab::permissions);
    permissions->setSelectedPermissionForHelp(PermissionType::microphone);
    shootSheet(permissions->helpSheet(), "settings-sheet-permission-help", accent);

    auto* personalization = w.show<PersonalizationSettingsTab>(SettingsTab::personalization);
    ContextSuggestionSheet suggestion("I build desktop apps.", "A C++ developer who writes short, technical notes about builds.", {}, {},
                                      personalization);
    shootSheet(&suggestion, "settings-sheet-context-suggestion", accent);
    PromptEditorView prompt("Communication Prompt", AppPersonalization::defaultPrompt(AppCategory::communication),
                            AppPersonalization::defaultPrompt(AppCategory::communication), {}, personalization);
    shootSheet(&prompt, "settings-sheet-prompt-editor", accent);
    URLPatternEditorSheet pattern(AppCategory::communication, w.text, personalization);
    shootSheet(&pattern, "settings-sheet-url-pattern", accent);
    AppPickerSheet picker(AppCategory::developer, w.text, personalization);
    shootSheet(&picker, "settings-sheet-app-picker", accent);
    const AppInfo app = w.text.appsInCategory(AppCategory::communication).first();
    AppMoveSheet move(app, AppCategory::communication, w.text, personalization);
    shootSheet(&move, "settings-sheet-app-move", accent);
}
