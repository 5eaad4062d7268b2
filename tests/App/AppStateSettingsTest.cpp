#include "AppStateFixture.h"

#include <QSignalSpy>

namespace {
struct DefaultRow {
    const char* key;
    QVariant expected;
    std::function<QVariant(const AppState&)> read;
};
}

TEST(AppStateSettings, AFreshStoreGivesExactlyTheDefaults)
{
    AppStateWorld world;
    AppState& s = world.make();
    // Keys and defaults as the settings table states them, read through the members.
    const std::vector<DefaultRow> rows = {
        {"launchAtLogin", false, [](const AppState& s) { return QVariant(s.windowState().launchAtLogin()); }},
        {"hasSeenGoogleDocsAxOnboarding", false, [](const AppState& s) { return QVariant(s.notices().hasSeenGoogleDocsAxOnboarding()); }},
        {"hasSeenVSCodeAxOnboarding", false, [](const AppState& s) { return QVariant(s.notices().hasSeenVSCodeAxOnboarding()); }},
        {"hasSeenBrowserAutomationHint", false, [](const AppState& s) { return QVariant(s.notices().hasSeenBrowserAutomationHint()); }},
        {"selectedSTTModel", "parakeet-tdt-v3", [](const AppState& s) { return QVariant(s.modelSelection().selectedSTTModel()); }},
        {"selectedTTSModel", "kokoro-mlx", [](const AppState& s) { return QVariant(s.modelSelection().selectedTTSModel()); }},
        {"selectedVoiceCloneModel", "chatterbox-turbo", [](const AppState& s) { return QVariant(s.modelSelection().selectedVoiceCloneModel()); }},
        {"selectedLLMModel", "gemma-4-e4b-it-qat-4bit", [](const AppState& s) { return QVariant(s.modelSelection().selectedLLMModel()); }},
        {"dictationHotkey", "ctrl", [](const AppState& s) { return QVariant(s.dictationSettings().dictationHotkey()); }},
        {"readAloudHotkey", "cmd+shift+s", [](const AppState& s) { return QVariant(s.dictationSettings().readAloudHotkey()); }},
        {"stopHotkey", "escape", [](const AppState& s) { return QVariant(s.dictationSettings().stopHotkey()); }},
        {"autoPunctuation", true, [](const AppState& s) { return QVariant(s.dictationSettings().autoPunctuation()); }},
        {"selectedLanguage", "en", [](const AppState& s) { return QVariant(s.dictationSettings().selectedLanguage()); }},
        {"compactOverlay", false, [](const AppState& s) { return QVariant(s.dictationSettings().compactOverlay()); }},
        {"useAppleSpeechFallback", false, [](const AppState& s) { return QVariant(s.dictationSettings().useAppleSpeechFallback()); }},
        {"aiTextEnhancement", false, [](const AppState& s) { return QVariant(s.dictationSettings().aiTextEnhancement()); }},
        {"aiEnhancementMode", "proofread", [](const AppState& s) { return QVariant(s.dictationSettings().aiEnhancementModeRaw()); }},
        {"dictationMode", "direct", [](const AppState& s) { return QVariant(s.dictationSettings().dictationModeRaw()); }},
        {"includeClipboardContext", false, [](const AppState& s) { return QVariant(s.dictationSettings().includeClipboardContext()); }},
        {"includeSelectedTextContext", false, [](const AppState& s) { return QVariant(s.dictationSettings().includeSelectedTextContext()); }},
        {"customDictationPrefix", "", [](const AppState& s) { return QVariant(s.dictationSettings().customDictationPrefix()); }},
        {"commandModeEnabled", false, [](const AppState& s) { return QVariant(s.dictationSettings().commandModeEnabled()); }},
        {"enableDiarization", false, [](const AppState& s) { return QVariant(s.meetingState().enableDiarization()); }},
        {"speechRate", 1.0, [](const AppState& s) { return QVariant(s.readAloudStatus().speechRate()); }},
        {"selectedVoiceId", "kokoro:af_heart", [](const AppState& s) { return QVariant(s.voiceLibrary().selectedVoiceId()); }},
        {"autoCompleteEnabled", false, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteEnabled()); }},
        {"autoCompleteEnabledConfirmed", false, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteEnabledConfirmed()); }},
        {"autoCompleteDelay", 0.1, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteDelay()); }},
        {"autoCompleteDuringDictation", false, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteDuringDictation()); }},
        {"autoCompleteIncludeTrailingSpace", false, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteIncludeTrailingSpace()); }},
        {"autoCompleteMaxWords", 4, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteMaxWords()); }},
        {"autoCompleteCustomInstructions", "Write in a friendly, professional voice. Keep sentences short, concise and readable.",
         [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteCustomInstructions()); }},
        {"autoCompleteExcludedAppBundleIdsJSON", "[]", [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteExcludedAppBundleIdsJSON()); }},
        {"autoCompleteUseClipboard", true, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteUseClipboard()); }},
        {"autoCompleteUseScreenOCR", false, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteUseScreenOCR()); }},
        {"autoCompleteEmojiEnabled", true, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteEmojiEnabled()); }},
        {"autoCompleteAllowMidLine", false, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteAllowMidLine()); }},
        {"autoCompleteMultiLine", false, [](const AppState& s) { return QVariant(s.autoCompleteState().autoCompleteMultiLine()); }},
    };
    ASSERT_EQ(AppState::settingsTable().size(), qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.read(s), row.expected);
        // The declared table (used by screens and tools) agrees, key by key and in order.
        EXPECT_EQ(AppState::settingsTable().at(qsizetype(i)).key, QString::fromLatin1(row.key));
        EXPECT_EQ(AppState::settingsTable().at(qsizetype(i)).defaultValue, row.expected);
    }
    // Building the state stored only what its start-up rules store: the restored voice id.
    EXPECT_EQ(world.store().keys(), QStringList{"selectedVoiceId"});
}

