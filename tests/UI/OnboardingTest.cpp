// The first-run setup: its decisions as tables (steps, palette, starter kit, shortcut presets,
// status lines, the Agent Mode choice) and walks through the pages with the setup's services
// recorded.

#include "Base/Icons.h"
#include "Base/Theme.h"
#include "UI/Onboarding/AgentModeOnboardingView.h"
#include "UI/Onboarding/OnboardingLogic.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Kit/DictationHotkeyRow.h"
#include "UI/Kit/DesktopShortcutOffer.h"
#include "Platform/AppInstanceService.h"
#include "Platform/DesktopSession.h"
#include "Platform/KeyCodes.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "System/HotkeyTestSupport.h"
#include "UITestSupport.h"

using namespace Onboarding;

template <>
OnboardingView& ScreenWorld<OnboardingView>::open()
{
    view = std::make_unique<OnboardingView>(ScreenDependencies::setup(*state), fakes.services());
    return *view;
}

namespace {
ModelDefinition llm(const QString& id, std::optional<int> minRAM, std::optional<ModelQuality> quality, bool gguf = true, bool isDefault = false,
                    qint64 size = 1000)
{
    ModelDefinition m;
    m.id = id;
    m.name = id + " (Recommended)";
    m.category = ModelCategory::llm;
    m.minRAMGB = minRAM;
    m.qualityRating = quality;
    if (gguf)
        m.ggufFilename = id + ".gguf";
    else
        m.mlxModelId = "mlx-community/" + id;
    m.isDefault = isDefault;
    m.size = size;
    return m;
}
ModelDefinition tts(const QString& id, qint64 size)
{
    ModelDefinition m;
    m.id = id;
    m.name = id;
    m.category = ModelCategory::tts;
    m.size = size;
    return m;
}
QStringList ids(const QList<ModelDefinition>& models)
{
    QStringList out;
    for (const auto& m : models)
        out << m.id;
    return out;
}
constexpr quint64 GiB = quint64(1) << 30;

struct SetupWorld : ScreenWorld<OnboardingView> {
    SetupWorld() { state->windowState().setShowOnboarding(true); }
    OnboardingView& openSized()
    {
        open().resize(900, 700);
        return *view;
    }
    QStringList pageTexts()
    {
        settle();
        return texts(view->page());
    }
    void press(const QString& text) { pressOn([this] { return view->page(); }, text); }
};
}

TEST(OnboardingLogic, StepsAndCapsules)
{
    EXPECT_EQ(stepFromRaw(0), Step::welcome);
    EXPECT_EQ(stepFromRaw(5), Step::complete);
    EXPECT_FALSE(stepFromRaw(6).has_value());
    EXPECT_FALSE(stepFromRaw(-1).has_value());
    const std::pair<Step, int> cases[] = {{Step::welcome, 1}, {Step::pickKit, 2}, {Step::complete, 6}};
    for (const auto& [current, filled] : cases) {
        int count = 0;
        for (Step s : allSteps())
            count += capsuleFilled(s, current);
        EXPECT_EQ(count, filled) << int(current);
    }
}

TEST(OnboardingLogic, PaletteSelectionIgnoresCaseAndOnlyGoldenYellowIsLight)
{
    EXPECT_TRUE(isSwatchSelected("e53e3e", "E53E3E"));
    EXPECT_FALSE(isSwatchSelected("E53E3F", "E53E3E"));
    QStringList light;
    for (const Swatch& s : accentPalette())
        if (isLight(s.hex))
            light << s.name;
    EXPECT_EQ(light, QStringList({"Golden Yellow"}));
    EXPECT_EQ(accentPalette().size(), 10);
}

TEST(OnboardingLogic, MemoryIsRoundedUpToWholeGiBBeforeTheRules)
{
    const std::tuple<quint64, int, const char*> cases[] = {
        {16 * GiB - 400 * (GiB >> 10), 16, "gemma-4-e2b-it-qat-4bit"}, // what a 16 GiB machine reports
        {18 * GiB, 18, "gemma-4-e4b-it-qat-4bit"},
        {17 * GiB + 1, 18, "gemma-4-e4b-it-qat-4bit"},
        {17 * GiB, 17, "gemma-4-e2b-it-qat-4bit"},
    };
    for (const auto& [bytes, gib, id] : cases) {
        EXPECT_EQ(wholeGiB(bytes), gib) << bytes;
        EXPECT_EQ(recommendedLLMModelId(bytes), QString(id)) << bytes;
    }
}

TEST(OnboardingLogic, StarterKitLanguageModels)
{
    const QList<ModelDefinition> catalogue{llm("a-basic", std::nullopt, ModelQuality::basic), llm("b-great", 8, ModelQuality::great),
                                           llm("c-mlx-only", std::nullopt, ModelQuality::excellent, /*gguf*/ false),
                                           llm("d-excellent-big", 64, ModelQuality::excellent), llm("e-unrated", std::nullopt, std::nullopt),
                                           llm("f-good", 4, ModelQuality::good)};
    // Runnable here means a GGUF file; memory filters; best rated first, unrated last.
    const auto available = availableLLMModels(catalogue, 16);
    EXPECT_EQ(ids(available), QStringList({"b-great", "f-good", "a-basic", "e-unrated"}));
    EXPECT_EQ(ids(starterLLMModels(available, "a-basic")), QStringList({"a-basic", "b-great", "f-good", "e-unrated"}));
    EXPECT_EQ(ids(starterLLMModels(available, "d-excellent-big")), ids(available)); // filtered out: no badge
    EXPECT_TRUE(availableLLMModels(catalogue, 2).size() == 2);

    // One pill at a time; pressing the selected one leaves none.
    QSet<QString> selected{"kokoro", "b-great", "c-mlx-only"};
    selected = toggleLLM(selected, "f-good", catalogue);
    EXPECT_EQ(selected, QSet<QString>({"kokoro", "f-good"}));
    selected = toggleLLM(selected, "f-good", catalogue);
    EXPECT_EQ(selected, QSet<QString>({"kokoro"}));

    // What has no file for this system is listed as not available.
    EXPECT_FALSE(hasLinuxSource(catalogue[2]));
    EXPECT_TRUE(hasLinuxSource(catalogue[1]));
    ModelDefinition externallyManaged = tts("qwen3-tts", 10);
    EXPECT_FALSE(hasLinuxSource(externallyManaged));
    externallyManaged.requiredFiles = {"model.onnx"};
    EXPECT_TRUE(hasLinuxSource(externallyManaged));

    // Of several selected language models the first in catalogue order becomes current.
    EXPECT_EQ(chosenLLMModel({"f-good", "b-great", "kokoro"}, catalogue), std::optional<QString>("b-great"));
    EXPECT_FALSE(chosenLLMModel({"kokoro"}, catalogue).has_value());
}

