// The Speech Engine, Read Aloud and Models tabs: what each control stores and shows, the voice
// picker's lookup and its Qwen3 alert, cloned-voice removal, the downloaded-model list over a real
// model store, values that outlive the shared instances, and screenshots on the real X server.

#include "State/AppState.h"
#include "Base/Theme.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "Speech/EspeakSynthesizer.h"
#include "UI/Settings/DictationSettingsTab.h"
#include "UI/Settings/ModelsSettingsTab.h"
#include "UI/Settings/ReadAloudSettingsTab.h"

#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Screenshots.h"
#include "SettingsWorld.h"

namespace {
void pick(QComboBox* combo, const QVariant& data)
{
    const int index = SettingsForm::indexOfData(combo, data);
    ASSERT_GE(index, 0) << data.toString().toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void flip(QAbstractButton* box)
{
    box->click();
}

ClonedVoice clonedVoice(const QString& name)
{
    ClonedVoice v;
    v.id = QUuid::createUuid();
    v.name = name;
    v.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    return v;
}

DesignedVoice designedVoice(const QString& name)
{
    DesignedVoice v;
    v.id = QUuid::createUuid();
    v.name = name;
    v.description = "calm";
    v.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    return v;
}

QList<VoiceOption> fakeSystemVoices(int count)
{
    QList<VoiceOption> out;
    for (int i = 0; i < count; ++i)
        out << VoiceOption::system(QStringLiteral("voice-%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Voice %1 (en-US)").arg(i));
    return out;
}

QStringList itemTexts(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i).trimmed();
    return out;
}

bool itemEnabled(const QComboBox* combo, int index)
{
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    return model->item(index)->flags().testFlag(Qt::ItemIsEnabled);
}
}

// ---- Speech Engine ------------------------------------------------------------------------------

