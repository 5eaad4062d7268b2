// Meeting summaries: the replies table (JSON cut out of prose, fallbacks), the prompts, the
// transcript's prompt text, the chunk sizes and warning from the selected model, the cutting
// into overlapping chunks (progress guaranteed for small windows), and generation in one pass
// and part by part on a tiny random GGUF model, with failed parts, all-failed runs and the
// time limit.

#include "../Models/LlamaTestModels.h"
#include "Meetings/MeetingSummarizer.h"
#include "Meetings/SummaryModelFiles.h"
#include "Models/LlamaModel.h"
#include "Platform/Clock.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace MeetingSummaryText;

namespace {

// The random model never stops by itself: short answers keep the runs quick.
constexpr int kTestTokens = 48;

DiarizedTranscript transcriptOf(const QList<std::pair<int, QString>>& turns, int speakers, double step = 5.0)
{
    DiarizedTranscript t;
    for (int i = 0; i < speakers; ++i)
        t.speakers << Speaker(QStringLiteral("speaker_%1").arg(i), std::nullopt, i);
    double at = 0;
    for (const auto& [who, text] : turns) {
        DiarizedSegment s;
        s.speaker = t.speakers.value(who, Speaker(QStringLiteral("speaker_%1").arg(who), std::nullopt, who));
        s.text = text;
        s.startTime = at;
        s.endTime = at + step;
        at += step;
        t.segments << s;
    }
    return t;
}

ModelDefinition llm(const QString& id, std::optional<int> window, std::optional<int> ram)
{
    ModelDefinition m;
    m.id = id;
    m.name = id + QStringLiteral(" model");
    m.category = ModelCategory::llm;
    m.contextWindow = window;
    m.minRAMGB = ram;
    m.ggufFilename = id + QStringLiteral(".gguf");
    return m;
}

MeetingSummarizer::Dependencies withSelected(std::optional<ModelDefinition> selected, QList<ModelDefinition> catalogue = {},
                                            std::chrono::milliseconds limit = std::chrono::seconds(300))
{
    MeetingSummarizer::Dependencies env;
    env.inputs = [=] { return MeetingSummarizer::Inputs{selected ? selected->id : QStringLiteral("no-such-model"), selected, catalogue}; };
    env.timeLimit = limit;
    return env;
}

/// A long single-speaker meeting of numbered sentences.
DiarizedTranscript longMeeting(int sentences)
{
    QList<std::pair<int, QString>> turns;
    for (int i = 0; i < sentences; ++i)
        turns << std::pair{i / 10 % 2, QStringLiteral("We went over item number %1 of the plan and agreed on it.").arg(i)};
    return transcriptOf(turns, 2);
}

std::shared_ptr<LlamaModel> tinyModel()
{
    const QString path = LlamaTestModels::qwen();
    auto model = LlamaModel::create(path, 8192, 0);
    EXPECT_TRUE(model.has_value());
    return model ? *model : nullptr;
}
}

// ---- replies -------------------------------------------------------------------------------------