TEST(OnboardingLogic, PendingDownloadsSizeAndOrder)
{
    const QList<ModelDefinition> catalogue{tts("a-voice", 300), llm("z-llm", std::nullopt, std::nullopt, true, false, 2000), llm("m-llm", std::nullopt, std::nullopt)};
    const QStringList pending = pendingDownloadIds({"z-llm", "a-voice", "m-llm", "done"}, {"done"});
    EXPECT_EQ(pending, QStringList({"a-voice", "m-llm", "z-llm"}));
    EXPECT_EQ(downloadOrder(pending, catalogue), QStringList({"m-llm", "z-llm", "a-voice"}));
    EXPECT_EQ(downloadOrder({"unknown", "a-voice", "z-llm"}, catalogue), QStringList({"z-llm", "a-voice", "unknown"}));
    // The speech model counts with the size the catalogue gives it, as on every other screen.
    EXPECT_EQ(totalDownloadBytes({}, catalogue, false), 0) << "a catalogue without it adds nothing";
    QList<ModelDefinition> withSpeech = catalogue;
    withSpeech << *ModelDefinition::find("parakeet-tdt-v3");
    EXPECT_EQ(totalDownloadBytes({}, withSpeech, false), ModelDefinition::find("parakeet-tdt-v3")->size);
    EXPECT_EQ(totalDownloadBytes({"a-voice", "z-llm", "unknown"}, withSpeech, true), 2300);
}

TEST(OnboardingLogic, HotkeyPresetsFromTheStoredShortcut)
{
    const std::pair<const char*, HotkeyPreset> cases[] = {
        {"Right Ctrl (hold/2x)", HotkeyPreset::globe},    {"Right Ctrl (double-tap)", HotkeyPreset::globe},
        {"Ctrl (hold/2x)", HotkeyPreset::control},        {"Ctrl+Shift+D (toggle)", HotkeyPreset::custom},
        {"Caps Lock (hold/2x)", HotkeyPreset::custom},    {"Alt (hold/2x)", HotkeyPreset::custom},
        {"Right Ctrl+D (toggle)", HotkeyPreset::custom},
    };
    for (const auto& [description, preset] : cases)
        EXPECT_EQ(detectHotkeyPreset(description), preset) << description;
}

TEST(OnboardingLogic, TheDownloadLineFollowsTheFirstActiveId)
{
    const QList<ModelDefinition> catalogue{tts("voice", 10), llm("brainy", std::nullopt, std::nullopt)};
    QMap<QString, DownloadProgress> active;
    EXPECT_FALSE(statusLine({}, active, catalogue).has_value());
    EXPECT_FALSE(statusLine({"voice"}, active, catalogue).has_value());
    active.insert("voice", {"voice", 0, 0, false, std::nullopt});
    EXPECT_EQ(statusLine({"brainy", "voice"}, active, catalogue)->text, QString("Downloading voice… 0%"));
    active.insert("voice", {"voice", 300, 200, false, std::nullopt});
    EXPECT_DOUBLE_EQ(statusLine({"voice"}, active, catalogue)->fraction, 1.0);
    active.insert("brainy", {"brainy", 1, 2, false, QString("404")});
    const auto failed = statusLine({"brainy", "voice"}, active, catalogue);
    EXPECT_TRUE(failed->failed);
    EXPECT_EQ(failed->text, QString("Couldn't download brainy. Try again in Settings → Models.")); // " (Recommended)" dropped
    active.insert("other", {"other", 5, 10, false, std::nullopt});
    EXPECT_EQ(statusLine({"other"}, active, catalogue)->text, QString("Downloading other… 50%"));
}

TEST(OnboardingLogic, AiStatusAndQuickReference)
{
    QMap<QString, DownloadProgress> active;
    EXPECT_EQ(aiStatusLine("m", {"m"}, active).tone, AiStatus::Tone::ready);
    active.insert("m", {"m", 1, 2, false, std::nullopt});
    EXPECT_EQ(aiStatusLine("m", {}, active).tone, AiStatus::Tone::downloading);
    active["m"].failureMessage = "gone";
    EXPECT_EQ(aiStatusLine("m", {}, active).tone, AiStatus::Tone::later);
    for (const auto& s : {aiStatusLine("m", {"m"}, {}), aiStatusLine("x", {}, {})})
        EXPECT_TRUE(Icons::has(s.icon));
    // The dictation row shows the shortcut in force, not a fixed text.
    EXPECT_EQ(quickReference("Ctrl (hold/2x)", "Alt+Shift (hold)", "Super+Shift+S", "Esc").first().first, QString("Ctrl hold"));
    EXPECT_EQ(quickReference("Ctrl+Shift+D (toggle)", "Alt+Shift (hold)", "Super+Shift+S", "Esc").first().first, QString("Ctrl+Shift+D"));
    // Every row reads the binding in force.
    const auto rows = quickReference("Right Ctrl (hold/2x)", "Ctrl+Alt+A (toggle)", "Ctrl+Alt+R", "F9");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].first, QString("Ctrl+Alt+A"));
    EXPECT_EQ(rows[2].first, QString("Ctrl+Alt+R"));
    EXPECT_EQ(rows[3].first, QString("F9"));
}