TEST(SpeechEngineTab, ShowsDefaultsWithoutStoringAndKeepsUnknownValues)
{
    SettingsWorld w;
    SettingsStore& s = w.world.store();
    const QStringList before = s.keys();
    DictationSettingsTab tab(w.context());
    EXPECT_EQ(s.keys(), before); // nothing stored until a control changes
    auto* language = tab.findChild<QComboBox*>("selectedLanguage");
    ASSERT_TRUE(language);
    EXPECT_EQ(language->currentText(), "English (US)");
    EXPECT_EQ(itemTexts(language), QStringList({"English (US)", "English (UK)", "Spanish", "French", "German", "Japanese",
                                                "Chinese (Simplified)"}));
    s.setString("selectedLanguage", "auto"); // stored by the Language tab
    EXPECT_EQ(language->currentIndex(), -1);
    EXPECT_EQ(s.stringOr("selectedLanguage", ""), "auto");
    pick(language, "ja-JP");
    EXPECT_EQ(s.stringOr("selectedLanguage", ""), "ja-JP");

    // An unknown enhancement mode reads as Proofread and stays stored until a pick.
    s.setString("aiEnhancementMode", "shout");
    auto* mode = tab.findChild<QComboBox*>("aiEnhancementMode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->currentText(), "Proofread");
    EXPECT_EQ(s.stringOr("aiEnhancementMode", ""), "shout");
    for (const char* raw : {"concise", "professional", "friendly", "proofread"}) {
        pick(mode, QString::fromLatin1(raw));
        EXPECT_EQ(s.stringOr("aiEnhancementMode", ""), raw);
    }
    EXPECT_EQ(itemTexts(mode), QStringList({"Proofread", "Make Concise", "Professional Tone", "Friendly Tone"}));
}

// The agent's hold needs key releases and the agent's keys: the X11 grab and the shortcuts
// portal give both; a compositor binding or a desktop command runs only the dictation key.
TEST(SpeechEngineTab, TheAgentCaptionSaysWhetherItsKeysDoAnythingHere)
{
    using Route = DesktopSession::HotkeyRoute;
    const struct {
        Route route;
        bool holds;
    } rows[] = {
        {Route::x11Grab, true},
        {Route::shortcutsPortal, true},
        {Route::compositorBinding, false},
        {Route::customCommand, false},
    };
    for (const auto& row : rows) {
        const QString caption = DictationSettingsTab::agentCaption(row.route);
        EXPECT_EQ(caption.startsWith("Hold Alt+Shift"), row.holds) << int(row.route) << ": " << caption.toStdString();
        EXPECT_EQ(caption.contains("does nothing"), !row.holds) << int(row.route) << ": " << caption.toStdString();
    }
}

TEST(SpeechEngineTab, NestedSwitchesHideWithoutChangingStoredValues)
{
    SettingsWorld w;
    SettingsStore& s = w.world.store();
    DictationSettingsTab tab(w.context());
    QWidget* shellRow = tab.findChild<QWidget*>("row:Enable Shell Commands");
    QWidget* autoRunRow = tab.findChild<QWidget*>("row:Auto-run Safe Commands");
    QWidget* legend = tab.findChild<QWidget*>("safetyLegend");
    ASSERT_TRUE(shellRow && autoRunRow && legend);
    const struct {
        std::optional<bool> agent, shell, autoRun;
        bool shellShown, autoRunShown;
    } cases[] = {
        {{}, {}, {}, true, true},          {false, {}, {}, false, false}, {true, false, true, true, false},
        {false, false, false, false, false}, {true, true, false, true, true},
    };
    for (const auto& c : cases) {
        for (const auto& [key, value] : {std::pair{"agentModeEnabled", c.agent}, std::pair{"agentEnableShellCommands", c.shell},
                                         std::pair{"agentAutoRunSafeCommands", c.autoRun}}) {
            if (value)
                s.setBool(key, *value);
            else
                s.remove(key);
        }
        EXPECT_EQ(shellRow->isVisibleTo(&tab), c.shellShown);
        EXPECT_EQ(autoRunRow->isVisibleTo(&tab), c.autoRunShown);
        EXPECT_TRUE(legend->isVisibleTo(&tab));
    }

    // Switching agent mode off through its switch keeps the shell values; on again shows them.
    s.setBool("agentEnableShellCommands", false);
    auto* agent = tab.findChild<ToggleSwitch*>("agentModeEnabled");
    auto* shell = tab.findChild<ToggleSwitch*>("agentEnableShellCommands");
    ASSERT_TRUE(agent && shell);
    flip(agent);
    EXPECT_FALSE(s.boolOr("agentModeEnabled", true));
    EXPECT_FALSE(shellRow->isVisibleTo(&tab));
    EXPECT_FALSE(s.boolOr("agentEnableShellCommands", true));
    flip(agent);
    EXPECT_TRUE(shellRow->isVisibleTo(&tab));
    EXPECT_FALSE(shell->isChecked());
    EXPECT_FALSE(autoRunRow->isVisibleTo(&tab));

    // The enhancement picker follows its switch; the stored mode stays.
    s.setString("aiEnhancementMode", "friendly");
    QWidget* modeRow = tab.findChild<QWidget*>("row:Enhancement Mode");
    auto* enhance = tab.findChild<ToggleSwitch*>("aiTextEnhancement");
    ASSERT_TRUE(modeRow && enhance);
    EXPECT_FALSE(modeRow->isVisibleTo(&tab));
    flip(enhance);
    EXPECT_TRUE(w.state->dictationSettings().aiTextEnhancement());
    EXPECT_TRUE(modeRow->isVisibleTo(&tab));
    flip(enhance);
    EXPECT_FALSE(modeRow->isVisibleTo(&tab));
    EXPECT_EQ(s.stringOr("aiEnhancementMode", ""), "friendly");
}

// ---- Read Aloud ---------------------------------------------------------------------------------

namespace {
struct ReadAloudWorld {
    SettingsWorld w;
    bool kokoro = true;
    bool qwen3Base = false;
    /// Qwen3, designed and cloned voices speak (false: as on Linux, where they cannot).
    bool voicesRun = true;
    int systemCount = 25;
    ClonedVoice cloned = clonedVoice("My Voice");
    DesignedVoice designed = designedVoice("Narrator");

    ReadAloudSettingsTab::Dependencies sources()
    {
        ReadAloudSettingsTab::Dependencies s;
        s.systemVoices = [this] { return fakeSystemVoices(systemCount); };
        s.kokoroModelPresent = [this] { return kokoro; };
        s.qwen3BasePresent = [this] { return qwen3Base; };
        s.qwen3Runs = voicesRun;
        s.userVoicesRun = voicesRun;
        return s;
    }
    std::unique_ptr<ReadAloudSettingsTab> make()
    {
        w.state->voiceLibrary().setClonedVoices({cloned});
        w.state->voiceLibrary().setDesignedVoices({designed});
        return std::make_unique<ReadAloudSettingsTab>(w.context(), sources());
    }
};
}

TEST(ReadAloudTab, VoiceLookupAndTheQwen3Alert)
{
    const struct {
        const char* id;
        bool kokoro, qwen3Base;
        const char* selected; ///< "default" for none; "" for unchanged
        bool alert;
        bool listed;          ///< the picker shows the voice as chosen
    } cases[] = {
        {"default", true, false, "default", false, true},
        {"kokoro:af_bella", true, false, "kokoro:af_bella", false, true},
        {"kokoro:af_bella", false, false, "", false, true},       // no Kokoro model: no Kokoro voices
        {"system:voice-03", true, false, "system:voice-03", false, true},
        {"system:voice-23", true, false, "system:voice-23", false, false}, // beyond the first 20
        {"qwen3:ryan", true, true, "qwen3:ryan", false, true},      // where Qwen3 speaks
        {"qwen3:ryan", true, false, "", true, true},
        {"cloned", true, false, "cloned", false, true},
        {"designed", true, false, "designed", false, true},
        {"system:nobody", true, false, "", false, true},
        {"", true, false, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.kokoro ? " kokoro" : "") + (c.qwen3Base ? " qwen3" : ""));
        ReadAloudWorld r;
        r.kokoro = c.kokoro;
        r.qwen3Base = c.qwen3Base;
        auto tab = r.make();
        r.w.state->voiceLibrary().setSelectedVoice(VoiceOption::system("voice-01", "Voice 1"));
        auto resolve = [&](const char* text) {
            const QString t = QString::fromLatin1(text);
            if (t == "cloned")
                return VoiceOption::cloned(r.cloned).id();
            if (t == "designed")
                return VoiceOption::designed(r.designed).id();
            return t;
        };
        tab->selectVoiceId(resolve(c.id));
        const QString expected = QString::fromLatin1(c.selected).isEmpty() ? QStringLiteral("system:voice-01") : resolve(c.selected);
        EXPECT_EQ(tab->selectedVoiceId(), expected);
        EXPECT_EQ(tab->showsQwen3DownloadConfirm(), c.alert);
        auto* picker = tab->findChild<QComboBox*>("defaultVoice");
        EXPECT_EQ(picker->currentIndex() >= 0, c.listed);
        if (c.alert) {
            ASSERT_TRUE(tab->qwen3Alert());
            EXPECT_EQ(tab->qwen3Alert()->text(), "Download Qwen3 TTS Model?");
            EXPECT_EQ(tab->pendingQwen3VoiceId(), QString("qwen3:ryan"));
            tab->cancelQwen3Download();
            EXPECT_EQ(tab->selectedVoiceId(), "system:voice-01");
            EXPECT_FALSE(tab->pendingQwen3VoiceId());
            tab->selectVoiceId("qwen3:ryan");
            ASSERT_TRUE(tab->qwen3Alert()->isVisible());
            button(tab->qwen3Alert(), "Download & Select")->click(); // selects, downloads nothing
            SettingsWorld::settleEvents();
            EXPECT_EQ(tab->selectedVoiceId(), "qwen3:ryan");
            EXPECT_FALSE(tab->showsQwen3DownloadConfirm());
            EXPECT_FALSE(tab->pendingQwen3VoiceId());
        }
    }
}