TEST(SummaryParsingTest, RepliesBecomeSummariesOrTheFallbackOverview)
{
    struct Case {
        const char* name;
        QString reply;
        QString overview;
        QStringList keyPoints;
        int actionItems;
    } cases[] = {
        {"prose around the object", "Sure! {\"overview\":\"Budget talk\",\"keyPoints\":[\"costs\"],\"decisions\":[]} Hope this helps.", "Budget talk", {"costs"}, 0},
        {"only an overview", "{\"overview\":\"Short\"}", "Short", {}, 0},
        {"a closing brace before the opening one", "  oops } then { \n", "oops } then {", {}, 0},
        {"empty", "", "", {}, 0},
        {"two objects", "{\"overview\":\"a\"} {\"overview\":\"b\"}", "{\"overview\":\"a\"} {\"overview\":\"b\"}", {}, 0},
        {"a list given as text", "{\"overview\":\"x\",\"keyPoints\":\"one\"}", "{\"overview\":\"x\",\"keyPoints\":\"one\"}", {}, 0},
        {"action items: empty task dropped, null assignee kept", "{\"actionItems\":[{\"assignee\":null,\"task\":\"Send notes\"},{\"assignee\":\"Bo\",\"task\":\"\"}]}", "", {}, 1},
    };
    for (const Case& c : cases) {
        const MeetingSummary s = parseSummaryResponse(c.reply, "label");
        EXPECT_EQ(s.overview, c.overview) << c.name;
        EXPECT_EQ(s.keyPoints, c.keyPoints) << c.name;
        EXPECT_EQ(s.actionItems.size(), c.actionItems) << c.name;
        EXPECT_EQ(s.modelUsed, "label") << c.name;
    }
    const MeetingSummary items = parseSummaryResponse("{\"actionItems\":[{\"assignee\":null,\"task\":\"Send notes\"}]}", "x");
    ASSERT_EQ(items.actionItems.size(), 1);
    EXPECT_FALSE(items.actionItems[0].assignee.has_value());
    EXPECT_FALSE(items.actionItems[0].isCompleted);

    // The label: given, else the loaded model, else the selected GGUF entry, else "Unknown".
    MeetingSummarizer unknown(withSelected(std::nullopt));
    EXPECT_EQ(unknown.parseSummaryResponse("{}").modelUsed, "Unknown");
    MeetingSummarizer selected(withSelected(llm("tiny", 8192, 8)));
    EXPECT_EQ(selected.parseSummaryResponse("{}").modelUsed, "tiny");
    selected.setLoadedModelId(QStringLiteral("loaded"));
    EXPECT_EQ(selected.parseSummaryResponse("{}").modelUsed, "loaded");
    EXPECT_EQ(selected.parseSummaryResponse("{}", QStringLiteral("given")).modelUsed, "given");
}

// ---- prompts and transcript text --------------------------------------------------------------------

TEST(SummaryPromptsTest, PromptsCarryTheirSlotsUnchanged)
{
    const DiarizedTranscript none = transcriptOf({}, 0);
    MeetingSummarizer summarizer(withSelected(std::nullopt));
    const QString standard = summarizer.buildSummaryPrompt(none);
    EXPECT_TRUE(standard.contains("This meeting has EXACTLY 0 participants."));
    EXPECT_TRUE(standard.contains("## Participants (0 total)\n\n\n## Transcript\n\n\n## Output\n"));
    EXPECT_TRUE(standard.endsWith("  ]\n}"));

    const DiarizedTranscript two = transcriptOf({{0, "Hello."}, {1, "Hi."}}, 2);
    const QString instructions = "Focus on \"risks\" {and}\nkeep it short";
    const QString custom = summarizer.buildCustomSummaryPrompt(two, instructions);
    EXPECT_TRUE(custom.contains("## Custom Instructions from User\n" + instructions + "\n\n## CRITICAL RULES\n"));
    EXPECT_TRUE(custom.contains("## Participants (2 total)\n- Speaker 1\n- Speaker 2\n\n## Transcript\n[Speaker 1] (00:00,000)\nHello. \n\n[Speaker 2] (00:05,000)\nHi."));

    const QString combine = combinePrompt({"first", "second"}, "", 2);
    EXPECT_TRUE(combine.startsWith("Combine these 2 meeting summaries into one coherent summary."));
    EXPECT_TRUE(combine.contains("- Meeting had 1 participants: \n- Do NOT invent speakers."));
    EXPECT_TRUE(combine.contains("## Part Summaries\n### Part 1\nfirst\n\n### Part 2\nsecond\n\n## Instructions\n"));

    EXPECT_EQ(MeetingSummarizer::questionPrompt("T", "Who?"),
              "Based on this meeting transcript, please answer the following question:\n\n## Question\nWho?\n\n## Transcript\nT\n\n## Instructions\n- Answer based only on information in the transcript\n- Be concise and direct\n- If the answer is not in the transcript, say so");
}

TEST(SummaryPromptsTest, TranscriptTextHasOneHeaderPerSpeakerChange)
{
    for (const auto& [seconds, text] : std::vector<std::pair<double, const char*>>{
             {75.25, "01:15,250"}, {3723.5, "01:02:03,500"}, {59.9996, "01:00,000"}, {2.3, "00:02,300"}, {3600, "01:00:00,000"}, {0, "00:00,000"}})
        EXPECT_EQ(headerTime(seconds), text) << seconds;

    DiarizedTranscript t = transcriptOf({{0, "One."}, {0, "Two."}, {1, "Three."}}, 2);
    t.speakers[1].displayName = t.speakers[0].displayName; // same name, another voice
    t.segments[2].speaker.displayName = t.speakers[0].displayName;
    EXPECT_EQ(formatTranscriptForPrompt(t), "[Speaker 1] (00:00,000)\nOne. Two. \n\n[Speaker 1] (00:10,000)\nThree.");
    EXPECT_EQ(formatTranscriptForPrompt(transcriptOf({}, 0)), "");
}