TEST(OnboardingLogic, AgentModelMemoryVerdictAndButtonTitle)
{
    const QList<ModelDefinition> catalogue{llm("first", 8, std::nullopt), llm("mlx", std::nullopt, std::nullopt, false, true),
                                           llm("default", 8, std::nullopt, true, true), llm("huge", 64, std::nullopt, true, true)};
    EXPECT_EQ(recommendedAgentModel(catalogue, 16)->id, QString("default"));
    EXPECT_EQ(recommendedAgentModel(catalogue.mid(0, 1), 16)->id, QString("first"));
    EXPECT_FALSE(recommendedAgentModel(catalogue, 4).has_value());
    const std::tuple<int, bool, const char*> verdicts[] = {{16, true, "Excellent for on-device AI models"},
                                                           {15, false, "On-device AI may cause occasional slowdowns"},
                                                           {7, false, "On-device AI may significantly slow your system"}};
    for (const auto& [gib, good, text] : verdicts) {
        EXPECT_EQ(ramVerdict(gib).good, good);
        EXPECT_EQ(ramVerdict(gib).rating, QString(text));
    }
    const auto model = recommendedAgentModel(catalogue, 16);
    EXPECT_EQ(primaryButtonTitle(AgentOption::onDeviceMLX, model, {"default"}), QString("Enable Agent Mode"));
    EXPECT_EQ(primaryButtonTitle(AgentOption::onDeviceMLX, model, {}), QString("Download & Enable"));
    EXPECT_EQ(primaryButtonTitle(AgentOption::onDeviceMLX, std::nullopt, {}), QString("Download & Enable"));
    EXPECT_EQ(primaryButtonTitle(AgentOption::skipForNow, model, {}), QString("Skip for Now"));
}

TEST(OnboardingView, WelcomeWritesThePaletteAndAppearanceAndMovesOn)
{
    SetupWorld setup;
    OnboardingView& view = setup.openSized();
    EXPECT_EQ(view.capsules(), QList<bool>({true, false, false, false, false, false}));
    auto* red = view.page()->findChild<QPushButton*>("swatch:Red");
    ASSERT_NE(red, nullptr);
    EXPECT_FALSE(red->icon().isNull()); // selected on a first run
    view.page()->findChild<QPushButton*>("swatch:Golden Yellow")->click();
    EXPECT_EQ(setup.world.store().stringOr("accentColorHex", ""), QString("EAB308"));
    settle();
    view.page()->findChild<QPushButton*>("appearance:light")->click();
    EXPECT_EQ(setup.world.store().stringOr("appearanceMode", ""), QString("light"));
    setup.press("Get Started");
    EXPECT_EQ(view.currentStep(), Step::pickKit);
    EXPECT_EQ(view.capsules(), QList<bool>({true, true, false, false, false, false}));
}

TEST(OnboardingView, AFailedSpeechModelStaysOnItsStepAndSaysWhatToDoOnce)
{
    SetupWorld setup;
    setup.fakes.parakeetError = "no network";
    setup.fakes.memory = 16 * GiB - (GiB >> 3);
    OnboardingView& view = setup.openSized();
    view.advance(Step::pickKit);
    // The defaults: the voices and the recommended model (when this build's catalogue can run it).
    EXPECT_TRUE(setup.pageTexts().join("\n").contains("16 GB computer"));
    const QList<ModelDefinition> llms = view.starterLLMModels();
    if (!llms.isEmpty())
        EXPECT_TRUE(view.selectedModels().contains(llms.first().id));
    EXPECT_TRUE(view.needsDownload());
    setup.press("Download & Continue");
    EXPECT_TRUE(setup.fakes.calls.contains("loadParakeet"));
    // The setup does not move on past a failed download: the step says why and what to do.
    EXPECT_EQ(view.currentStep(), Step::pickKit);
    EXPECT_EQ(view.speechModelError(), std::optional<QString>("no network"));
    auto* said = setup.view->page()->findChild<QLabel*>("speechModelError");
    ASSERT_NE(said, nullptr);
    // The engine's reason as a sentence of its own, then what the user can do here.
    EXPECT_TRUE(said->text().startsWith("No network. ") && said->text().contains("try again")) << said->text().toStdString();
    EXPECT_TRUE(view.backgroundDownloadIds().isEmpty()) << "nothing else downloads behind a failed start";

    // Trying again works once the network is back; skipping moves on without repeating it.
    setup.fakes.parakeetError.reset();
    setup.press("Try Again");
    EXPECT_EQ(view.currentStep(), Step::demo);
    EXPECT_FALSE(view.speechModelError().has_value());

    SetupWorld skipped;
    skipped.fakes.parakeetError = "no network";
    OnboardingView& other = skipped.openSized();
    other.advance(Step::pickKit);
    skipped.press("Download & Continue");
    skipped.press("Skip — I'll set this up later");
    EXPECT_EQ(other.currentStep(), Step::demo);
    EXPECT_EQ(skipped.view->page()->findChild<QLabel*>("speechModelError"), nullptr) << "said once, where it happened";
}

TEST(OnboardingView, PickingAColourOrBrowsingModelsKeepsThePageWhereItWas)
{
    SetupWorld setup;
    OnboardingView& view = setup.open();
    view.resize(900, 420); // short: the page scrolls
    view.show();
    const auto bar = [&] { return view.page()->findChild<QScrollArea*>()->verticalScrollBar(); };
    const auto scrollDownAndClick = [&](const char* button) {
        settle();
        ASSERT_GT(bar()->maximum(), 0);
        bar()->setValue(bar()->maximum());
        const int before = bar()->value();
        auto* b = view.page()->findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
        settle();
        EXPECT_EQ(bar()->value(), before) << button << " moved the page";
    };
    scrollDownAndClick("swatch:Golden Yellow");
    view.advance(Step::pickKit);
    scrollDownAndClick("browseMore");
    // A new step starts at its top.
    view.advance(Step::demo);
    settle();
    EXPECT_EQ(bar()->value(), 0);
}