TEST(ReadAloudTab, VoicesThatCannotSpeakHereAreGreyedAndNeverChosen)
{
    ReadAloudWorld r;
    r.voicesRun = false; // Linux: no Qwen3, designed or cloned voice speaks
    auto tab = r.make();
    r.w.state->voiceLibrary().setSelectedVoice(VoiceOption::system("voice-01", "Voice 1"));
    auto* picker = tab->findChild<QComboBox*>("defaultVoice");
    auto* model = qobject_cast<QStandardItemModel*>(picker->model());
    const struct {
        QString id;
        const char* why;
    } rows[] = {
        {"qwen3:ryan", "Qwen3 voices are not available on Linux."},
        {VoiceOption::designed(r.designed).id(), "Speaking with designed voices is not available on Linux."},
        {VoiceOption::cloned(r.cloned).id(), "Speaking with cloned voices is not available on Linux."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        const int index = SettingsForm::indexOfData(picker, row.id);
        ASSERT_GE(index, 0) << "listed";
        EXPECT_FALSE(model->item(index)->isEnabled());
        EXPECT_EQ(model->item(index)->toolTip(), row.why);
        tab->selectVoiceId(row.id);
        EXPECT_EQ(tab->selectedVoiceId(), "system:voice-01");
        EXPECT_FALSE(tab->showsQwen3DownloadConfirm()) << "no download is offered for a voice that cannot speak";
    }
    // One stored by an earlier version: the picker shows the system voice, which reads.
    r.w.state->voiceLibrary().setSelectedVoice(VoiceOption::designed(r.designed));
    tab->loadVoices();
    EXPECT_EQ(picker->currentText(), "System Default");
}

TEST(ReadAloudTab, OutOfTheBoxThePickerShowsTheVoiceThatReads)
{
    // A fresh profile: the default Kokoro voice's model isn't here, so the system voice reads,
    // and the picker says so instead of showing nothing.
    ReadAloudWorld r;
    r.kokoro = false;
    auto tab = r.make();
    ASSERT_TRUE(r.w.state->voiceLibrary().selectedVoice().has_value());
    EXPECT_FALSE(r.w.state->isVoiceModelAvailable(std::nullopt));
    auto* picker = tab->findChild<QComboBox*>("defaultVoice");
    EXPECT_EQ(picker->currentText(), "System Default");
}

TEST(ReadAloudTab, PickerGroupsRateAndStatus)
{
    ReadAloudWorld r;
    r.voicesRun = false; // as on Linux
    auto tab = r.make();
    auto* picker = tab->findChild<QComboBox*>("defaultVoice");
    const QStringList texts = itemTexts(picker);
    QStringList headers;
    for (int i = 0; i < picker->count(); ++i)
        if (!picker->itemData(i).isValid())
            headers << picker->itemText(i);
    EXPECT_EQ(headers, QStringList({"Kokoro AI (English)", "Qwen3 AI (Multilingual)", "Designed Voices", "Cloned Voices", "System Voices"}));
    EXPECT_EQ(texts.first(), "System Default");
    EXPECT_EQ(texts.count("Heart (US)"), 1);
    EXPECT_EQ(tab->kokoroVoices().size(), 11);
    EXPECT_EQ(tab->qwen3Voices().size(), 15);
    EXPECT_TRUE(texts.contains("Ryan (English)"));
    const int systemHeader = texts.indexOf("System Voices");
    EXPECT_EQ(picker->count() - systemHeader - 1, 20);
    EXPECT_EQ(texts.last(), "Voice 19 (en-US)");
    // Qwen3 speakers cannot be picked here.
    const int ryan = texts.indexOf("Ryan (English)");
    EXPECT_FALSE(itemEnabled(picker, ryan));
    EXPECT_EQ(picker->itemData(ryan, Qt::ToolTipRole).toString(), "Qwen3 voices are not available on Linux.");
    EXPECT_TRUE(itemEnabled(picker, texts.indexOf("Heart (US)")));

    // A model downloaded while the tab is open adds the Kokoro group only when the tab is read again.
    r.kokoro = false;
    EXPECT_EQ(tab->kokoroVoices().size(), 11);
    tab->loadVoices();
    EXPECT_TRUE(tab->kokoroVoices().isEmpty());
    EXPECT_FALSE(itemTexts(picker).contains("Kokoro AI (English)"));

    // The rate: 0.5 to 2.0 in tenths, one decimal and "x".
    auto* slider = tab->findChild<QSlider*>("speechRate");
    auto* value = tab->findChild<QLabel*>("speechRateValue");
    ASSERT_TRUE(slider && value);
    EXPECT_EQ(value->text(), "1.0x");
    EXPECT_EQ(slider->minimum(), 5);
    EXPECT_EQ(slider->maximum(), 20);
    slider->setValue(25);
    EXPECT_DOUBLE_EQ(r.w.state->readAloudStatus().speechRate(), 2.0);
    EXPECT_EQ(value->text(), "2.0x");
    slider->setValue(1);
    EXPECT_DOUBLE_EQ(r.w.state->readAloudStatus().speechRate(), 0.5);
    EXPECT_EQ(value->text(), "0.5x");
    slider->setValue(13);
    EXPECT_DOUBLE_EQ(r.w.state->readAloudStatus().speechRate(), 1.3);
    for (const auto& [rate, text] : {std::pair{1.0, "1.0x"}, std::pair{0.5, "0.5x"}, std::pair{2.0, "2.0x"}, std::pair{1.26, "1.3x"}})
        EXPECT_EQ(ReadAloudSettingsTab::rateText(rate), text);

    // Highlighting: on when absent, stored when switched.
    auto* highlight = tab->findChild<ToggleSwitch*>("highlightWords");
    ASSERT_TRUE(highlight);
    EXPECT_TRUE(highlight->isChecked());
    flip(highlight);
    EXPECT_FALSE(r.w.world.store().boolOr("highlightWords", true));

    // The status row: any downloaded model counts.
    EXPECT_TRUE(labelTexts(tab.get()).contains("No AI models downloaded"));
    button(tab.get(), "Download")->click();
    EXPECT_TRUE(r.w.state->windowState().showModelDownload());
    r.w.state->modelSelection().setDownloadedModels({"gemma-4-e2b-it-qat-4bit"});
    SettingsWorld::settleEvents();
    EXPECT_TRUE(labelTexts(tab.get()).contains("AI models ready"));
    EXPECT_FALSE(labelTexts(tab.get()).contains("No AI models downloaded"));
}

TEST(ReadAloudTab, DeletingTheDefaultClonedVoiceFallsBackToTheSystemDefault)
{
    ReadAloudWorld r;
    ClonedVoice other = clonedVoice("Second Voice");
    auto tab = r.make();
    r.w.state->voiceLibrary().setClonedVoices({r.cloned, other});
    auto* picker = tab->findChild<QComboBox*>("defaultVoice");
    const QString id = VoiceOption::cloned(r.cloned).id();
    pick(picker, id);
    EXPECT_EQ(r.w.state->voiceLibrary().selectedVoice()->id(), id);
    EXPECT_EQ(r.w.world.store().stringOr("selectedVoiceId", ""), id);
    SettingsWorld::settleEvents();
    EXPECT_TRUE(labelTexts(tab.get()).contains("Selected as default"));

    // Deleting another voice keeps the default.
    tab->findChild<QToolButton*>("deleteClonedVoice:" + VoiceOption::cloned(other).id())->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(r.w.state->voiceLibrary().selectedVoice()->id(), id);
    EXPECT_EQ(SettingsForm::indexOfData(picker, VoiceOption::cloned(other).id()), -1);

    tab->findChild<QToolButton*>("deleteClonedVoice:" + id)->click();
    SettingsWorld::settleEvents();
    EXPECT_TRUE(r.w.state->voiceLibrary().clonedVoices().isEmpty());
    EXPECT_FALSE(r.w.state->voiceLibrary().selectedVoice()); // the system default, not a voice whose files are gone
    EXPECT_EQ(picker->currentText(), "System Default");
    EXPECT_FALSE(itemTexts(picker).contains("Cloned Voices"));
    EXPECT_TRUE(labelTexts(tab.get()).contains(ReadAloudSettingsTab::clonedVoicesEmptyText()));
    EXPECT_FALSE(labelTexts(tab.get()).contains("Selected as default"));
}

TEST(ReadAloudTab, ListsTheInstalledEspeakVoices)
{
    SettingsWorld w;
    const QList<SystemVoice> installed = EspeakSynthesizer::listVoices();
    ASSERT_FALSE(installed.isEmpty());
    ReadAloudSettingsTab tab(w.context());
    ASSERT_EQ(tab.systemVoices().size(), installed.size());
    bool english = false;
    for (const VoiceOption& v : tab.systemVoices())
        english = english || v.name().contains("(en");
    EXPECT_TRUE(english);
    auto* picker = tab.findChild<QComboBox*>("defaultVoice");
    const int header = picker->findText("System Voices");
    ASSERT_GE(header, 0);
    EXPECT_EQ(picker->count() - header - 1, std::min<int>(installed.size(), 20));
    // Picking a real voice stores its id.
    const QString first = picker->itemData(header + 1).toString();
    ASSERT_TRUE(first.startsWith("system:"));
    pick(picker, first);
    EXPECT_EQ(w.world.store().stringOr("selectedVoiceId", ""), first);
}

// ---- Models -------------------------------------------------------------------------------------

TEST(ModelsTab, TheMemoryTiersAreTheCataloguesOwn)
{
    // The same numbers as the setup shows next to each model ("18GB+ RAM"), from one catalogue.
    const QList<ModelDefinition> llms = ModelDefinition::models(ModelCategory::llm);
    const QString tiers = ModelsSettingsTab::memoryTiers(llms);
    for (const ModelDefinition& m : llms)
        if (!m.isHidden && m.minRAMGB && m.name.startsWith("Gemma 4 "))
            EXPECT_TRUE(tiers.contains(QString("(%1GB+)").arg(*m.minRAMGB))) << tiers.toStdString() << " lacks " << m.id.toStdString();
    EXPECT_TRUE(tiers.startsWith(ModelDefinition::defaultModel(ModelCategory::llm)->name.section(' ', 2, 2))) << tiers.toStdString();
    for (const ModelDefinition& m : ModelDefinition::allModels())
        EXPECT_FALSE(m.description.contains("Mac")) << m.id.toStdString() << ": " << m.description.toStdString();
}

TEST(ModelsTab, RulesForActiveModelsListsAndTexts)
{
    auto def = [](const char* id, ModelCategory c) {
        ModelDefinition d;
        d.id = id;
        d.name = QString::fromLatin1(id).toUpper();
        d.category = c;
        return d;
    };
    const struct {
        ModelCategory category;
        const char* id;
        bool active;
    } activeCases[] = {
        {ModelCategory::stt, "s", true},   {ModelCategory::stt, "t", false}, {ModelCategory::tts, "t", true},
        {ModelCategory::voiceClone, "v", true}, {ModelCategory::llm, "l", true}, {ModelCategory::llm, "s", false},
        {ModelCategory::stt, "S", false},
    };
    for (const auto& c : activeCases)
        EXPECT_EQ(ModelsSettingsTab::isActive(def(c.id, c.category), "s", "t", "v", "l"), c.active) << c.id;

    // Sorted by id; an id without an entry gets no row.
    const QList<ModelDefinition> rows = ModelsSettingsTab::downloadedEntries(
        {"whisper-small-mlx", "no-such-model", "kokoro-mlx", "gemma-4-e2b-it-qat-4bit"},
        [](const QString& id) { return ModelDefinition::find(id); });
    QStringList ids;
    for (const auto& m : rows)
        ids << m.id;
    EXPECT_EQ(ids, QStringList({"gemma-4-e2b-it-qat-4bit", "kokoro-mlx", "whisper-small-mlx"}));

    // Language models only with an MLX id or a GGUF file.
    ModelDefinition bare = def("bare", ModelCategory::llm);
    ModelDefinition mlx = def("mlx", ModelCategory::llm);
    mlx.mlxModelId = "mlx-community/x";
    ModelDefinition gguf = def("gguf", ModelCategory::llm);
    gguf.ggufFilename = "x.gguf";
    const QList<ModelDefinition> options = ModelsSettingsTab::pickerOptions(ModelCategory::llm, {bare, mlx, def("stt", ModelCategory::stt), gguf});
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].id, "mlx");
    EXPECT_EQ(options[1].id, "gguf");
    EXPECT_TRUE(ModelsSettingsTab::pickerOptions(ModelCategory::voiceClone, ModelDefinition::visibleModels()).isEmpty());

    const ModelDefinition whisper = *ModelDefinition::find("whisper-small-mlx");
    const ModelDefinition qwen = *ModelDefinition::find("qwen3-tts-1.7b");
    EXPECT_EQ(ModelsSettingsTab::optionText(whisper, true, false), "Whisper Small (not downloaded)");
    EXPECT_EQ(ModelsSettingsTab::optionText(whisper, true, true), "Whisper Small");
    EXPECT_EQ(ModelsSettingsTab::optionText(whisper, false, false), "Whisper Small");
    EXPECT_EQ(ModelsSettingsTab::optionText(qwen, false, false), QString::fromUtf8("Qwen3 TTS 1.7B \u2014 Not available on Linux"));

    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {{0, "0 bytes"}, {340000000, "340 MB"}, {481000000, "481 MB"}, {3400000000, "3.40 GB"}};
    for (const auto& c : sizes)
        EXPECT_EQ(ModelsSettingsTab::sizeText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(ModelsSettingsTab::fillerWordsCaption(), "Removes um, uh, ah, er, \"you know\", etc. from transcripts and subtitles");
}