// ---- chunk planning ---------------------------------------------------------------------------------

TEST(ChunkPlanningTest, SizesFollowTheSelectedModel)
{
    struct Case {
        const char* name;
        std::optional<ModelDefinition> entry;
        int optimal, maximum, overlap;
    } cases[] = {
        {"no catalogue entry", std::nullopt, 4536, 4536, 1750},
        {"128K window, 18 GB", llm("big", 128000, 18), 70000, 112000, 3500},
        {"32K window, 8 GB", llm("mid", 32000, 8), 28000, 42000, 1750},
        {"16K window, 12 GB", llm("tier2", 16000, 12), 42000, 46200, 2625},
        {"no window, no memory figure", llm("bare", std::nullopt, std::nullopt), 4536, 4536, 1750},
        {"a window below the reserve", llm("tiny", 2048, 4), 3500, 3500, 1750},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(optimalChunkChars(c.entry), c.optimal) << c.name;
        EXPECT_EQ(maxChunkChars(c.entry), c.maximum) << c.name;
        EXPECT_EQ(chunkOverlapChars(c.entry), c.overlap) << c.name;
    }
}

TEST(ChunkPlanningTest, WarningRecommendsTheSmallestSufficientModel)
{
    const ModelDefinition a = llm("A", 32000, 8), b = llm("B", 128000, 18), c = llm("C", 64000, 12);
    const QString text(120000, QLatin1Char('x'));
    const auto warning = chunkingWarning(text, a, {a, b});
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->originalTokens, 34285);
    EXPECT_EQ(warning->chunksNeeded, 5);
    EXPECT_EQ(warning->recommendedModel, QStringLiteral("B model"));
    EXPECT_EQ(warning->message, "Meeting transcript (~34K tokens) exceeds A model's context window (32K tokens). Consider using B model (128K tokens) for better results.");

    EXPECT_EQ(recommendedModel(120000, {b, c, a})->id, "C"); // smallest sufficient window
    EXPECT_EQ(recommendedModel(1000000, {a, c, b})->id, "B"); // none suffices: the largest
    EXPECT_FALSE(recommendedModel(10, {llm("x", std::nullopt, 8)}));

    // The recommendation is the selected model itself.
    const auto own = chunkingWarning(text, b, {b});
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->message.endsWith("Processing in 2 chunks - some context may be lost between chunks.")) << own->message.toStdString();

    const auto current = chunkingWarning(QString(4537, QLatin1Char('z')), std::nullopt, {});
    ASSERT_TRUE(current);
    EXPECT_EQ(current->message, "Meeting transcript (~1K tokens) exceeds current model's context window (4096 tokens). Processing in 2 chunks - some context may be lost between chunks.");
    EXPECT_FALSE(chunkingWarning(QString(4536, QLatin1Char('z')), std::nullopt, {}));
}

TEST(ChunkPlanningTest, ChunksOverlapAndAlwaysMoveForward)
{
    // Exactly the optimal size: one chunk.
    EXPECT_EQ(splitIntoChunks(QString(4536, 'a'), 4536, 4536, 1750).size(), 1);
    EXPECT_EQ(splitIntoChunks("", 4536, 4536, 1750), QStringList{""});

    // Nowhere to cut: chunks of exactly the optimal size, each next one starting the overlap
    // before the previous end.
    QString plain;
    for (int i = 0; plain.size() < 10000; ++i)
        plain += QStringLiteral("w%1,").arg(i);
    plain.truncate(10000);
    const QStringList cut = splitIntoChunks(plain, 4000, 4000, 1000);
    ASSERT_EQ(cut.size(), 3);
    EXPECT_EQ(cut[0], plain.left(4000));
    EXPECT_EQ(cut[1], plain.mid(3000, 4000));
    EXPECT_EQ(cut[2], plain.mid(6000));

    // Speaker headers are preferred over sentence ends.
    const QString text = formatTranscriptForPrompt(longMeeting(200));
    const QStringList chunks = splitIntoChunks(text, 4536, 4536, 1750);
    ASSERT_GT(chunks.size(), 2);
    for (int i = 1; i < chunks.size(); ++i)
        EXPECT_TRUE(chunks[i].startsWith("[Speaker")) << i;
    EXPECT_TRUE(chunks.last().endsWith(text.right(40)));

    // A window so small that the overlap reaches back past the chunk's start: still every
    // chunk starts after the previous one and the text is covered to its end.
    const QStringList small = splitIntoChunks(plain, 3500, 3500, 3500);
    ASSERT_LE(small.size(), 4);
    EXPECT_TRUE(small.last().endsWith(plain.right(100)));
    qsizetype previous = -1;
    for (const QString& chunk : small) {
        const qsizetype at = plain.indexOf(chunk);
        EXPECT_GT(at, previous);
        previous = at;
    }
}