TEST(OnboardingView, TheSpeechModelLoadShowsItsStepAndPercentage)
{
    SetupWorld setup;
    setup.fakes.holdParakeet = true;
    OnboardingView& view = setup.openSized();
    view.advance(Step::pickKit);
    setup.press("Download & Continue");
    ASSERT_TRUE(view.isDownloading());
    EXPECT_TRUE(setup.pageTexts().contains("Downloading speech model..."));
    EXPECT_FALSE(buttonNamed(view.page(), "Downloading...")->isEnabled());
    EXPECT_FALSE(setup.pageTexts().contains("Skip — I'll set this up later"));
    setup.fakes.parakeetLoading = {0.6, "Compiling for Neural Engine..."};
    emit setup.fakes.loadingNotifier.timeout({});
    const QStringList shown = setup.pageTexts();
    EXPECT_TRUE(shown.contains("Compiling for Neural Engine...")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("60%"));
    setup.fakes.heldParakeet(std::nullopt);
    EXPECT_EQ(view.currentStep(), Step::demo);
    EXPECT_FALSE(view.isDownloading());
}

TEST(OnboardingView, SkipMovesOnWithoutLoadingOrChoosing)
{
    SetupWorld setup;
    const QString before = setup.state->modelSelection().selectedLLMModel();
    OnboardingView& view = setup.openSized();
    view.advance(Step::pickKit);
    setup.press("Skip — I'll set this up later");
    EXPECT_EQ(view.currentStep(), Step::demo);
    EXPECT_FALSE(setup.fakes.calls.contains("loadParakeet"));
    EXPECT_EQ(setup.state->modelSelection().selectedLLMModel(), before);
    EXPECT_TRUE(view.backgroundDownloadIds().isEmpty());
}

TEST(OnboardingView, SetItUpForMeSwitchesAutocompleteOnAndStoresIt)
{
    SetupWorld setup;
    ASSERT_FALSE(setup.state->autoCompleteState().autoCompleteEnabled());
    OnboardingView& view = setup.openSized();
    view.advance(Step::demo);
    setup.press("Set it up for me");
    EXPECT_EQ(view.currentStep(), Step::permissions);
    EXPECT_TRUE(setup.state->autoCompleteState().autoCompleteEnabled());
    EXPECT_TRUE(setup.world.store().boolOr("autoCompleteEnabled", false)) << "stored, so it is on after a relaunch";
}

TEST(OnboardingView, PermissionsFollowTheFlagsOnTheRefresh)
{
    struct Case {
        bool mic, ax, speech;
        const char* title;
        const char* button;
        bool warning;
        std::optional<bool> typing = std::nullopt; ///< where the desktop asks for the keys (GNOME)
    };
    const Case cases[] = {
        {true, true, false, "Permissions Granted!", "Continue", false},
        {false, false, true, "We need a few permissions", "Continue Anyway", true},
        {true, false, false, "We need a few permissions", "Continue Anyway", true},
        // The desktop refused the keys (or its dialog was never answered): not all is granted.
        {true, true, false, "We need a few permissions", "Continue Anyway", true, false},
        {true, true, false, "Permissions Granted!", "Continue", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + (c.typing ? (*c.typing ? ", keys granted" : ", keys refused") : ""));
        SetupWorld setup;
        setup.fakes.flags = {c.mic, c.ax, c.speech, c.typing};
        OnboardingView& view = setup.openSized();
        view.advance(Step::permissions);
        const QStringList shown = setup.pageTexts();
        EXPECT_TRUE(shown.contains(c.title));
        EXPECT_TRUE(shown.contains(c.button));
        EXPECT_EQ(view.page()->findChild<QLabel*>("permissionWarning") != nullptr, c.warning);
        // The reset link only while accessibility is missing.
        EXPECT_EQ(shown.join("\n").contains("Reset and ask again"), !c.ax);
        // The keys' card only where the desktop asks for them; refused, its button asks again.
        auto* typing = view.page()->findChild<QWidget*>("permission:Typing into Apps");
        EXPECT_EQ(typing != nullptr, c.typing.has_value());
        if (typing && !*c.typing) {
            auto* again = typing->findChild<QPushButton*>();
            ASSERT_NE(again, nullptr);
            again->click();
            EXPECT_TRUE(setup.fakes.calls.contains("typing"));
        }
    }
    // Granting while the page is shown updates it as soon as the desktop says something changed;
    // while nothing changes, nothing is checked again.
    SetupWorld setup;
    setup.fakes.flags = {true, false, false};
    OnboardingView& view = setup.openSized();
    view.advance(Step::permissions);
    const qsizetype checks = setup.fakes.calls.count("checkInBackground");
    setup.fakes.flags.accessibility = true;
    QTest::qWait(1200);
    EXPECT_EQ(setup.fakes.calls.count("checkInBackground"), checks);
    emit setup.fakes.permissionNotifier.timeout({});
    EXPECT_TRUE(setup.pageTexts().contains("Permissions Granted!"));
    EXPECT_EQ(setup.fakes.calls.count("checkInBackground"), checks + 1);
    setup.press("Continue");
    EXPECT_EQ(view.currentStep(), Step::hotkey);
}

