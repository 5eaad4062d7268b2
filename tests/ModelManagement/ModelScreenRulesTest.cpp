// The model screens' rules over the real catalogue and small hand-made lists: progress figures,
// card states and buttons, the lists each screen shows, search, storage and the picker's lists.

#include "Models/ModelDefinition.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "UI/Kit/ModelScreenRules.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace R = ModelScreenRules;
using DS = R::DownloadState;

namespace {
DownloadProgress progress(qint64 done, qint64 total, std::optional<QString> failure = std::nullopt)
{
    return DownloadProgress{"m", done, total, false, failure};
}
ModelDefinition model(const QString& id, ModelCategory category, qint64 size = 100, bool isDefault = false,
                      const QString& description = QString())
{
    ModelDefinition m;
    m.id = id;
    m.name = id;
    m.category = category;
    m.size = size;
    m.isDefault = isDefault;
    m.description = description;
    return m;
}
QStringList ids(const QList<ModelDefinition>& list)
{
    QStringList out;
    for (const auto& m : list)
        out << m.id;
    return out;
}
R::IsDownloaded in(QSet<QString> set)
{
    return [set](const QString& id) { return set.contains(id); };
}

class ModelScreenRulesTest : public ::testing::Test {
protected:
    void SetUp() override { settings = &SharedRegistry::install(std::make_unique<SettingsStore>()); }
    QList<ModelDefinition> visible() const { return ModelDefinition::visibleModels(settings); }
    SettingsStore* settings = nullptr;
};
}

TEST(ModelScreenRules, ProgressFiguresNeverDivideByZeroAndStopAtAHundred)
{
    struct Case {
        qint64 done, total;
        int percent;
        double fraction;
        double smallBar; // of 60 points
    };
    const Case cases[] = {
        {0, 1, 0, 0.0, 0},        // the first entry of a download: 0 of 1 bytes
        {0, 0, 0, 0.0, 0},        // no total yet
        {500, 0, 0, 0.0, 0},      // bytes but no total: still 0, no division
        {250, 1000, 25, 0.25, 15},
        {999, 1000, 99, 0.999, 59.94}, // dropped, not rounded
        {1000, 1000, 100, 1.0, 60},
        {1500, 1000, 100, 1.0, 60},    // more than announced: full
        {-10, 1000, 0, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << "/" << c.total);
        EXPECT_EQ(R::percent(progress(c.done, c.total)), c.percent);
        EXPECT_DOUBLE_EQ(R::fractionDone(progress(c.done, c.total)), c.fraction);
        EXPECT_NEAR(R::barWidth(progress(c.done, c.total), 60), c.smallBar, 1e-9);
    }
}