// ---- generation ----------------------------------------------------------------------------------

TEST(SummaryGenerationTest, TinyModelGoesThroughOnePassAndPartByPart)
{
    auto model = tinyModel();
    ASSERT_TRUE(model);
    const auto generate = MeetingSummarizer::llamaGenerator(model, kTestTokens);

    MeetingSummarizer summarizer(withSelected(std::nullopt));
    summarizer.setLoadedModelId(QStringLiteral("tiny-qwen"));
    QList<MeetingSummarizer::GenerationProgress> seen;
    QObject::connect(&summarizer, &MeetingSummarizer::stateChanged, [&] {
        if (summarizer.generationProgress() && (seen.isEmpty() || seen.last() != *summarizer.generationProgress()))
            seen << *summarizer.generationProgress();
    });

    const auto single = summarizer.generateWithModel(transcriptOf({{0, "Let us ship on Friday."}, {1, "Agreed."}}, 2), generate);
    ASSERT_TRUE(single) << MeetingSummarizer::description(single.error()).toStdString();
    EXPECT_FALSE(single->overview.isEmpty()); // the noise of a random model, kept as the overview
    EXPECT_EQ(single->modelUsed, "tiny-qwen");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].displayText(), "Analyzing meeting...");
    EXPECT_FALSE(summarizer.generationProgress());
    EXPECT_FALSE(summarizer.isGenerating());

    seen.clear();
    const DiarizedTranscript meeting = longMeeting(110);
    const int parts = int(summarizer.splitTranscriptIntoChunks(meeting).size());
    ASSERT_GE(parts, 2);
    const auto chunked = summarizer.generateWithModel(meeting, generate);
    ASSERT_TRUE(chunked) << MeetingSummarizer::description(chunked.error()).toStdString();
    EXPECT_TRUE(chunked->overview.endsWith(QStringLiteral(" (Note: This long meeting was processed in %1 parts)").arg(parts)));
    ASSERT_EQ(seen.size(), parts + 2); // start, one per part, combining
    EXPECT_EQ(seen.first().status, "Starting...");
    EXPECT_EQ(seen[1].estimatedMinutesRemaining, 2 * parts + 1);
    EXPECT_EQ(seen.last().status, "Combining summaries...");
    EXPECT_EQ(seen[1].displayText(), QStringLiteral("Processing part 1/%1 \u2022 ~%2 min remaining").arg(parts).arg(2 * parts + 1));
}