TEST(OnboardingView, ShortcutPresetsWriteHoldAndCaptureAShortcut)
{
    SetupWorld setup;
    setup.fakes.hotkeyDescription = "Right Ctrl (double-tap)";
    OnboardingView& view = setup.openSized();
    view.advance(Step::hotkey);
    EXPECT_EQ(view.hotkeyPickerChoice(), HotkeyPreset::globe);
    settle();
    view.page()->findChild<QAbstractButton*>("preset1")->click(); // Left Ctrl
    ASSERT_EQ(setup.fakes.hotkeys.size(), 1);
    EXPECT_EQ(setup.fakes.hotkeys[0], std::make_tuple(quint16(65535), quint64(262144), HotkeyManager::DictationTriggerStyle::hold));
    EXPECT_EQ(view.hotkeyPickerChoice(), HotkeyPreset::control);

    settle();
    view.page()->findChild<QAbstractButton*>("preset2")->click(); // custom: listens, writes nothing yet
    EXPECT_EQ(setup.fakes.hotkeys.size(), 1);
    EXPECT_TRUE(view.isEditingHotkey());
    settle();
    auto* row = view.page()->findChild<DictationHotkeyRow*>();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isEditing());
    row->handleKeysym(XK_Control_L, true);
    row->handleKeysym(XK_Shift_L, true);
    row->handleKeysym(XK_d, true);
    ASSERT_EQ(setup.fakes.hotkeys.size(), 2);
    EXPECT_EQ(std::get<1>(setup.fakes.hotkeys[1]), quint64(0x40000 | 0x20000));
    EXPECT_EQ(std::get<2>(setup.fakes.hotkeys[1]), HotkeyManager::DictationTriggerStyle::hold);
    EXPECT_EQ(view.hotkeyPickerChoice(), HotkeyPreset::custom);
    EXPECT_FALSE(view.isEditingHotkey());
    EXPECT_TRUE(setup.pageTexts().contains("Current: Ctrl+Shift+D (toggle)"));

    setup.press("Finish Setup");
    EXPECT_EQ(view.currentStep(), Step::complete);
    // The quick reference shows the shortcut chosen, and finishing hands over to the main layout.
    const QStringList shown = setup.pageTexts();
    EXPECT_TRUE(shown.contains("Ctrl+Shift+D")) << shown.join(" | ").toStdString();
    setup.press("Start Using Quorvel");
    EXPECT_TRUE(setup.world.store().boolOr("hasCompletedOnboarding", false));
    EXPECT_FALSE(setup.state->windowState().showOnboarding());
}

// The last step's quick reference holds each binding whole, in Linux key names.
TEST(OnboardingView, TheQuickReferenceShowsEveryShortcutWhole)
{
    SetupWorld setup;
    setup.fakes.hotkeyDescription = "Right Ctrl (hold/2x)";
    OnboardingView& view = setup.openSized();
    view.advance(Step::complete);
    settle();
    int rows = 0;
    for (QLabel* keys : view.page()->findChildren<QLabel*>("keys")) {
        ++rows;
        const int needed = keys->fontMetrics().horizontalAdvance(keys->text());
        EXPECT_LE(needed, keys->contentsRect().width()) << keys->text().toStdString() << " in " << keys->width() << " px";
    }
    EXPECT_EQ(rows, 4);
    EXPECT_TRUE(setup.pageTexts().contains("Super+Shift+S")) << setup.pageTexts().join(" | ").toStdString();
}

TEST(OnboardingView, DownloadProgressRedrawsTheStatusLineNotThePage)
{
    SetupWorld setup;
    OnboardingView& view = setup.openSized();
    view.advance(Step::pickKit);
    setup.press("Skip — I'll set this up later");
    view.advance(Step::hotkey);
    settle();
    view.page()->findChild<QAbstractButton*>("preset2")->click(); // a shortcut being captured
    settle();
    QPointer<DictationHotkeyRow> row = view.page()->findChild<DictationHotkeyRow*>();
    ASSERT_FALSE(row.isNull());
    // Progress of a model the setup is not waiting for leaves the page as it is.
    setup.state->modelDownloads().applyDownloadProgress("kokoro-mlx", {"kokoro-mlx", 5, 10, false, std::nullopt});
    settle();
    EXPECT_FALSE(row.isNull());
    EXPECT_TRUE(row->isEditing());
}

TEST(DictationHotkeyRow, ModifiersAloneGiveAModifierOnlyShortcutRightCtrlIsTheGlobeKey)
{
    struct Case {
        QList<quint32> keys;
        quint16 code;
        quint64 flags;
    };
    const Case cases[] = {
        {{XK_Alt_L}, 0xFFFF, 0x80000},
        {{XK_Control_R}, 63, 0x800000},
        {{XK_Control_L, XK_Shift_L}, 0xFFFF, 0x40000 | 0x20000},
    };
    for (const Case& c : cases) {
        std::optional<std::pair<quint16, quint64>> captured;
        DictationHotkeyRow row("Recording…", "", true, {{}, [&](quint16 k, quint64 f) { captured = {k, f}; }, {}, {}});
        // Pressed one after the other, let go together (X11 reports the releases a few
        // milliseconds apart).
        quint32 time = 1000;
        for (quint32 k : c.keys)
            row.handleKeysym(k, true, time += 100);
        for (quint32 k : c.keys)
            row.handleKeysym(k, false, time += 5);
        ASSERT_TRUE(captured.has_value());
        EXPECT_EQ(captured->first, c.code);
        EXPECT_EQ(captured->second, c.flags);
    }
    // Without modifiers a plain letter is not taken.
    bool captured = false;
    DictationHotkeyRow row("Recording…", "", true, {{}, [&](quint16, quint64) { captured = true; }, {}, {}});
    row.handleKeysym(XK_a, true);
    EXPECT_FALSE(captured);
}

namespace {
struct AgentSheet {
    AppStateWorld world;
    ServiceCalls fakes;
    AppState* state = nullptr;
    std::unique_ptr<AgentModeOnboardingView> sheet;
    int recordings = 0;
    AgentSheet()
    {
        AgentModeOnboardingView::resumeDelayMs = 0;
        AgentModeOnboardingView::settleDelayMs = 0;
        // The microphone is refused, so a resumed start stops at its first check and nothing
        // records; what it reached shows in the log and in `recordings`.
        AppState::DictationAccess access;
        access.requestMicrophonePermission = [](std::function<void(bool)> answer) { answer(false); };
        access.startListening = [this](AppState::DictationAccess::Done done) {
            ++recordings;
            done();
        };
        world.dictation = access;
        state = &world.make();
        state->permissionStatus().setHasMicrophonePermission(false);
        state->startDictation(TranscriptionMode::agent); // the first agent start asks instead
        sheet = std::make_unique<AgentModeOnboardingView>(ScreenDependencies::agentModeSetup(*state), fakes.services());
    }
    ~AgentSheet()
    {
        AgentModeOnboardingView::resumeDelayMs = 300;
        AgentModeOnboardingView::settleDelayMs = 500;
    }
    bool resumed()
    {
        for (const auto& e : world.logs())
            if (e.message == "Continuing agent mode after onboarding")
                return true;
        return false;
    }
};
}

