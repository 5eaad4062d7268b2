// The generator on real llama.cpp streams of tiny random GGUF models: which prompt form and
// settings each kind of model gets, the character cap, the stable window's prefix reuse, the
// not-downloaded toast and the mid-line rule.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <map>

#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/SuggestionGenerator.h"
#include "AutoComplete/SuggestionTextChecks.h"
#include "Models/LlamaTestModels.h"
#include "TestSupport.h"

using Form = SuggestionGenerator::SentRequest::Form;

namespace {
/// A qwen2-vocabulary model whose noise comes out as separate lowercase words.
QString wordsModel()
{
    return LlamaTestModels::make(QStringLiteral("tiny-qwen-words"),
                                 {QStringLiteral("--vocab"), QStringLiteral("qwen2"), QStringLiteral("--words-only")});
}

class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AutoCompleteLog::setObserver([this](const QString& line, AutoCompleteLog::Level) { lines << line; });
    }
    void TearDown() override { AutoCompleteLog::setObserver({}); }

    SuggestionGenerator::Dependencies environment()
    {
        SuggestionGenerator::Dependencies env;
        env.inputs = [this] { return inputs; };
        env.buildContext = [this](const QString& before, const std::optional<QString>&, std::function<void(PromptContext)> done) {
            ++contextBuilds;
            done(PromptContext{notes, before, after});
        };
        env.loadModel = [this](const QString& id, LlamaContainerCache::Completion done) {
            ++loads;
            const auto path = paths.find(id);
            if (path == paths.end()) {
                LlamaContainerCache::CacheError error;
                error.kind = LlamaContainerCache::CacheError::Kind::modelNotDownloaded;
                error.modelId = id;
                error.displayName = QStringLiteral("Tiny Missing");
                done(std::unexpected(LlamaContainerCache::LoadError(error)));
                return;
            }
            // Loaded once per test run: loading is the slow part of these tests.
            static std::map<QString, std::shared_ptr<LlamaModel>> loaded;
            auto& model = loaded[path->second];
            if (!model) {
                auto created = LlamaModel::create(path->second, 4096);
                ASSERT_TRUE(created.has_value());
                model = *created;
            }
            models[id] = model;
            done(model);
        };
        env.findModel = [this](const QString& id) -> std::optional<SuggestionGenerator::ModelInfo> {
            const auto size = sizes.find(id);
            if (size == sizes.end())
                return std::nullopt;
            return SuggestionGenerator::ModelInfo{id, size->second};
        };
        env.residentMiB = [] { return qint64(0); };
        return env;
    }

    QString run(SuggestionGenerator& generator, const QString& text, bool fromDictation = false)
    {
        bool done = false;
        QString result;
        generator.generate(text, fromDictation, QStringLiteral("org.example.Editor"), [&](QString s) {
            result = s;
            done = true;
        });
        EXPECT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(60)));
        return result;
    }

    SuggestionGenerator::Inputs inputs;
    QString notes, after;
    std::map<QString, QString> paths;
    std::map<QString, qint64> sizes;
    std::map<QString, std::shared_ptr<LlamaModel>> models;
    int loads = 0;
    int contextBuilds = 0;
    QStringList lines;
};
}