namespace {
/// The tab over a real model store in the test's home: two models with files on disk.
struct ModelsWorld {
    SettingsWorld w;
    ModelManager manager{w.world.store(), w.world.clock};

    ModelsWorld()
    {
        install("whisper-small-mlx", 1200);
        install("gemma-4-e2b-it-qat-4bit", 3400);
        sync();
        w.state->refreshDownloadedModels();
    }
    void install(const QString& id, int bytes)
    {
        const ModelDefinition m = *ModelDefinition::find(id, &w.world.store());
        const QString folder = manager.modelFolder(id);
        QDir().mkpath(folder);
        for (const QString& f : m.requiredFiles) {
            QDir().mkpath(QFileInfo(folder + "/" + f).absolutePath());
            QFile file(folder + "/" + f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
        }
    }
    void sync()
    {
        manager.rescanDownloadedModels();
        w.world.models.onDisk = manager.downloadedModels();
    }
    ModelsSettingsTab::Dependencies store()
    {
        ModelsSettingsTab::Dependencies s;
        s.totalDiskUsage = [this] { return manager.totalDiskUsage(); };
        s.deleteModel = [this](const QString& id) {
            auto removed = manager.deleteModel(id);
            sync();
            return removed;
        };
        return s;
    }
};
}

TEST(ModelsTab, DownloadedModelsAreListedCountedAndDeletedAfterConfirmation)
{
    ModelsWorld m;
    ASSERT_EQ(m.w.state->modelSelection().downloadedModels(), QSet<QString>({"whisper-small-mlx", "gemma-4-e2b-it-qat-4bit"}));
    m.w.state->modelSelection().setSelectedSTTModel("whisper-small-mlx");
    m.w.state->modelSelection().setSelectedLLMModel("gemma-4-e4b-it-qat-4bit");
    ModelsSettingsTab tab(m.w.context(), m.store());
    EXPECT_EQ(tab.findChild<QLabel*>("Models Downloaded")->text(), "2");
    EXPECT_EQ(tab.findChild<QLabel*>("Storage Used")->text(), ModelsSettingsTab::sizeText(m.manager.totalDiskUsage()));
    EXPECT_GT(m.manager.totalDiskUsage(), 4000);
    QStringList ids;
    for (DownloadedModelRow* row : tab.rows())
        ids << row->model().id;
    EXPECT_EQ(ids, QStringList({"gemma-4-e2b-it-qat-4bit", "whisper-small-mlx"}));

    // The active speech model cannot be deleted until another one is chosen.
    DownloadedModelRow* whisper = tab.modelRow("whisper-small-mlx");
    ASSERT_TRUE(whisper);
    EXPECT_FALSE(whisper->deleteButton()->isEnabled());
    EXPECT_EQ(whisper->deleteButton()->toolTip(), "Cannot delete active model");
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect*>(whisper->deleteButton()->graphicsEffect())->opacity(), 0.4);
    auto* stt = tab.picker(ModelCategory::stt);
    EXPECT_TRUE(itemTexts(stt).contains("Parakeet V3 (Recommended) (not downloaded)"));
    EXPECT_EQ(stt->currentText(), "Whisper Small");
    pick(stt, "parakeet-tdt-v3");
    EXPECT_EQ(m.w.state->modelSelection().selectedSTTModel(), "parakeet-tdt-v3");
    EXPECT_TRUE(whisper->deleteButton()->isEnabled());
    EXPECT_EQ(whisper->deleteButton()->toolTip(), "Delete model");