TEST(SummaryGenerationTest, FailedPartsTimeLimitsAndNothingToCombine)
{
    const DiarizedTranscript meeting = longMeeting(110);
    QStringList prompts;
    // Part 1 fails, the rest answer; the combine step gets the placeholder and the answers.
    MeetingSummarizer summarizer(withSelected(std::nullopt));
    const auto partly = summarizer.generateHierarchical(meeting, [&](const QString& prompt, std::stop_token) -> std::expected<QString, QString> {
        prompts << prompt;
        if (prompt.startsWith("Summarize part 1 of"))
            return std::unexpected(QStringLiteral("decode failed"));
        if (prompt.startsWith("Combine"))
            return QStringLiteral("{\"overview\":\"Plan reviewed\",\"keyPoints\":[\"items\"]}");
        return QStringLiteral("Items were agreed.");
    });
    ASSERT_TRUE(partly);
    EXPECT_TRUE(partly->overview.startsWith("Plan reviewed (Note: This long meeting was processed in "));
    EXPECT_TRUE(prompts.last().contains("### Part 1\n[Chunk 1 failed to summarize]\n\n### Part 2\nItems were agreed."));
    EXPECT_TRUE(prompts.first().contains("This meeting has 2 participants: Speaker 1, Speaker 2\n"));

    // Every part failing is a failure, not a summary of placeholders.
    const auto none = summarizer.generateHierarchical(meeting, [](const QString&, std::stop_token) -> std::expected<QString, QString> {
        return std::unexpected(QStringLiteral("decode failed"));
    });
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().error, MeetingSummarizer::SummarizerError::generationFailed);
    EXPECT_EQ(summarizer.error(), MeetingSummarizer::description(none.error()));
    EXPECT_FALSE(summarizer.generationProgress());

    // A request that outlives the limit is stopped and reported as a timeout.
    MeetingSummarizer limited(withSelected(std::nullopt, {}, std::chrono::milliseconds(50)));
    const auto slow = limited.generateSinglePass(transcriptOf({{0, "Hi."}}, 1), [](const QString&, std::stop_token stop) -> std::expected<QString, QString> {
        while (!stop.stop_requested())
            std::this_thread::yield();
        return std::unexpected(QStringLiteral("cancelled"));
    });
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().error, MeetingSummarizer::SummarizerError::generationTimeout);
    EXPECT_EQ(limited.error(), MeetingSummarizer::description(MeetingSummarizer::SummarizerError::generationTimeout));
}