TEST_F(GeneratorTest, BaseModelGetsThePlainContinuation)
{
    const QString base = QString::fromLatin1(SuggestionGenerator::baseModelId);
    inputs.baseModelDownloaded = true;
    inputs.selectedLLMModel = QStringLiteral("something-else");
    paths[base] = wordsModel();
    sizes[base] = 3000000000;
    notes = QStringLiteral("Right now: typing in Editor");
    SuggestionGenerator generator(environment());
    QSignalSpy used(&generator, &SuggestionGenerator::localModelUsed);
    const QString suggestion = run(generator, QStringLiteral("\u00a0We should meet on the  "));

    const auto sent = generator.lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->form, Form::plainContinuation);
    EXPECT_EQ(sent->prompt, PromptAssembly::plainContinuation(notes, QStringLiteral("We should meet on the")));
    EXPECT_EQ(sent->stop, QStringList{QStringLiteral("\n")});
    EXPECT_TRUE(sent->reuseCache);
    EXPECT_TRUE(sent->tokenHealing);
    EXPECT_EQ(sent->sampling.maxTokens, 17);
    EXPECT_EQ(sent->sampling.topK, 20);
    EXPECT_FLOAT_EQ(sent->sampling.temperature, 0.1f);
    EXPECT_FLOAT_EQ(sent->sampling.topP, 0.7f);
    EXPECT_FLOAT_EQ(sent->sampling.minP, 0.08f);
    EXPECT_FLOAT_EQ(sent->sampling.repeatPenalty, 1.05f);
    // the words-only noise survives cleaning, cut to the word budget
    EXPECT_FALSE(suggestion.isEmpty()) << SuggestionCleaner::rawValue(generator.lastSuppressionReason()).toStdString();
    EXPECT_LE(SuggestionTextChecks::splitWords(suggestion).size(), 4);
    ASSERT_EQ(used.count(), 1);
    EXPECT_EQ(used.at(0).at(0).toString(), base);
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: trying local llama.cpp model...")));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("Auto-complete timing [TOTAL]: ")); }));
    // the typed text never reaches the log
    for (const QString& l : lines)
        EXPECT_FALSE(l.contains(QStringLiteral("meet on the"))) << l.toStdString();
}

TEST_F(GeneratorTest, ModelWithFillInMiddleTokensGetsPrefixAndSuffix)
{
    inputs.selectedLLMModel = QStringLiteral("tiny-coder");
    paths[QStringLiteral("tiny-coder")] = LlamaTestModels::starcoder();
    sizes[QStringLiteral("tiny-coder")] = 900000000;
    notes = QStringLiteral("On screen:\nsome code");
    after = QStringLiteral("\n}");
    inputs.languageCode = QStringLiteral("en");
    SuggestionGenerator generator(environment());
    run(generator, QStringLiteral("int main() {\n    return"));
    const auto sent = generator.lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->form, Form::fillInMiddle);
    EXPECT_EQ(sent->prompt, QStringLiteral("On screen:\nsome code\n\nint main() {\n    return"));
    EXPECT_EQ(sent->suffix, QStringLiteral("\n}"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete (FIM): prefix=%1c suffix=2c").arg(sent->prompt.size())));
}

TEST_F(GeneratorTest, ChatModelsGetTheFullOrSlimChat)
{
    const struct {
        qint64 size;
        Form form;
    } cases[] = {{2000000000, Form::chat}, {500000000, Form::chatSlim}};
    for (const auto& c : cases) {
        inputs.selectedLLMModel = QStringLiteral("tiny-chat");
        paths[QStringLiteral("tiny-chat")] = wordsModel();
        sizes[QStringLiteral("tiny-chat")] = c.size;
        notes = QStringLiteral("Right now: typing in Editor");
        SuggestionGenerator generator(environment());
        run(generator, QStringLiteral("Thanks for the update, I will"));
        const auto sent = generator.lastRequest();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->form, c.form);
        const PromptAssembly::Chat expected = PromptAssembly::chat(
            {notes, QStringLiteral("Thanks for the update, I will"), QString()}, QStringLiteral("en"), c.form == Form::chatSlim,
            QStringLiteral("org.example.Editor"));
        EXPECT_EQ(sent->system, expected.system);
        EXPECT_EQ(sent->user, expected.user);
        EXPECT_EQ(sent->prefill, QStringLiteral("Thanks for the update, I will"));
        EXPECT_EQ(sent->sampling.maxTokens, 17);
    }
}