TEST(AppStateSettings, SettingsWriteThroughAndFollowTheStore)
{
    AppStateWorld world;
    AppState& s = world.make();
    QSignalSpy sttSpy(&s.modelSelection(), &ModelSelection::selectedSTTModelChanged);
    QSignalSpy modeSpy(&s.dictationSettings(), &DictationSettings::aiEnhancementModeRawChanged);

    s.modelSelection().setSelectedSTTModel("whisper-small-mlx");
    EXPECT_EQ(*world.store().stringValue("selectedSTTModel"), QString("whisper-small-mlx"));
    // A change made directly in the store (another screen, another service) is seen too.
    world.store().setString("aiEnhancementMode", "concise");
    EXPECT_EQ(sttSpy.size(), 1);
    EXPECT_EQ(modeSpy.size(), 1);
    EXPECT_EQ(s.dictationSettings().aiEnhancementMode(), AIEnhancementMode::concise);

    // A value of the wrong type reads as the default and is left alone.
    world.store().setString("autoCompleteMaxWords", "seven");
    EXPECT_EQ(s.autoCompleteState().autoCompleteMaxWords(), 4);
    s.autoCompleteState().setAutoCompleteMaxWords(7);
    EXPECT_EQ(*world.store().intValue("autoCompleteMaxWords"), 7);
}

TEST(AppStateSettings, EnhancementModeFallsBackToProofreadWithoutRewritingTheStore)
{
    AppStateWorld world;
    world.store().setString("aiEnhancementMode", "shouty");
    AppState& s = world.make();
    EXPECT_EQ(s.dictationSettings().aiEnhancementMode(), AIEnhancementMode::proofread);
    EXPECT_EQ(*world.store().stringValue("aiEnhancementMode"), QString("shouty"));
}

TEST(AppStateSettings, ExcludedAppsList)
{
    AppStateWorld world;
    AppState& s = world.make();
    EXPECT_TRUE(s.autoCompleteState().autoCompleteExcludedAppBundleIds().isEmpty());

    s.autoCompleteState().setAutoCompleteExcludedAppBundleIds({"b", "a", "b"});
    EXPECT_EQ(s.autoCompleteState().autoCompleteExcludedAppBundleIdsJSON(), QString(R"(["b","a"])"));
    EXPECT_EQ(s.autoCompleteState().autoCompleteExcludedAppBundleIds(), QStringList({"b", "a"}));

    // Stored texts that are not a JSON array of strings read as the empty list.
    for (const char* bad : {"not json", "{\"a\":1}", "[\"a\", 2]", "", "\"a\""}) {
        SCOPED_TRACE(bad);
        world.store().setString("autoCompleteExcludedAppBundleIdsJSON", bad);
        EXPECT_TRUE(s.autoCompleteState().autoCompleteExcludedAppBundleIds().isEmpty());
    }
    // ... and the next write replaces them.
    s.autoCompleteState().setAutoCompleteExcludedAppBundleIds({"org.mozilla.firefox"});
    EXPECT_EQ(s.autoCompleteState().autoCompleteExcludedAppBundleIds(), QStringList({"org.mozilla.firefox"}));
    s.autoCompleteState().setAutoCompleteExcludedAppBundleIds({});
    EXPECT_EQ(s.autoCompleteState().autoCompleteExcludedAppBundleIdsJSON(), QString("[]"));
}