TEST(SummaryGenerationTest, CustomSummaryAndQuestionsUseTheWholeTranscript)
{
    auto model = tinyModel();
    ASSERT_TRUE(model);
    MeetingSummarizer summarizer(withSelected(std::nullopt));
    const DiarizedTranscript t = transcriptOf({{0, "The launch moves to May."}}, 1);
    const auto custom = summarizer.generateCustomSummary(t, "Only risks", MeetingSummarizer::llamaGenerator(model, kTestTokens));
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->modelUsed, "Unknown");
    const auto answer = summarizer.askQuestion(t, "When is the launch?", MeetingSummarizer::llamaGenerator(model, kTestTokens));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, answer->trimmed());
    EXPECT_FALSE(summarizer.isGenerating());

    const auto failed = summarizer.askQuestion(t, "Why?", [](const QString&, std::stop_token) -> std::expected<QString, QString> {
        return std::unexpected(QStringLiteral("no memory"));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(MeetingSummarizer::description(failed.error()), "Summary generation failed: no memory");
}

// ---- model files ---------------------------------------------------------------------------------

namespace {
/// A small but whole safetensors file with one float tensor.
void writeSafetensors(const QString& path)
{
    const QByteArray header = R"({"w":{"dtype":"F32","shape":[1],"data_offsets":[0,4]}})";
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint64>(quint64(header.size()), bytes.data());
    bytes += header + QByteArray(4, '\0');
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}

TEST(SummaryModelLoadTest, ALoadThatNeverAnswersTimesOutAndFailuresAreReported)
{
    using Answer = std::function<void(std::expected<std::shared_ptr<LlamaModel>, QString>)>;
    struct Case {
        const char* name;
        std::function<void(Answer)> load;     ///< what the model cache does with the request
        double secondsAfter;                  ///< the clock moves on by this much
        MeetingSummarizer::SummarizerError error;
        QString published;                    ///< the summarizer's `error` afterwards
    };
    const QString timedOut = QStringLiteral("Model loading timed out. The model may be corrupted - try deleting and re-downloading it.");
    const std::vector<Case> cases = {
        {"never answers", [](Answer) {}, 180, MeetingSummarizer::SummarizerError::modelLoadTimeout, timedOut},
        {"fails at once", [](Answer a) { a(std::unexpected(QStringLiteral("bad magic"))); }, 0,
         MeetingSummarizer::SummarizerError::modelDownloadFailed, QStringLiteral("bad magic")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        Answer pending;
        auto env = withSelected(llm(QStringLiteral("tiny"), 8192, 8));
        env.clock = &clock;
        env.load = [&](const QString&, Answer answer) {
            pending = answer;
            c.load(answer);
        };
        MeetingSummarizer summarizer(env);
        std::optional<std::expected<MeetingSummary, MeetingSummarizer::Failure>> result;
        summarizer.generateSummary(transcriptOf({{0, "Hi."}}, 1), [&](std::expected<MeetingSummary, MeetingSummarizer::Failure> r) { result = r; });
        if (c.secondsAfter > 0) {
            clock.advanceSeconds(c.secondsAfter - 1);
            EXPECT_FALSE(result) << "still within the limit";
            EXPECT_TRUE(summarizer.isLoading());
            clock.advanceSeconds(1);
        }
        ASSERT_TRUE(result);
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().error, c.error);
        EXPECT_EQ(summarizer.error(), c.published);
        EXPECT_FALSE(summarizer.isLoading());
        EXPECT_FALSE(summarizer.isModelLoaded());
        EXPECT_FALSE(summarizer.isGenerating());
        EXPECT_TRUE(summarizer.wantsModelSelector());
        // An answer after the limit changes nothing.
        if (pending)
            pending(std::unexpected(QStringLiteral("late")));
        EXPECT_EQ(summarizer.error(), c.published);
    }
}

TEST(SummaryModelLoadTest, AnotherSelectedModelUnloadsTheOldOneFirst)
{
    FakeClock clock;
    auto env = withSelected(llm(QStringLiteral("second"), 8192, 8));
    env.clock = &clock;
    QStringList asked;
    env.load = [&](const QString& id, auto answer) {
        asked << id;
        answer(std::unexpected(QStringLiteral("missing file")));
    };
    MeetingSummarizer summarizer(env);
    summarizer.setLoadedModelId(QStringLiteral("first"));
    bool done = false;
    summarizer.generateSummary(transcriptOf({{0, "Hi."}}, 1), [&](auto) { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(asked, QStringList{"second"});
    EXPECT_FALSE(summarizer.loadedModelId()); // the old model was let go before the new load
    EXPECT_EQ(clock.pendingCount(), 0);       // the load's timer went with its answer
}

TEST(SummaryModelFilesTest, CompletenessFollowsTheFilesTheModelLists)
{
    const QString hub = TestSupport::homeFolder() + "/hub";
    ModelDefinition entry = llm("m", 8192, 8);
    EXPECT_EQ(SummaryModelFiles::validate(entry, hub), std::make_pair(false, QStringLiteral("No mlxModelId configured")));

    entry.mlxModelId = "org/small-model";
    const QString folder = SummaryModelFiles::cacheFolder("org/small-model", hub);
    EXPECT_EQ(folder, hub + "/models--org--small-model");
    EXPECT_TRUE(SummaryModelFiles::validate(entry, hub).first); // not downloaded yet
    QDir().mkpath(folder + "/snapshots");
    EXPECT_EQ(SummaryModelFiles::validate(entry, hub).second, "Model cache corrupted - no snapshots");

    const QString snap = folder + "/snapshots/abc";
    QDir().mkpath(snap);
    QFile(snap + "/config.json").open(QIODevice::WriteOnly);
    writeSafetensors(snap + "/model.safetensors");
    EXPECT_EQ(SummaryModelFiles::validate(entry, hub), std::make_pair(true, QStringLiteral("Model files appear valid"))); // small is fine

    // Sharded: every shard the index names must be there and whole.
    QFile::remove(snap + "/model.safetensors");
    QFile index(snap + "/model.safetensors.index.json");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(R"({"weight_map":{"a":"model-00001-of-00002.safetensors","b":"model-00002-of-00002.safetensors"}})");
    index.close();
    writeSafetensors(snap + "/model-00001-of-00002.safetensors");
    EXPECT_EQ(SummaryModelFiles::validate(entry, hub).second, "Missing essential file: model-00002-of-00002.safetensors");
    writeSafetensors(snap + "/model-00002-of-00002.safetensors");
    EXPECT_TRUE(SummaryModelFiles::validate(entry, hub).first);
    QFile cut(snap + "/model-00002-of-00002.safetensors");
    ASSERT_TRUE(cut.resize(20));
    EXPECT_FALSE(SummaryModelFiles::validate(entry, hub).first);

    SummaryModelFiles::cleanupCorruptedModel("org/small-model", hub);
    EXPECT_FALSE(QFileInfo::exists(folder));
}