TEST(AgentModeOnboarding, TheFirstAgentStartAsksAndAModelOnDiskResumesIt)
{
    AgentSheet s;
    EXPECT_TRUE(s.state->windowState().showAgentOnboarding());
    EXPECT_TRUE(s.state->pendingAgentModeActivation);
    const auto model = s.sheet->recommendedAgentModel();
    ASSERT_TRUE(model.has_value()) << "the catalogue has a runnable language model";
    s.world.models.publish({model->id});
    ASSERT_TRUE(TestSupport::waitFor([&] { return s.state->modelSelection().downloadedModels().contains(model->id); }));
    EXPECT_EQ(s.sheet->primaryButtonTitle(), QString("Enable Agent Mode"));
    s.sheet->continueWithSelection();
    EXPECT_TRUE(s.world.store().boolOr("hasShownAgentOnboarding", false));
    EXPECT_FALSE(s.world.store().boolOr("useAppleIntelligenceForAgent", true));
    EXPECT_EQ(s.state->modelSelection().selectedLLMModel(), model->id);
    EXPECT_TRUE(TestSupport::waitFor([&] { return s.resumed(); }));
    EXPECT_FALSE(s.state->pendingAgentModeActivation);
}

TEST(AgentModeOnboarding, CancelDuringTheDownloadWritesNothingAndRecordsNothing)
{
    AgentSheet s;
    const QString before = s.state->modelSelection().selectedLLMModel();
    const auto model = s.sheet->recommendedAgentModel();
    ASSERT_TRUE(model.has_value());
    s.sheet->continueWithSelection();
    EXPECT_TRUE(s.sheet->isDownloading());
    s.world.models.publish({model->id}); // the download then succeeds
    s.sheet->cancelAgentOnboarding();
    ASSERT_TRUE(TestSupport::waitFor([&] { return s.state->modelSelection().downloadedModels().contains(model->id); }));
    settle();
    settle();
    EXPECT_FALSE(s.state->pendingAgentModeActivation);
    EXPECT_FALSE(s.resumed());
    EXPECT_EQ(s.recordings, 0);
    EXPECT_EQ(s.state->modelSelection().selectedLLMModel(), before);
    EXPECT_TRUE(s.world.store().boolOr("hasShownAgentOnboarding", false));
    EXPECT_FALSE(s.world.store().contains("useAppleIntelligenceForAgent"));
}

TEST(AgentModeOnboarding, AFailedDownloadKeepsTheSheetWithTheMessageSkipResumesNothing)
{
    AgentSheet s;
    s.sheet->continueWithSelection();
    EXPECT_TRUE(TestSupport::waitFor([&] { return !s.sheet->isDownloading(); }));
    EXPECT_EQ(s.sheet->downloadError(), std::optional<QString>("Failed to download model. Please check your internet connection and try again."));
    s.sheet->select(AgentOption::skipForNow);
    EXPECT_EQ(s.sheet->primaryButtonTitle(), QString("Skip for Now"));
    s.sheet->continueWithSelection();
    settle();
    settle();
    EXPECT_FALSE(s.resumed());
}

TEST(AgentModeOnboarding, EveryChoiceButtonAndNoteShowsWhole)
{
    // The sheet is as tall as its choices, buttons and notes: nothing is cut off at the bottom
    // or loses a line, on a machine with little memory too (the local card then carries a
    // warning line), and with a failed download's message under the choices.
    struct Case {
        quint64 memory;
        bool failedDownload;
    };
    for (const Case c : {Case{quint64(32) << 30, false}, Case{quint64(8) << 30, false}, Case{quint64(8) << 30, true}}) {
        const std::string what = std::to_string(c.memory >> 30) + " GB" + (c.failedDownload ? ", failed download" : "");
        AgentSheet s;
        s.fakes.memory = c.memory;
        AgentModeOnboardingView sheet(ScreenDependencies::agentModeSetup(*s.state), s.fakes.services());
        sheet.show();
        settle();
        if (c.failedDownload) {
            sheet.continueWithSelection();
            ASSERT_TRUE(TestSupport::waitFor([&] { return sheet.downloadError().has_value(); })) << what;
            settle();
        }
        for (const char* name : {"option:local", "option:skip", "primary", "cancel"}) {
            auto* w = sheet.findChild<QWidget*>(name);
            ASSERT_NE(w, nullptr) << name;
            EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << name << " is cut off (" << what << ")";
        }
        int texts = 0;
        for (QLabel* label : sheet.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            ++texts;
            const std::string text = label->text().toStdString();
            EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << '"' << text << "\" is cut off (" << what << ")";
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << '"' << text << "\" loses a line (" << what << ")";
        }
        EXPECT_GE(texts, 8) << what;
        sheet.hide();
    }
}