    // Cancel changes nothing.
    whisper->deleteButton()->click();
    ASSERT_TRUE(whisper->confirmation());
    EXPECT_TRUE(whisper->showsDeleteConfirmation());
    EXPECT_EQ(whisper->confirmation()->text(), "Delete Whisper Small?");
    EXPECT_EQ(whisper->confirmation()->informativeText(),
              "This will free up 481 MB of disk space. You can re-download the model later if needed.");
    whisper->cancelDelete();
    EXPECT_FALSE(whisper->showsDeleteConfirmation());
    EXPECT_TRUE(m.w.state->modelSelection().downloadedModels().contains("whisper-small-mlx"));

    // Delete: busy until the store has answered, then the row and its files are gone.
    const QString folder = m.manager.modelFolder("whisper-small-mlx");
    whisper->deleteButton()->click();
    whisper->confirmDelete();
    EXPECT_TRUE(whisper->isDeleting());
    EXPECT_FALSE(whisper->deleteButton()->isVisible());
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab.modelRow("whisper-small-mlx"); }));
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_EQ(tab.findChild<QLabel*>("Models Downloaded")->text(), "1");
    EXPECT_TRUE(itemTexts(stt).contains("Whisper Small (not downloaded)"));

    // A failed removal keeps the row, which shows its trash again.
    m.manager.setPathRemover([](const QString&) { return false; });
    m.w.state->modelSelection().setSelectedLLMModel("gemma-4-e4b-it-qat-4bit");
    DownloadedModelRow* gemma = tab.modelRow("gemma-4-e2b-it-qat-4bit");
    ASSERT_TRUE(gemma);
    gemma->deleteButton()->click();
    gemma->confirmDelete();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !gemma->isDeleting(); }));
    EXPECT_EQ(tab.modelRow("gemma-4-e2b-it-qat-4bit"), gemma);
    EXPECT_TRUE(gemma->deleteButton()->isVisibleTo(&tab));
    // ... and says why, as the Models screen does.
    ASSERT_TRUE(m.w.state->notices().errorToast().has_value());
    EXPECT_TRUE(m.w.state->notices().errorToast()->startsWith("Couldn’t delete Gemma")) << m.w.state->notices().errorToast()->toStdString();

    // The last one goes: the section goes and the count reads 0.
    m.manager.setPathRemover({});
    gemma->deleteButton()->click();
    gemma->confirmDelete();
    ASSERT_TRUE(TestSupport::waitFor([&] { return tab.rows().isEmpty(); }));
    EXPECT_EQ(tab.findChild<QLabel*>("Models Downloaded")->text(), "0");
    EXPECT_FALSE(tab.findChild<QWidget*>("downloadedModels")->isVisibleTo(&tab));
}