TEST(ModelScreenRules, SheetCardStateFollowsDiskThenEntryThenAvailability)
{
    struct Case {
        bool downloaded;
        std::optional<DownloadProgress> entry;
        bool available;
        R::CardState state;
    };
    const Case cases[] = {
        {true, std::nullopt, true, R::CardState::onDisk},
        {true, progress(5, 10), true, R::CardState::onDisk}, // on disk wins; the bar still shows below
        {false, progress(5, 10), true, R::CardState::downloading},
        {false, progress(5, 10, QString("HTTP 404")), true, R::CardState::failed}, // not spinning as if running
        {false, std::nullopt, true, R::CardState::absent},
        {false, std::nullopt, false, R::CardState::unavailable},
        {false, progress(0, 1, QString("This model is not available")), false, R::CardState::failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::cardState(c.downloaded, c.entry, c.available), c.state);
}

TEST(ModelScreenRules, SetDefaultIsOfferedUnlessTheModelIsSelectedEvenForTheCatalogueDefault)
{
    EXPECT_TRUE(R::offersSetDefault("parakeet-tdt-v3", "whisper-small-mlx")); // the default, after another was chosen
    EXPECT_FALSE(R::offersSetDefault("whisper-small-mlx", "whisper-small-mlx"));
    EXPECT_TRUE(R::offersSetDefault("whisper-small-mlx", "no-longer-in-catalogue"));
}

TEST_F(ModelScreenRulesTest, SheetStepsAndTheCollapsedSectionFollowTheCatalogue)
{
    const R::Steps all = R::steps(visible());
    EXPECT_TRUE(all.otherSpeechModels);
    EXPECT_TRUE(all.prediction);
    EXPECT_TRUE(all.voice);

    // Only Parakeet speech entries, language models without a runnable file: no list, no step 2.
    ModelDefinition llm = model("plain-llm", ModelCategory::llm);
    const R::Steps few = R::steps({model("parakeet-tdt-v3", ModelCategory::stt), llm, model("kokoro-mlx", ModelCategory::tts)});
    EXPECT_FALSE(few.otherSpeechModels);
    EXPECT_FALSE(few.prediction);
    EXPECT_TRUE(few.voice);
    llm.ggufFilename = "x.gguf";
    EXPECT_TRUE(R::steps({llm}).prediction);

    // With the selected Parakeet V3 the section shows it and offers the other six.
    const auto list = R::sectionModels(ModelDefinition::featuredModels(ModelCategory::stt, {}, QString("parakeet-tdt-v3"), settings));
    ASSERT_EQ(list.size(), 7);
    EXPECT_EQ(list.first().id, "parakeet-tdt-v3");
    EXPECT_EQ(R::expandLabel(false, int(list.size()) - 1, QString("other speech-to-text models"), ModelCategory::stt),
              "Show 6 other speech-to-text models");
    // A stale selected id: the first downloaded model leads, else the default.
    EXPECT_EQ(R::sectionModels(ModelDefinition::featuredModels(ModelCategory::stt, {"whisper-small-mlx"}, QString("gone"), settings)).first().id,
              "whisper-small-mlx");
    EXPECT_EQ(R::sectionModels(ModelDefinition::featuredModels(ModelCategory::stt, {}, QString("gone"), settings)).first().id, "parakeet-tdt-v3");

    EXPECT_EQ(R::expandLabel(true, 6, std::nullopt, ModelCategory::stt), "Hide other models");
    EXPECT_EQ(R::expandLabel(false, 2, std::nullopt, ModelCategory::llm), "Show 2 other AI Summarization models");
}

TEST(ModelScreenRules, ParakeetCardIsReadyOnlyForTheVersionTheEngineHolds)
{
    struct Case {
        QString card, selected;
        std::optional<QString> loaded;
        bool busy;
        R::ParakeetAction action;
    };
    const QString v3 = "parakeet-tdt-v3", v2 = "parakeet-tdt-v2";
    const Case cases[] = {
        {v3, v3, v3, false, R::ParakeetAction::ready},
        {v3, v3, v2, false, R::ParakeetAction::preload}, // V2 loaded does not make V3 ready
        {v3, v3, std::nullopt, false, R::ParakeetAction::preload},
        {v2, v3, v3, false, R::ParakeetAction::select},
        {v3, "whisper-small-mlx", v3, false, R::ParakeetAction::select},
        {v3, v3, v3, true, R::ParakeetAction::busy},
        {v2, v3, std::nullopt, true, R::ParakeetAction::busy},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::parakeetAction(c.card, c.selected, c.loaded, c.busy), c.action) << c.card.toStdString() << " " << c.selected.toStdString();
    EXPECT_EQ(R::parakeetToggleLabel(false, 1), "Show 1 other Parakeet version");
    EXPECT_EQ(R::parakeetToggleLabel(false, 2), "Show 2 other Parakeet versions");
    EXPECT_EQ(R::parakeetToggleLabel(true, 1), "Hide other versions");
}

TEST_F(ModelScreenRulesTest, CategoriesWithoutModelsAreLeftOutAndTheSelectionMovesToTheFirstThatHasSome)
{
    const auto all = visible();
    EXPECT_EQ(R::availableCategories(all), (QList<ModelCategory>{ModelCategory::stt, ModelCategory::tts, ModelCategory::llm}));
    EXPECT_EQ(ids(R::categoryModels(ModelCategory::llm, all)),
              (QStringList{"gemma-4-e2b-it-qat-4bit", "gemma-4-e4b-it-qat-4bit", "gemma-4-12b-it-qat-4bit"}));
    EXPECT_TRUE(R::categoryModels(ModelCategory::llm, {model("plain-llm", ModelCategory::llm)}).isEmpty());

    EXPECT_EQ(R::correctedCategory(ModelCategory::voiceClone, R::availableCategories(all)), ModelCategory::stt);
    EXPECT_EQ(R::correctedCategory(ModelCategory::llm, R::availableCategories(all)), ModelCategory::llm);
    EXPECT_EQ(R::correctedCategory(ModelCategory::llm, {}), ModelCategory::llm);
}

TEST(ModelScreenRules, HeroIsTheSelectedThenFirstDownloadedThenDefaultThenFirst)
{
    const QList<ModelDefinition> list{model("a", ModelCategory::stt), model("b", ModelCategory::stt, 100, true),
                                      model("c", ModelCategory::stt), model("d", ModelCategory::stt)};
    struct Case {
        QString active;
        QSet<QString> downloaded;
        QString hero;
    };
    const Case cases[] = {
        {"c", {"d"}, "c"},
        {"stale-id", {"d", "c"}, "c"}, // catalogue order, not set order
        {"stale-id", {}, "b"},
        {"", {}, "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::heroModel(list, c.active, in(c.downloaded))->id, c.hero) << c.active.toStdString();
    EXPECT_EQ(R::heroModel({model("x", ModelCategory::tts), model("y", ModelCategory::tts)}, "", in({}))->id, "x");
    EXPECT_FALSE(R::heroModel({}, "a", in({"a"})));
}

TEST(ModelScreenRules, SearchIsCaseInsensitiveUntrimmedAndCoversDescriptions)
{
    const QList<ModelDefinition> list{model("Whisper Small", ModelCategory::stt, 1, false, "Fastest, good for quick notes"),
                                      model("Parakeet V3", ModelCategory::stt, 1, false, "Ultra-fast STT"),
                                      model("Whisper Large", ModelCategory::stt, 1, false, "Highest accuracy")};
    struct Case {
        QString query;
        QStringList result;
    };
    const Case cases[] = {
        {"", {"Whisper Small", "Parakeet V3", "Whisper Large"}},
        {"WHISPER", {"Whisper Small", "Whisper Large"}},
        {"fast", {"Whisper Small", "Parakeet V3"}},            // in descriptions
        {"whisper ", {"Whisper Small", "Whisper Large"}},      // the space is part of the query
        {"small ", {}},                                        // ... so a trailing space can miss
        {"nothing like it", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(R::filteredModels(list, c.query)), c.result) << '"' << c.query.toStdString() << '"';
    EXPECT_EQ(R::noMatchText("small "), "No models match \"small \"");
}

TEST(ModelScreenRules, StorageSumsCatalogueSizesOfRunnableModels)
{
    const QList<ModelDefinition> list{model("a", ModelCategory::stt, 300), model("b", ModelCategory::tts, 700),
                                      model("plain-llm", ModelCategory::llm, 5000)}; // not runnable: not counted
    const R::Storage s = R::storage(list, in({"b"}));
    EXPECT_EQ(s.totalBytes, 1000);
    EXPECT_EQ(s.downloadedBytes, 700);
    EXPECT_DOUBLE_EQ(s.fill(110), 77);
    const R::Storage none = R::storage({}, in({}));
    EXPECT_EQ(none.totalBytes, 0);
    EXPECT_EQ(none.fill(110), 0);
    EXPECT_EQ(R::downloadedCount(list, in({"a", "b", "zzz"})), 2);
}

TEST(ModelScreenRules, HeroControlAndBadgesFollowTheStateTable)
{
    using C = R::HeroControl;
    struct Case {
        bool active, downloaded;
        DS state;
        bool available;
        C control;
    };
    const Case cases[] = {
        {true, true, DS::idle, true, C::active},
        {true, true, DS::downloading, true, C::active},
        {false, true, DS::downloading, true, C::progress}, // on disk with an entry: the percentage
        {false, false, DS::downloading, true, C::progress},
        {false, false, DS::failed, true, C::retry},
        {true, false, DS::idle, true, C::download}, // selected but not on disk
        {false, false, DS::idle, true, C::download},
        {false, false, DS::idle, false, C::unavailable},
        {false, true, DS::idle, true, C::use},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::heroPrimaryControl(c.active, c.downloaded, c.state, c.available), c.control)
            << c.active << c.downloaded << int(c.state) << c.available;
    EXPECT_EQ(R::heroBadges(true, true), QStringList{"CURRENTLY SELECTED"});
    EXPECT_EQ(R::heroBadges(false, true), (QStringList{"RECOMMENDED", "DEFAULT"}));
    EXPECT_TRUE(R::heroBadges(false, false).isEmpty());
    EXPECT_TRUE(R::heroDownloadTitle(481000000).startsWith(QString::fromUtf8("Download \u00B7 ")));
}

TEST(ModelScreenRules, VariantStatusAndActionsFollowTheStateTable)
{
    using S = R::VariantStatus;
    using A = R::VariantActions;
    struct Case {
        bool active, downloaded;
        DS state;
        bool available;
        S status;
        A actions;
    };
    const Case cases[] = {
        {true, true, DS::idle, true, S::active, A::deleteOnly},
        {false, true, DS::idle, true, S::ready, A::useAndDelete},
        {false, true, DS::failed, true, S::ready, A::useAndDelete}, // on disk: its download state is not shown
        {false, false, DS::downloading, true, S::downloading, A::cancel},
        {false, false, DS::failed, true, S::failed, A::retry},
        {true, false, DS::idle, true, S::notInstalled, A::download}, // selected, not on disk: no "Active"
        {false, false, DS::idle, false, S::notInstalled, A::unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << c.downloaded << int(c.state) << c.available);
        EXPECT_EQ(R::variantStatus(c.active, c.downloaded, c.state), c.status);
        EXPECT_EQ(R::variantActions(c.active, c.downloaded, c.state, c.available), c.actions);
    }
    EXPECT_EQ(R::variantTooltip("Whisper Small", true), "Click to use Whisper Small");
    EXPECT_EQ(R::variantTooltip("Whisper Small", false), "Download Whisper Small first to use it");
    for (const char* id : {"parakeet-tdt-v3", "nemotron-streaming-en-560"})
        EXPECT_TRUE(R::isSpeechToolkitModel(id)) << id;
    for (const char* id : {"my-parakeet-tdt", "parakeet", "nemotron", "whisper-small-mlx"})
        EXPECT_FALSE(R::isSpeechToolkitModel(id)) << id;
}

TEST_F(ModelScreenRulesTest, EntriesWithoutALinuxSourceSayWhyUntilARepositoryIsSet)
{
    for (const char* id : {"parakeet-tdt-v2", "nemotron-streaming-ml-2240", "qwen3-tts-1.7b", "qwen3-tts-0.6b", "qwen3-tts-voicedesign"}) {
        const auto m = ModelDefinition::find(id, settings);
        ASSERT_TRUE(m) << id;
        EXPECT_FALSE(R::unavailableReason(*m).isEmpty()) << id;
    }
    for (const char* id : {"whisper-small-mlx", "parakeet-tdt-v3", "kokoro-mlx", "gemma-4-e2b-it-qat-4bit"})
        EXPECT_TRUE(R::unavailableReason(*ModelDefinition::find(id, settings)).isEmpty()) << id;
    settings->setDictionary("modelRepositoryOverrides", QJsonObject{{"parakeet-tdt-v2", "someone/parakeet-v2-ggml"}});
    EXPECT_TRUE(R::unavailableReason(*ModelDefinition::find("parakeet-tdt-v2", settings)).isEmpty());
}

TEST_F(ModelScreenRulesTest, PickerListsTheRunnableLanguageModelsAndWarnsUntilOneIsOnDisk)
{
    const auto models = R::pickerModels(visible());
    EXPECT_EQ(ids(models), (QStringList{"gemma-4-e2b-it-qat-4bit", "gemma-4-e4b-it-qat-4bit", "gemma-4-12b-it-qat-4bit"}));
    const QSet<QString> onDisk{"gemma-4-12b-it-qat-4bit"};
    EXPECT_EQ(ids(R::downloadedOf(models, onDisk)), QStringList{"gemma-4-12b-it-qat-4bit"});
    EXPECT_EQ(ids(R::availableOf(models, onDisk)), (QStringList{"gemma-4-e2b-it-qat-4bit", "gemma-4-e4b-it-qat-4bit"}));

    struct Case {
        QString selected;
        QSet<QString> downloaded;
        bool configured;
    };
    const Case cases[] = {
        {"gemma-4-e4b-it-qat-4bit", {}, false},                          // fresh settings
        {"gemma-4-e4b-it-qat-4bit", {"gemma-4-e4b-it-qat-4bit"}, true},
        {"", {"gemma-4-e4b-it-qat-4bit"}, false},
        {"removed-model", {"gemma-4-e4b-it-qat-4bit"}, false},           // stale id
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::hasConfiguredModel(c.selected, c.downloaded), c.configured) << c.selected.toStdString();
    EXPECT_TRUE(R::isLongContext(32000));
    EXPECT_FALSE(R::isLongContext(31999));
    EXPECT_FALSE(R::isLongContext(std::nullopt));
    EXPECT_EQ(R::qualityStars(ModelQuality::basic), 2);
    EXPECT_EQ(R::qualityStars(ModelQuality::excellent), 5);
}