// On a Wayland desktop the setup's shortcut page shows how to bind the key there (the lines to
// copy), not presets that would bind nothing. On sway those are the lines the Hotkeys tab shows,
// with the dictation key's own keys (never a "KEY" for the user to fill where sway can name it),
// typed as they are to be copied, and they follow the key when it changes. The other desktops
// keep their own steps.
TEST(Onboarding, ShortcutPageOnAWaylandDesktopShowsItsOwnBinding)
{
    const auto session = [](const char* desktop) {
        QProcessEnvironment env;
        env.insert("WAYLAND_DISPLAY", "wayland-1");
        env.insert("XDG_CURRENT_DESKTOP", desktop);
        return DesktopSession::fromEnvironment(env);
    };
    const DesktopSession sway = session("sway");
    SetupWorld setup;
    HotkeyManager hotkeys{setup.world.store(), setup.world.clock, std::make_unique<RecordingKeySource>()};
    hotkeys.loadHotkeys();
    const QString down = AppInstanceService::commandLine(QStringLiteral("--dictation-key-down"));
    const QString up = AppInstanceService::commandLine(QStringLiteral("--dictation-key-up"));
    const QString read = AppInstanceService::commandLine(QStringLiteral("--read-selection"));
    const struct {
        const char* what;
        quint16 keyCode;
        quint64 modifiers;
        HotkeyManager::DictationTriggerStyle style;
        QStringList lines; ///< the bindsym lines the page shows, in order
    } cases[] = {
        {"Right Ctrl, held", KeyCodes::globeKey, KeyCodes::globeFlag, HotkeyManager::DictationTriggerStyle::hold,
         {"bindsym --no-repeat Control_R exec " + down, "bindsym --release Control_R exec " + up, "bindsym Mod4+Shift+s exec " + read}},
        {"Ctrl+Alt+D, pressed twice", 2, KeyCodes::controlFlag | KeyCodes::optionFlag, HotkeyManager::DictationTriggerStyle::doubleTap,
         {"bindsym --no-repeat Ctrl+Mod1+d exec " + down, "bindsym --release Ctrl+Mod1+d exec " + up, "bindsym Mod4+Shift+s exec " + read}},
    };
    OnboardingView& view = setup.openSized();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hotkeys.updateDictationHotkey(c.keyCode, c.modifiers, c.style);
        setup.fakes.desktopHotkeySteps = hotkeys.desktopBindingSteps(sway);
        // The Hotkeys tab's lines, every one of them.
        QStringList tabLines;
        for (const HotkeyManager::BindingLines& group : hotkeys.compositorBindingLines(sway)) {
            tabLines << group.lines;
            EXPECT_TRUE(setup.fakes.desktopHotkeySteps.contains(group.does.chopped(1))) << group.does.toStdString();
        }
        EXPECT_EQ(tabLines, c.lines);
        view.advance(Step::permissions);
        view.advance(Step::hotkey);
        const QStringList shown = setup.pageTexts();
        EXPECT_TRUE(shown.contains("Set your dictation shortcut"));
        QStringList shownLines;
        for (QLabel* label : view.page()->findChildren<QLabel*>())
            if (label->text().startsWith(QLatin1String("bindsym "))) {
                shownLines << label->text();
                EXPECT_EQ(label->font().family(), Theme::themeMono().family()) << label->text().toStdString();
            }
        EXPECT_EQ(shownLines, c.lines);
        EXPECT_TRUE(shown.contains(QStringLiteral("The dictation key: ") + HotkeyManager::desktopKeyBehaviour(c.style))) << shown.join(" | ").toStdString();
        EXPECT_FALSE(shown.join('\n').contains(QLatin1String("KEY"))) << shown.join(" | ").toStdString();
        EXPECT_FALSE(shown.contains("Right Ctrl (hold)"));
        EXPECT_TRUE(shown.contains("Finish Setup"));
    }
    // Another wlroots compositor binds keys in a syntax of its own: the page and the Hotkeys tab
    // say what to run at the press and at the release, and the toggle where only a press can be
    // bound, in no compositor's syntax.
    const DesktopSession river = session("river");
    setup.fakes.desktopHotkeySteps = hotkeys.desktopBindingSteps(river);
    const QStringList riverLines{"Let it run at the press: " + down, "Let it run at the release: " + up, "Let it run: " + read};
    QStringList riverTabLines;
    for (const HotkeyManager::BindingLines& group : hotkeys.compositorBindingLines(river))
        riverTabLines << group.lines;
    EXPECT_EQ(riverTabLines, riverLines);
    view.advance(Step::permissions);
    view.advance(Step::hotkey);
    const QStringList riverShown = setup.pageTexts();
    EXPECT_FALSE(riverShown.join('\n').contains(QLatin1String("bindsym"))) << riverShown.join(" | ").toStdString();
    EXPECT_TRUE(riverShown.join('\n').contains(AppInstanceService::commandLine(QStringLiteral("--toggle-dictation")))) << riverShown.join(" | ").toStdString();
    for (const QString& line : riverLines) {
        SCOPED_TRACE(line.toStdString());
        QLabel* label = nullptr;
        for (QLabel* l : view.page()->findChildren<QLabel*>())
            if (l->text() == line)
                label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->font().family(), Theme::themeMono().family());
    }
    for (const char* desktop : {"KDE", "GNOME", "Weston"}) {
        SCOPED_TRACE(desktop);
        EXPECT_EQ(hotkeys.desktopBindingSteps(session(desktop)), session(desktop).hotkeyBindingSteps());
    }
    QProcessEnvironment x11;
    x11.insert("DISPLAY", ":1");
    EXPECT_EQ(hotkeys.desktopBindingSteps(DesktopSession::fromEnvironment(x11)), QStringList());
}