TEST(ModelsTab, UnknownIdsPickersProviderAndFillerWords)
{
    SettingsWorld w;
    SettingsStore& s = w.world.store();
    w.world.models.onDisk = {"no-such-model"};
    w.state->refreshDownloadedModels();
    s.setBool("useAppleIntelligenceForAgent", true); // stored before the tab opened
    s.setString("selectedTTSModel", "gone-model");
    ModelsSettingsTab::Dependencies store;
    store.totalDiskUsage = [] { return qint64(0); };
    ModelsSettingsTab tab(w.context(), store);
    EXPECT_EQ(tab.findChild<QLabel*>("Models Downloaded")->text(), "1");
    EXPECT_TRUE(tab.rows().isEmpty());
    EXPECT_TRUE(tab.findChild<QWidget*>("downloadedModels")->isVisibleTo(&tab));

    EXPECT_EQ(tab.picker(ModelCategory::tts)->currentIndex(), -1);
    EXPECT_EQ(tab.picker(ModelCategory::voiceClone)->count(), 0);
    EXPECT_TRUE(itemTexts(tab.picker(ModelCategory::tts)).contains(QString::fromUtf8("Qwen3 TTS 1.7B \u2014 Not available on Linux")));
    EXPECT_TRUE(itemTexts(tab.picker(ModelCategory::tts)).contains("Kokoro TTS (Recommended)"));
    auto* description = tab.findChild<QLabel*>("llmDescription");
    EXPECT_FALSE(description->text().isEmpty()); // the default Gemma tier
    w.state->modelSelection().setSelectedLLMModel("gemma-4-e2b-base-q4km"); // hidden: not offered, no description
    EXPECT_TRUE(description->text().isEmpty());
    EXPECT_EQ(tab.picker(ModelCategory::llm)->currentIndex(), -1);

    // The provider: only the local model is offered; the stored true stays until it changes.
    auto* provider = tab.findChild<QComboBox*>("useAppleIntelligenceForAgent");
    auto* footer = tab.findChild<QLabel*>("providerFooter");
    EXPECT_EQ(provider->count(), 1);
    EXPECT_EQ(provider->currentIndex(), -1);
    EXPECT_TRUE(s.boolOr("useAppleIntelligenceForAgent", false));
    EXPECT_EQ(footer->text(), ModelsSettingsTab::providerFooter(true));
    s.setBool("useAppleIntelligenceForAgent", false);
    s.setBool("useAppleIntelligenceForAgent", true); // a change while shown is set back
    EXPECT_FALSE(s.boolOr("useAppleIntelligenceForAgent", true));
    EXPECT_EQ(provider->currentText(), "On-Device (llama.cpp)"); // the engine that runs the local models here
    EXPECT_EQ(footer->text(), "Agent mode uses the LLM model selected above. The system language model is not available on Linux.");

    auto* filler = tab.findChild<ToggleSwitch*>("removeFillerWords");
    auto* caption = tab.findChild<QLabel*>("fillerWordsCaption");
    EXPECT_TRUE(filler->isChecked());
    EXPECT_TRUE(caption->isVisibleTo(&tab));
    flip(filler);
    EXPECT_FALSE(s.boolOr("removeFillerWords", true));
    EXPECT_FALSE(caption->isVisibleTo(&tab));

    button(&tab, "Manage Models...")->click();
    EXPECT_TRUE(w.state->windowState().showModelDownload());
}