TEST_F(GeneratorTest, StreamIsAbandonedPastTheCharacterCap)
{
    inputs.selectedLLMModel = QStringLiteral("tiny-chat");
    inputs.maxWords = 100;
    paths[QStringLiteral("tiny-chat")] = wordsModel();
    sizes[QStringLiteral("tiny-chat")] = 2000000000;
    SuggestionGenerator generator(environment());
    run(generator, QStringLiteral("Please write a long answer here"));
    const auto output = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("Auto-complete (llama.cpp): output ("));
    });
    ASSERT_NE(output, lines.end());
    const int chars = output->section(QLatin1Char('('), 2, 2).section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_FALSE(output->contains(QLatin1Char('"'))) << "the answer itself is not logged";
    EXPECT_GT(chars, 200);
    EXPECT_LT(chars, 240) << "stopped after the piece that crossed 200 characters";
    EXPECT_LT(models[QStringLiteral("tiny-chat")]->lastStats().decodedTokens, 305);
}

TEST_F(GeneratorTest, TypingOnKeepsTheWindowAndReusesThePrefix)
{
    const QString base = QString::fromLatin1(SuggestionGenerator::baseModelId);
    inputs.baseModelDownloaded = true;
    paths[base] = wordsModel();
    sizes[base] = 3000000000;
    QString text;
    for (int i = 0; text.size() < 1800; ++i)
        text += QStringLiteral("This is sentence %1 of the draft. ").arg(i);
    SuggestionGenerator generator(environment());
    run(generator, text);
    const int start = generator.window().windowCutOffset();
    EXPECT_GT(start, 0);
    run(generator, text + QStringLiteral("And then"));
    EXPECT_EQ(generator.window().windowCutOffset(), start);
    const LlamaModel::GenerationStats stats = models[base]->lastStats();
    EXPECT_GT(stats.reusedTokens, stats.promptTokens / 2) << "prompt " << stats.promptTokens;
}

TEST_F(GeneratorTest, MissingModelAsksForTheToast)
{
    inputs.selectedLLMModel = QStringLiteral("missing-model");
    SuggestionGenerator generator(environment());
    QSignalSpy toast(&generator, &SuggestionGenerator::errorToastRequested);
    EXPECT_EQ(run(generator, QStringLiteral("Hello there my friend")), QString());
    ASSERT_EQ(toast.count(), 1);
    EXPECT_EQ(toast.at(0).at(0).toString(),
              QStringLiteral("\u201cTiny Missing\u201d isn\u2019t downloaded, so autocomplete can\u2019t suggest yet. Open "
                             "Models to download it."));
    EXPECT_EQ(toast.at(0).at(1).toString(), QStringLiteral("llm-not-downloaded-missing-model"));
    EXPECT_DOUBLE_EQ(toast.at(0).at(2).toDouble(), 6.0);
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: no local MLX result and Apple Intelligence unavailable")));
}

TEST_F(GeneratorTest, MidLineRule)
{
    inputs.selectedLLMModel = QStringLiteral("missing-model");
    after = QStringLiteral("  rest of the line\nnext");
    SuggestionGenerator generator(environment());
    EXPECT_EQ(run(generator, QStringLiteral("Hello there my friend")), QString());
    EXPECT_EQ(generator.lastSuppressionReason(), SuggestionGenerator::SuppressionReason::midLineSuppressed);
    EXPECT_EQ(contextBuilds, 1);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "Auto-complete: suppressed (midLineSuppressed) \u2014 caret is mid-line; after-cursor has same-line text")));

    run(generator, QStringLiteral("Hello there my friend"), true);
    EXPECT_EQ(loads, 1) << "dictation text goes on to the model";

    inputs.allowMidLine = true;
    run(generator, QStringLiteral("Hello there my friend"));
    EXPECT_EQ(loads, 2);
}

TEST_F(GeneratorTest, NoModelAtAll)
{
    inputs.selectedLLMModel.clear();
    SuggestionGenerator generator(environment());
    EXPECT_EQ(run(generator, QStringLiteral("Hello there my friend")), QString());
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(lines.contains(QStringLiteral("Auto-complete: trying local llama.cpp model...")));
}
