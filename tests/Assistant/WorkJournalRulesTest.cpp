// The journal's settings and the probe's pure rules: exclusions, private windows and the
// excerpt kept near the caret.

#include "Assistant/WorkJournalProbe.h"
#include "Assistant/WorkJournalSettings.h"
#include "Platform/SettingsStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QSignalSpy>

TEST(JournalSettings, FirstLaunchDefaultsAndPersistedChanges)
{
    const QString file = QDir(TestSupport::homeFolder()).filePath("settings.json");
    {
        SettingsStore store(file);
        WorkJournalSettings settings(store);
        EXPECT_FALSE(settings.isEnabled());
        EXPECT_FALSE(settings.isPaused());
        EXPECT_TRUE(settings.userExcludedBundleIDs().isEmpty());
        EXPECT_FALSE(store.contains("workJournalExcludedApps")); // reading writes nothing

        settings.setIsPaused(false); // a set that changes nothing still writes
        EXPECT_TRUE(store.contains("workJournalPaused"));
        QSignalSpy excluded(&settings, &WorkJournalSettings::userExcludedBundleIDsChanged);
        settings.exclude("org.example.chat");
        settings.exclude("org.example.chat");
        settings.exclude("");
        settings.exclude("com.apple.MobileSMS");             // always excluded
        settings.exclude("org.keepassxc.KeePassXC");         // its Linux id is too
        settings.exclude("org.gnome.seahorse.Application");  // and the desktop's keyring manager
        EXPECT_EQ(excluded.count(), 1);
        settings.exclude("org.example.mail");
        EXPECT_EQ(settings.userExcludedBundleIDs(), QStringList({"org.example.chat", "org.example.mail"}));
        EXPECT_TRUE(settings.isExcluded("com.bitwarden.desktop"));
        EXPECT_FALSE(settings.isExcluded("Org.Example.Chat")); // exact match only
        settings.setIsEnabled(true);
    }
    SettingsStore reopened(file);
    WorkJournalSettings settings(reopened);
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_EQ(settings.userExcludedBundleIDs(), QStringList({"org.example.chat", "org.example.mail"}));

    // A list from an earlier run holding an id twice reads unchanged; one removal takes both.
    reopened.setStringList("workJournalExcludedApps", {"a", "b", "a"});
    EXPECT_EQ(settings.userExcludedBundleIDs(), QStringList({"a", "b", "a"}));
    settings.stopExcluding("a");
    EXPECT_EQ(settings.userExcludedBundleIDs(), QStringList({"b"}));
    QSignalSpy changed(&settings, &WorkJournalSettings::userExcludedBundleIDsChanged);
    settings.stopExcluding("com.apple.MobileSMS"); // not in the list: still written, still excluded
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(settings.isExcluded("com.apple.MobileSMS"));
    reopened.setString("workJournalExcludedApps", "not a list");
    EXPECT_TRUE(settings.userExcludedBundleIDs().isEmpty());
}

TEST(JournalRules, SkipReasonsRoundTripTheirRawTexts)
{
    const QStringList raw = {"off", "paused", "idle", "no_front_app", "own_app", "excluded_app", "secure_field", "private_window"};
    for (int i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(WorkJournalRules::rawValue(static_cast<WorkJournalSkipReason>(i)), raw[i]);
        EXPECT_EQ(WorkJournalRules::skipReason(raw[i]), static_cast<WorkJournalSkipReason>(i));
    }
    EXPECT_FALSE(WorkJournalRules::skipReason("asleep").has_value());
}

TEST(JournalRules, PrivateWindowsOfBrowsersOnly)
{
    struct Case { const char* bundle; std::optional<QString> title; bool isPrivate; };
    const Case cases[] = {
        {"com.google.Chrome", "New Tab - Google Chrome (INCOGNITO)", true},
        {"com.apple.Safari", "Private Browsing", true},
        {"com.microsoft.edgemac", "Start - [InPrivate]", true},
        {"org.mozilla.firefox", QString::fromUtf8("Mozilla Firefox \u2014 Private Browsing"), true},
        {"firefox-esr", QString::fromUtf8("Bank \u2014 Mozilla Firefox Private Browsing"), true},
        {"chromium", "Docs - Chromium (Incognito)", true},
        {"org.gnome.TextEditor", "notes about incognito mode", false},
        {"com.brave.Browser.beta", "x - Private Window", true},
        {"org.example.MyBrowser", "Tab (Private)", true},
        {"firefox", std::nullopt, false},
        {"firefox", "", false},
        {"firefox", "Work - Mozilla Firefox", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkJournalRules::isPrivateWindow(c.bundle, c.title), c.isPrivate) << c.bundle << " " << c.title.value_or("<none>").toStdString();
}

TEST(JournalRules, ExcerptKeepsFiveHundredCharactersAroundTheCaret)
{
    QString thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += QChar('a' + i % 26);
    const QString fourHundred = "  " + thousand.left(400) + "\n";
    struct Case { QString text; std::optional<qint64> caret; QString expected; };
    const QString emoji = QString::fromUtf8("\U0001F600");
    const QString withEmoji = thousand.left(300) + emoji + thousand.left(700);
    const Case cases[] = {
        {fourHundred, 10, thousand.left(400)},
        {thousand, 10, thousand.left(500)},
        {thousand, 990, thousand.mid(500)},
        {thousand, 600, thousand.mid(350, 500)},
        {thousand, std::nullopt, thousand.mid(500)},
        {thousand, -1, thousand.mid(500)},
        {thousand, 1001, thousand.mid(500)},
        {withEmoji, 301, withEmoji.right(500)},        // inside the emoji's two code units: the last 500
        {withEmoji, 302, withEmoji.mid(51, 501)},       // after it: 250 characters before, the emoji one character
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkJournalRules::focusExcerpt(c.text, c.caret), c.expected) << "caret " << c.caret.value_or(-99);
}