// On Wayland the completion page's quick reference lists only what the desktop's own shortcuts
// run there, with the keys it holds: never the X11 keys, nor Escape for Stop All.
TEST(Onboarding, QuickReferenceOnAWaylandDesktopListsWhatActsThere)
{
    using H = HotkeyManager::Hotkey;
    using Rows = QList<std::pair<QString, QString>>;
    const struct {
        const char* desktop;
        QHash<H, QString> acts; ///< the hotkeys that act, and the keys the desktop tells
        bool toggleOnly;
        const char* unnamed; ///< what a shortcut the desktop names no keys for shows
        Rows rows;
    } cases[] = {
        {"KDE Plasma", {{H::dictation, "Ctrl+Shift+D"}, {H::agent, "Ctrl+Alt+G"}, {H::readAloud, ""}, {H::chat, "Ctrl+Alt+H"}}, false, "Your shortcut",
         {{"Ctrl+Shift+D", "Hold to dictate"}, {"Ctrl+Alt+G", "Agent mode"}, {"Your shortcut", "Read Selection"}}},
        {"sway, its configuration read back", {{H::dictation, "Super+D"}, {H::readAloud, "Super+Shift+R"}}, false, "Not bound in sway yet",
         {{"Super+D", "Hold to dictate"}, {"Super+Shift+R", "Read Selection"}}},
        {"sway, nothing bound", {{H::dictation, ""}, {H::readAloud, ""}}, false, "Not bound in sway yet",
         {{"Not bound in sway yet", "Hold to dictate"}, {"Not bound in sway yet", "Read Selection"}}},
        {"GNOME", {{H::dictation, ""}}, true, "Your shortcut", {{"Your shortcut", "Press to start and stop dictating"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        const auto shortcutOn = [&c](H hotkey) { return c.acts.contains(hotkey) ? std::optional(c.acts.value(hotkey)) : std::nullopt; };
        EXPECT_EQ(desktopQuickReference(shortcutOn, c.toggleOnly, c.unnamed), c.rows);
    }
    // The page shows those rows.
    SetupWorld setup;
    setup.fakes.shortcutOnWayland = [](H hotkey) { return hotkey == H::dictation || hotkey == H::readAloud ? std::optional(QString()) : std::nullopt; };
    OnboardingView& view = setup.openSized();
    view.advance(Step::complete);
    const QStringList shown = setup.pageTexts();
    EXPECT_TRUE(shown.contains("Read Selection")) << shown.join(" | ").toStdString();
    for (const char* absent : {"Esc", "Stop All", "Agent mode", "Right Ctrl hold", "Super+Shift+S"})
        EXPECT_FALSE(shown.contains(absent)) << absent;

    // The page asks the desktop again for its keys (the lines just added to sway's configuration)
    // and shows its answer at once, with no restart.
    EXPECT_TRUE(setup.fakes.calls.contains("rereadShortcuts")) << setup.fakes.calls.join(", ").toStdString();
    setup.fakes.shortcutOnWayland = [](H hotkey) { return hotkey == H::dictation ? std::optional(QString("Super+D")) : std::nullopt; };
    emit setup.fakes.shortcutNotifier.timeout({});
    settle();
    const QStringList answered = setup.pageTexts();
    EXPECT_TRUE(answered.contains("Super+D")) << answered.join(" | ").toStdString();
    EXPECT_FALSE(answered.contains("Read Selection")) << answered.join(" | ").toStdString();
}

// On GNOME, whose shortcuts run a command, setup offers to add the dictation toggle to them and
// then shows the keys GNOME holds; a refusal is shown as the desktop gives it, with the offer
// kept; a shortcut already there is shown, not offered again; settings that can't be read are
// said so, with nothing to press.
TEST(Onboarding, ShortcutPageOnGnomeOffersToAddTheShortcut)
{
    using Held = DesktopShortcutCalls::Held;
    const QString locked = QStringLiteral("GNOME's custom shortcuts are locked on this system, so Quorvel can't add one.");
    struct Case {
        const char* what;
        DesktopShortcutCalls::Found found;
        DesktopShortcutCalls::Added added;
        bool offered;        ///< the add button shows at first
        const char* before;  ///< in the status at first
        const char* after;   ///< in the status (or the problem) once added; null: not pressed
        DesktopShortcutOffer::State end;
    } cases[] = {
        {"added", std::optional<Held>(), Held{QStringLiteral("Ctrl+Alt+D"), QStringLiteral("quorvel --toggle-dictation")}, true,
         "a custom shortcut at Ctrl+Alt+D that runs quorvel --toggle-dictation", "GNOME holds the dictation shortcut: Ctrl+Alt+D",
         DesktopShortcutOffer::State::held},
        {"refused", std::optional<Held>(), std::unexpected(locked), true, "a custom shortcut at Ctrl+Alt+D", "locked on this system",
         DesktopShortcutOffer::State::failed},
        {"already there", std::optional<Held>(Held{QStringLiteral("Super+D"), QStringLiteral("quorvel --toggle-dictation")}),
         std::unexpected(QString()), false, "GNOME holds the dictation shortcut: Super+D", nullptr, DesktopShortcutOffer::State::held},
        {"there without keys", std::optional<Held>(Held{QString(), QStringLiteral("quorvel --toggle-dictation")}), std::unexpected(QString()),
         false, "without keys yet", nullptr, DesktopShortcutOffer::State::held},
        {"settings unreadable", std::unexpected(QStringLiteral("GNOME's keyboard shortcut settings are not installed here")),
         std::unexpected(QString()), false, "not installed here", nullptr, DesktopShortcutOffer::State::absent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupWorld setup;
        setup.fakes.desktopHotkeySteps = DesktopSession::fromEnvironment(
            QProcessEnvironment([] { QProcessEnvironment e; e.insert("WAYLAND_DISPLAY", "wayland-0"); e.insert("XDG_CURRENT_DESKTOP", "GNOME"); return e; }()))
                                             .hotkeyBindingSteps();
        setup.fakes.desktopShortcutFound = c.found;
        setup.fakes.desktopShortcutAdded = c.added;
        OnboardingView& view = setup.openSized();
        view.advance(Step::hotkey);
        settle();
        auto* offer = view.page()->findChild<DesktopShortcutOffer*>();
        ASSERT_NE(offer, nullptr) << "no offer on GNOME's shortcut page";
        EXPECT_TRUE(offer->statusText().contains(QString::fromUtf8(c.before))) << offer->statusText().toStdString();
        EXPECT_EQ(offer->addButton()->isVisibleTo(&view), c.offered);
        // The steps by hand stay beside the offer.
        EXPECT_TRUE(setup.pageTexts().contains(QStringLiteral("Let it run: quorvel --toggle-dictation")));
        if (c.after) {
            QTest::mouseClick(offer->addButton(), Qt::LeftButton);
            settle();
            EXPECT_EQ(setup.fakes.calls.count("addDesktopShortcut"), 1);
            EXPECT_TRUE(setup.pageTexts().join('\n').contains(QString::fromUtf8(c.after))) << setup.pageTexts().join('\n').toStdString();
        }
        EXPECT_EQ(offer->state(), c.end);
        if (c.end == DesktopShortcutOffer::State::failed) {
            EXPECT_TRUE(offer->addButton()->isVisibleTo(&view) && offer->addButton()->isEnabled()) << "no way to try again";
            EXPECT_EQ(offer->addButton()->text(), QStringLiteral("Try Again"));
        }
        if (c.end == DesktopShortcutOffer::State::held)
            EXPECT_FALSE(offer->addButton()->isVisibleTo(&view));
    }
}