// ---- values outlive the shared instances --------------------------------------------------------

TEST(VoiceAndModelTabs, ValuesSurviveRebuildingTheSharedInstances)
{
    QString systemVoice;
    {
        SharedRegistry::reset();
        AppState& state = AppState::shared();
        std::unique_ptr<SettingsView> view(SettingsView::makeShared(state));
        view->setSelectedTab(SettingsTab::dictation);
        auto* speech = qobject_cast<DictationSettingsTab*>(view->detail());
        ASSERT_TRUE(speech);
        pick(speech->findChild<QComboBox*>("selectedLanguage"), "de-DE");
        flip(speech->findChild<ToggleSwitch*>("agentAutoRunSafeCommands"));
        flip(speech->findChild<ToggleSwitch*>("aiTextEnhancement"));
        pick(speech->findChild<QComboBox*>("aiEnhancementMode"), "concise");

        view->setSelectedTab(SettingsTab::readAloud);
        auto* read = qobject_cast<ReadAloudSettingsTab*>(view->detail());
        ASSERT_TRUE(read);
        read->findChild<QSlider*>("speechRate")->setValue(15);
        flip(read->findChild<ToggleSwitch*>("highlightWords"));
        auto* voices = read->findChild<QComboBox*>("defaultVoice");
        systemVoice = voices->itemData(voices->findText("System Voices") + 1).toString();
        ASSERT_TRUE(systemVoice.startsWith("system:"));
        pick(voices, systemVoice);

        view->setSelectedTab(SettingsTab::models);
        auto* models = qobject_cast<ModelsSettingsTab*>(view->detail());
        ASSERT_TRUE(models);
        flip(models->findChild<ToggleSwitch*>("removeFillerWords"));
        pick(models->picker(ModelCategory::stt), "whisper-small-mlx");
        pick(models->picker(ModelCategory::llm), "gemma-4-12b-it-qat-4bit");
    }
    SharedRegistry::reset();
    AppState& state = AppState::shared();
    std::unique_ptr<SettingsView> view(SettingsView::makeShared(state));
    view->setSelectedTab(SettingsTab::dictation);
    auto* speech = qobject_cast<DictationSettingsTab*>(view->detail());
    EXPECT_EQ(speech->findChild<QComboBox*>("selectedLanguage")->currentText(), "German");
    EXPECT_FALSE(speech->findChild<ToggleSwitch*>("agentAutoRunSafeCommands")->isChecked());
    EXPECT_TRUE(speech->findChild<ToggleSwitch*>("aiTextEnhancement")->isChecked());
    EXPECT_EQ(speech->findChild<QComboBox*>("aiEnhancementMode")->currentText(), "Make Concise");

    view->setSelectedTab(SettingsTab::readAloud);
    auto* read = qobject_cast<ReadAloudSettingsTab*>(view->detail());
    EXPECT_EQ(read->findChild<QLabel*>("speechRateValue")->text(), "1.5x");
    EXPECT_FALSE(read->findChild<ToggleSwitch*>("highlightWords")->isChecked());
    ASSERT_TRUE(state.voiceLibrary().selectedVoice());
    EXPECT_EQ(state.voiceLibrary().selectedVoice()->id(), systemVoice);
    EXPECT_EQ(read->findChild<QComboBox*>("defaultVoice")->currentData().toString(), systemVoice);

    view->setSelectedTab(SettingsTab::models);
    auto* models = qobject_cast<ModelsSettingsTab*>(view->detail());
    EXPECT_FALSE(models->findChild<ToggleSwitch*>("removeFillerWords")->isChecked());
    EXPECT_EQ(models->picker(ModelCategory::stt)->currentData().toString(), "whisper-small-mlx");
    EXPECT_EQ(models->picker(ModelCategory::llm)->currentData().toString(), "gemma-4-12b-it-qat-4bit");
}

