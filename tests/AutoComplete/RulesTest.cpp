// The engine's pure decisions (debounce, gate, echo, continuation cache), the stable prompt
// window, app identities and profiles, and the screen-context rules, as tables.

#include <gtest/gtest.h>

#include "AutoComplete/AppIdentity.h"
#include "AutoComplete/AutoCompleteAppProfile.h"
#include "AutoComplete/AutoCompleteRules.h"
#include "AutoComplete/ScreenContextRules.h"
#include "AutoComplete/StablePromptWindow.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "FakeClock.h"

using namespace AutoCompleteRules;

TEST(AutoCompleteRules, AdaptiveDebounce)
{
    const struct {
        double base;
        std::optional<double> latency;
        double expected;
    } cases[] = {{0.1, 0.2, 0.05},  {0.1, 0.25, 0.075}, {0.1, 0.59, 0.075}, {0.1, 0.6, 0.1},
                 {0.1, {}, 0.1},     {0.03, 0.1, 0.03},  {0.03, 0.3, 0.03},  {0.03, 1.0, 0.03}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(debounceDelay(c.base, c.latency), c.expected) << c.base << " " << c.latency.value_or(-1);
}

TEST(AutoCompleteRules, Gate)
{
    using Stop = GateResult::Stop;
    const struct {
        std::optional<QString> text;
        bool fromAccessibility;
        Stop stop;
    } cases[] = {
        {std::nullopt, false, Stop::noContext},
        {QString(), true, Stop::noContext},
        {QStringLiteral("hello"), false, Stop::tooShort},
        {QStringLiteral("hello wor"), false, Stop::none},
        {QStringLiteral("hello"), true, Stop::none},
        {QStringLiteral("a b c d"), true, Stop::fragmented},
        // density exactly 0.2: 2 alphanumerics in 10 characters
        {QStringLiteral("ab ----- -"), true, Stop::none},
        {QStringLiteral("ab ------ -"), true, Stop::fragmented},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gate(c.text, c.fromAccessibility).stop, c.stop) << c.text.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(gate(QStringLiteral("hello"), false).logLine(),
              QStringLiteral("Auto-complete: context too short (1 words, source=buffer), need 2+"));
    EXPECT_EQ(gate(QStringLiteral("a b c d"), true).logLine(),
              QStringLiteral("Auto-complete: context too fragmented (density=0.57, multi-char words=0), skipping"));
}

TEST(AutoCompleteRules, AcceptanceEcho)
{
    const QString accepted = QStringLiteral("see you soon");
    EXPECT_TRUE(isAcceptanceEcho(QStringLiteral(" see you soon tomorrow"), accepted, 1.1));
    EXPECT_FALSE(isAcceptanceEcho(QStringLiteral(" see you soon tomorrow"), accepted, 1.3));
    EXPECT_FALSE(isAcceptanceEcho(QStringLiteral("something else"), accepted, 0.1));
    EXPECT_FALSE(isAcceptanceEcho(QStringLiteral("see you soon"), accepted, std::nullopt));
    EXPECT_FALSE(isAcceptanceEcho(QStringLiteral("see"), QString(), 0.1));
}

TEST(ContinuationCache, ServesTheRestOfAnEarlierAnswer)
{
    FakeClock clock;
    ContinuationCache cache(clock);
    cache.store(QStringLiteral("I went to the"), QStringLiteral("store to buy milk"), 0);
    EXPECT_EQ(cache.continuation(QStringLiteral("I went to the st"), 0), QStringLiteral("ore to buy milk"));
    EXPECT_EQ(cache.continuation(QStringLiteral("I went to the store to buy mil"), 0), std::nullopt);
    EXPECT_EQ(cache.continuation(QStringLiteral("I went to the st"), 1), std::nullopt) << "another epoch";
    EXPECT_EQ(cache.continuation(QStringLiteral("I went to the"), 0), std::nullopt) << "context must be shorter";

    cache.store(QStringLiteral("I said hello"), QStringLiteral("world"), 0);
    EXPECT_EQ(cache.continuation(QStringLiteral("I said hello "), 0), QStringLiteral("world"));

    clock.advanceSeconds(90);
    EXPECT_TRUE(cache.continuation(QStringLiteral("I went to the st"), 0).has_value());
    clock.advanceSeconds(1);
    EXPECT_EQ(cache.continuation(QStringLiteral("I went to the st"), 0), std::nullopt);
    EXPECT_EQ(cache.size(), 0);
}

TEST(ContinuationCache, KeepsTheNewestEight)
{
    FakeClock clock;
    ContinuationCache cache(clock);
    for (int i = 0; i < 8; ++i)
        cache.store(QStringLiteral("context %1").arg(i), QStringLiteral("s"), 0);
    cache.store(QStringLiteral("context 3"), QStringLiteral("again"), 0);
    EXPECT_EQ(cache.size(), 8);
    EXPECT_EQ(cache.contexts().last(), QStringLiteral("context 3"));
    cache.store(QStringLiteral("context 8"), QStringLiteral("s"), 0);
    EXPECT_EQ(cache.size(), 8);
    EXPECT_EQ(cache.contexts().first(), QStringLiteral("context 1"));
}

TEST(StablePromptWindow, Windowing)
{
    StablePromptWindow w;
    const QString exact(1500, QLatin1Char('a'));
    EXPECT_EQ(w.window(exact), exact);
    EXPECT_EQ(w.windowCutOffset(), 0);
    EXPECT_TRUE(w.windowHead().isEmpty());

    QString withLineFeed(1501, QLatin1Char('a'));
    withLineFeed[1] = QLatin1Char('\n');
    EXPECT_EQ(w.window(withLineFeed), withLineFeed.mid(2));
    EXPECT_EQ(w.windowCutOffset(), 2);

    const QString plain(2000, QLatin1Char('b'));
    StablePromptWindow p;
    EXPECT_EQ(p.window(plain).size(), 1500);
    EXPECT_EQ(p.windowCutOffset(), 500);

    // a period on the band's last position, followed by a space
    QString sentence(2000, QLatin1Char('c'));
    sentence[799] = QLatin1Char('.');
    sentence[800] = QLatin1Char(' ');
    StablePromptWindow s;
    s.window(sentence);
    EXPECT_EQ(s.windowCutOffset(), 801);
}

TEST(StablePromptWindow, StartStaysWhileTyping)
{
    StablePromptWindow w;
    QString text;
    for (int i = 0; text.size() < 1800; ++i)
        text += QStringLiteral("Sentence number %1 goes here. ").arg(i);
    w.window(text);
    const int start = w.windowCutOffset();
    ASSERT_GT(start, 0);
    QString typed = text;
    while (typed.size() < start + 1800) {
        typed += QLatin1Char('x');
        w.window(typed);
        ASSERT_EQ(w.windowCutOffset(), start) << typed.size();
    }
    typed += QLatin1Char('x');
    w.window(typed);
    EXPECT_NE(w.windowCutOffset(), start);

    // deleting a character before the window start chooses a new start
    StablePromptWindow e;
    e.window(text);
    e.window(text.mid(1));
    EXPECT_EQ(e.windowCutOffset(), start - 1);
}

TEST(AppIdentity, ElectronAndAnchor)
{
    const struct {
        const char* id;
        bool electron;
    } cases[] = {{"com.linear.app", true},       {"io.cursor.Cursor", true}, {"org.example.MyElectronThing", true},
                 {"com.apple.Safari", false},    {"code", true},             {"com.slack.Slack", true},
                 {"org.gnome.TextEditor", false}};
    for (const auto& c : cases)
        EXPECT_EQ(AppIdentity::isElectronApp(QString::fromUtf8(c.id)), c.electron) << c.id;

    using AppIdentity::typedTextAnchorOffset;
    const QString value = QStringLiteral("$ make test\nok\n$ make test\nout");
    EXPECT_EQ(typedTextAnchorOffset(value, QStringLiteral("make test")), 26);
    EXPECT_EQ(typedTextAnchorOffset(value, QStringLiteral(" ok ")), std::nullopt);
    EXPECT_EQ(typedTextAnchorOffset(value, QStringLiteral("make test\n")), std::nullopt);
    EXPECT_EQ(typedTextAnchorOffset(QStringLiteral("\U0001F600 make test"), QStringLiteral("make test")), 12);
    EXPECT_TRUE(AppIdentity::terminalBundleIds().contains(QStringLiteral("org.alacritty")));
    EXPECT_TRUE(AppIdentity::terminalBundleIds().contains(QStringLiteral("Alacritty")));
    EXPECT_TRUE(AppIdentity::isMultiPanelIDE(QStringLiteral("com.zed.dev")));
    EXPECT_TRUE(AppIdentity::isMultiPanelIDE(QStringLiteral("io.cursor.anything")));
    EXPECT_TRUE(AppIdentity::isVSCodeLikeEditor(QStringLiteral("com.microsoft.VSCodeInsiders")));
    EXPECT_TRUE(AppIdentity::isVSCodeLikeEditor(QStringLiteral("code")));
}

TEST(AutoCompleteAppProfile, EffectiveMode)
{
    SettingsStore settings;
    using M = AutoCompleteDisplayMode;
    const auto mode = [&](const char* id) { return AutoCompleteAppProfile::effectiveMode(QString::fromUtf8(id), &settings); };
    EXPECT_EQ(mode("com.tinyspeck.slackmacgap"), M::mirrorWindow);
    settings.setString(QStringLiteral("autoCompleteAppMode.com.tinyspeck.slackmacgap"), QStringLiteral("disabled"));
    EXPECT_EQ(mode("com.tinyspeck.slackmacgap"), M::disabled);
    settings.setString(QStringLiteral("autoCompleteAppMode.com.tinyspeck.slackmacgap"), QStringLiteral("Disabled"));
    EXPECT_EQ(mode("com.tinyspeck.slackmacgap"), M::mirrorWindow);
    EXPECT_EQ(mode("com.apple.systempreferences"), M::disabled);
    EXPECT_EQ(mode("com.apple.SystemPreferences"), M::disabled);
    EXPECT_EQ(mode("COM.APPLE.TEXTEDIT"), M::inline_);
    // Linux password managers, keyrings, settings and prompts are off.
    for (const char* id : {"org.keepassxc.KeePassXC", "org.gnome.seahorse.Application", "gnome-control-center",
                           "org.kde.systemsettings", "pinentry-gnome3", "gcr-prompter", "1password"})
        EXPECT_EQ(mode(id), M::disabled) << id;
    EXPECT_EQ(mode("org.gnome.TextEditor"), M::inline_);
    EXPECT_EQ(mode("code"), M::mirrorWindow);

    // no row, Electron: mirror until an accessibility strategy was learned
    EXPECT_EQ(mode("org.example.electron-notes"), M::mirrorWindow);
    AutoCompleteAppProfile::recordLearnedStrategy(CursorPositionSource::screenshot, QStringLiteral("org.example.electron-notes"), &settings);
    EXPECT_EQ(mode("org.example.electron-notes"), M::mirrorWindow);
    AutoCompleteAppProfile::recordLearnedStrategy(CursorPositionSource::axCaret, QStringLiteral("org.example.electron-notes"), &settings);
    EXPECT_EQ(mode("org.example.electron-notes"), M::inline_);
    settings.setString(QStringLiteral("autoCompleteLearnedStrategy.org.example.other"), QStringLiteral("axCaret"));
    EXPECT_EQ(mode("org.example.other"), M::inline_);
    AutoCompleteAppProfile::recordLearnedStrategy(CursorPositionSource::screenshot, QStringLiteral("org.example.plain"), &settings);
    EXPECT_EQ(mode("org.example.plain"), M::inline_);
}

TEST(AutoCompleteAppProfile, LearnedStrategyIsNeverDowngraded)
{
    SettingsStore settings;
    const QString app = QStringLiteral("org.example.App");
    const auto record = [&](CursorPositionSource s) { AutoCompleteAppProfile::recordLearnedStrategy(s, app, &settings); };
    const auto learned = [&] { return AutoCompleteAppProfile::learnedStrategy(app, &settings); };
    record(CursorPositionSource::axTextMarker);
    record(CursorPositionSource::screenshot);
    EXPECT_EQ(learned(), CursorPositionSource::axTextMarker);
    record(CursorPositionSource::axCaret);
    EXPECT_EQ(learned(), CursorPositionSource::axCaret);
    record(CursorPositionSource::axTextMarker);
    EXPECT_EQ(learned(), CursorPositionSource::axTextMarker);

    const QString other = QStringLiteral("org.example.Other");
    AutoCompleteAppProfile::recordLearnedStrategy(CursorPositionSource::screenshot, other, &settings);
    AutoCompleteAppProfile::recordLearnedStrategy(CursorPositionSource::axEstimatedX, other, &settings);
    EXPECT_EQ(AutoCompleteAppProfile::learnedStrategy(other, &settings), CursorPositionSource::axEstimatedX);
    settings.setString(QStringLiteral("autoCompleteLearnedStrategy.") + other, QStringLiteral("bogus"));
    EXPECT_EQ(AutoCompleteAppProfile::learnedStrategy(other, &settings), std::nullopt);
}

TEST(AutoCompleteAppProfile, Instructions)
{
    SettingsStore settings;
    EXPECT_EQ(AutoCompleteAppProfile::bundleIDsWithInstructions(&settings),
              (QStringList{"code", "org.gnome.builder", "org.gnome.geary", "org.mozilla.thunderbird", "slack"}))
        << "the curated apps are named by their Linux desktop ids";
    for (const QString& id : AutoCompleteAppProfile::bundleIDsWithInstructions(&settings))
        EXPECT_EQ(AutoCompleteAppProfile::defaultInstructions(id), std::nullopt);

    AutoCompleteAppProfile::setCustomInstructions(QStringLiteral("Be brief."), QStringLiteral("com.microsoft.VSCode"), &settings);
    EXPECT_TRUE(settings.contains(QStringLiteral("autoCompleteAppInstructions.com.microsoft.vscode")));
    EXPECT_EQ(AutoCompleteAppProfile::customInstructions(QStringLiteral("COM.Microsoft.vscode"), &settings),
              QStringLiteral("Be brief."));
    AutoCompleteAppProfile::setCustomInstructions(QStringLiteral("Formal."), QStringLiteral("org.gnome.Evolution"), &settings);
    EXPECT_TRUE(AutoCompleteAppProfile::bundleIDsWithInstructions(&settings).contains(QStringLiteral("org.gnome.evolution")));
    AutoCompleteAppProfile::setCustomInstructions(QString(), QStringLiteral("com.microsoft.VSCode"), &settings);
    EXPECT_FALSE(settings.contains(QStringLiteral("autoCompleteAppInstructions.com.microsoft.vscode")));
    settings.setString(QStringLiteral("autoCompleteAppInstructions.x"), QString());
    EXPECT_EQ(AutoCompleteAppProfile::customInstructions(QStringLiteral("x"), &settings), std::nullopt);
}

TEST(AutoCompleteAppProfile, BuiltInRowsAreUnique)
{
    QSet<QString> ids;
    for (const AutoCompleteAppProfile& row : AutoCompleteAppProfile::builtInProfiles()) {
        EXPECT_FALSE(ids.contains(row.bundleID)) << row.bundleID.toStdString();
        ids.insert(row.bundleID);
    }
    EXPECT_EQ(AutoCompleteAppProfile::builtInProfiles().at(21).bundleID, QStringLiteral("com.1password.1password8"));
}

TEST(ScreenContextRules, LooksLikeProse)
{
    const struct {
        const char* text;
        bool prose;
    } cases[] = {
        {"we went down to the river. It was cold there", true},
        {"we went down to. the river it was cold there", false},
        {"we went down to the river", false},
        {"we went d0wn to the river. It was cold there", false},
        {"we went downTo the river. It was cold there", false},
        {"we went a to the river. It was cold there", false},
        {"Then we all went down to the river. Done", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenContextRules::looksLikeProse(QString::fromUtf8(c.text)), c.prose) << c.text;
}

TEST(ScreenContextRules, Clipboard)
{
    using ScreenContextRules::acceptedClipboardText;
    EXPECT_EQ(acceptedClipboardText(QStringLiteral("123456789")), std::nullopt);
    const QString five(500, QLatin1Char('k'));
    EXPECT_EQ(acceptedClipboardText(five), QString(300, QLatin1Char('k')));
    EXPECT_EQ(acceptedClipboardText(five + QLatin1Char('k')), std::nullopt);
    EXPECT_EQ(acceptedClipboardText(QStringLiteral("https://example.org/page")), std::nullopt);
    EXPECT_EQ(acceptedClipboardText(QStringLiteral("/home/user/notes.txt")), std::nullopt);
    EXPECT_EQ(acceptedClipboardText(QStringLiteral("def total(items): pass")), std::nullopt);
    EXPECT_EQ(acceptedClipboardText(QStringLiteral("  the meeting moved to Friday \n")),
              QStringLiteral("the meeting moved to Friday"));
}

TEST(ScreenContextRules, OcrCrop)
{
    using ScreenContextRules::ocrCrop;
    const QRectF window(100, 100, 800, 600);
    EXPECT_EQ(ocrCrop(window, QRectF(300, 300, 200, 20)), QRectF(160, 160, 280, 280));
    // left negative: starts at 0, full width available
    EXPECT_EQ(ocrCrop(window, QRectF(110, 300, 900, 20))->x(), 0);
    EXPECT_EQ(ocrCrop(window, QRectF(110, 300, 900, 20))->width(), 800);
    // top negative: starts at 0
    EXPECT_EQ(ocrCrop(window, QRectF(300, 600, 200, 200))->y(), 0);
    // too narrow a crop: none (the whole window is read)
    EXPECT_EQ(ocrCrop(window, QRectF(900, 300, 200, 20)), std::nullopt);
}