TEST(AppStateSettings, SelectedVoiceSetterKeepsTheIdInStep)
{
    AppStateWorld world;
    AppState& s = world.make();
    QSignalSpy spy(&s.voiceLibrary(), &VoiceLibrary::selectedVoiceChanged);
    s.voiceLibrary().setSelectedVoice(VoiceOption::qwen3("ryan", "Ryan (English)"));
    EXPECT_EQ(s.voiceLibrary().selectedVoiceId(), QString("qwen3:ryan"));
    DesignedVoice designed{QUuid("{6f1c0a52-57a8-4a4e-9d36-1f6f3cfb2a10}"), "Narrator", "calm", QDateTime::currentDateTimeUtc()};
    s.voiceLibrary().setSelectedVoice(VoiceOption::designed(designed));
    EXPECT_EQ(s.voiceLibrary().selectedVoiceId(), QString("designed:6F1C0A52-57A8-4A4E-9D36-1F6F3CFB2A10"));
    // None leaves the stored id as it was.
    s.voiceLibrary().setSelectedVoice(std::nullopt);
    EXPECT_FALSE(s.voiceLibrary().selectedVoice().has_value());
    EXPECT_EQ(s.voiceLibrary().selectedVoiceId(), QString("designed:6F1C0A52-57A8-4A4E-9D36-1F6F3CFB2A10"));
    EXPECT_EQ(spy.size(), 3);
}

TEST(AppStateSettings, PublishedMembersStartAtTheirInitialValuesAndSignalChanges)
{
    AppStateWorld world;
    AppState& s = world.make();
    EXPECT_EQ(s.windowState().selectedTab(), AppTab::dictation);
    EXPECT_EQ(s.dictationStatus().dictationState(), DictationState::idle());
    EXPECT_EQ(s.dictationStatus().transcriptionMode(), TranscriptionMode::direct);
    EXPECT_FALSE(s.notices().errorToast().has_value());
    EXPECT_FALSE(s.pendingAgentModeActivation);
    EXPECT_EQ(s.autoCompleteState().autoCompleteCursorPosition(), QPointF(0, 0));
    EXPECT_TRUE(s.modelSelection().activeDownloads().isEmpty());
    EXPECT_FALSE(s.dictationSettings().manualCategoryOverride().has_value());
    QSignalSpy categorySpy(&s.dictationSettings(), &DictationSettings::manualCategoryOverrideChanged);
    s.dictationSettings().setManualCategoryOverride(AppCategory::developer);
    s.dictationSettings().setManualCategoryOverride(AppCategory::developer);
    EXPECT_EQ(categorySpy.size(), 1);

    QSignalSpy spy(&s.dictationStatus(), &DictationStatus::dictationStateChanged);
    s.dictationStatus().setDictationState(DictationState::error("mic"));
    s.dictationStatus().setDictationState(DictationState::error("mic")); // same value: no second signal
    s.dictationStatus().setDictationState(DictationState::error("other"));
    EXPECT_EQ(spy.size(), 2);
}

TEST(AppStateTypes, SmallValueTypes)
{
    // DictationState: same case, and for errors the same message.
    EXPECT_EQ(DictationState::error("a"), DictationState::error("a"));
    EXPECT_NE(DictationState::error("a"), DictationState::error("b"));
    EXPECT_NE(DictationState::listening(), DictationState::processing());

    EXPECT_EQ(TranscriptionModes::fromRawValue("agent"), TranscriptionMode::agent);
    EXPECT_FALSE(TranscriptionModes::fromRawValue("Agent").has_value());
    EXPECT_EQ(AIEnhancementModes::allCases().size(), 4);
    EXPECT_FALSE(AIEnhancementModes::fromRawValue("").has_value());

    // Every tab rebuilds from its title; the order is the sidebar's.
    const auto tabs = AppTabs::allCases();
    ASSERT_EQ(tabs.size(), 17);
    for (AppTab tab : tabs)
        EXPECT_EQ(AppTabs::fromTitle(AppTabs::title(tab)), tab);
    EXPECT_EQ(AppTabs::title(AppTab::documentation), QString("Help"));
    EXPECT_EQ(AppTabs::icon(AppTab::models), QString("square.stack.3d.down.right.fill"));
    EXPECT_EQ(tabs.last(), AppTab::iphoneApp);
    EXPECT_FALSE(AppTabs::fromTitle("documentation").has_value());

    EXPECT_EQ(AppCategories::allCases().size(), 4);
    EXPECT_EQ(AppCategories::rawValue(AppCategory::communication), QString("Communication"));
    EXPECT_EQ(AppCategories::fromRawValue("Developer"), AppCategory::developer);
    EXPECT_FALSE(AppCategories::fromRawValue("developer").has_value());
}

TEST(AppStateTypes, AgentResultIcon)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"summarize", "doc.text.magnifyingglass"}, {"Summary", "doc.text.magnifyingglass"},
        {"Key_Points", "list.bullet.rectangle.portrait"}, {"keypoints", "list.bullet.rectangle.portrait"},
        {"LIST", "list.bullet"}, {"table", "tablecells"}, {"explain", "lightbulb"}, {"extract", "arrow.up.doc"},
        {"answer", "questionmark.bubble"}, {"unsupported", "exclamationmark.triangle"}, {"", "sparkles"},
        {"key points", "sparkles"},
    };
    for (const auto& [type, icon] : cases) {
        AppState::AgentResultContent content{"t", "c", std::nullopt, type};
        EXPECT_EQ(content.iconName(), icon) << type.toStdString();
    }
}