// ---- screenshots --------------------------------------------------------------------------------

TEST(SettingsScreenshots, SpeechEngineReadAloudAndModels)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    SettingsWorld w;
    w.world.store().setBool("aiTextEnhancement", true);
    ClonedVoice mine = clonedVoice("My Voice");
    w.state->voiceLibrary().setClonedVoices({mine, clonedVoice("Studio Take")});
    w.state->voiceLibrary().setSelectedVoice(VoiceOption::cloned(mine));
    w.world.models.onDisk = {"parakeet-tdt-v3", "kokoro-mlx", "gemma-4-e4b-it-qat-4bit", "whisper-small-mlx"};
    w.state->refreshDownloadedModels();
    SettingsView& view = w.open();
    view.resize(900, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const auto& [tab, name] : {std::pair{SettingsTab::dictation, "settings-tab-speech-engine"},
                                    std::pair{SettingsTab::readAloud, "settings-tab-read-aloud"},
                                    std::pair{SettingsTab::models, "settings-tab-models"}}) {
        view.setSelectedTab(tab);
        SettingsWorld::settleEvents();
        Screenshots::expectLooksRight(Screenshots::shoot(&view, name), accent, name);
    }
    // The downloaded models at the foot of the Models tab.
    auto* models = qobject_cast<ModelsSettingsTab*>(view.detail());
    ASSERT_TRUE(models);
    EXPECT_EQ(models->rows().size(), 4);
    models->verticalScrollBar()->setValue(models->verticalScrollBar()->maximum());
    Screenshots::expectLooksRight(Screenshots::shoot(&view, "settings-tab-models-downloaded"), accent, "downloaded models");
}
