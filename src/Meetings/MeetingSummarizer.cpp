#include "Meetings/MeetingSummarizer.h"
#include "Platform/Clock.h"

#include "Base/DebugConsole.h"
#include "Models/LlamaContainerCache.h"
#include "Models/LlamaModel.h"
#include "Meetings/SummaryModelFiles.h"
#include "Platform/SettingsStore.h"
#include "Models/SettingsTable.h"
#include "Platform/SharedRegistry.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <thread>

using Level = DebugConsole::LogLevel;
using namespace MeetingSummaryText;

namespace {
void summarizerLog(const QString& message, Level level)
{
    MeetingSummaryText::logFromAnyThread(message, level);
}
}

QString MeetingSummarizer::description(SummarizerError error, const QString& detail)
{
    switch (error) {
    case SummarizerError::modelDownloadFailed:
        return QStringLiteral("Failed to download AI model: ") + detail + QStringLiteral(". Please select a different model or try again.");
    case SummarizerError::modelCorrupted:
        return QStringLiteral("Model files are corrupted: ") + detail + QStringLiteral(". Please delete and re-download the model.");
    case SummarizerError::invalidResponse: return QStringLiteral("Invalid LLM response: ") + detail;
    case SummarizerError::generationFailed: return QStringLiteral("Summary generation failed: ") + detail;
    case SummarizerError::modelNotLoaded: return QStringLiteral("LLM model is not loaded");
    case SummarizerError::noModelConfigured:
        return QStringLiteral("No AI model configured. Please select an AI model in Settings \u2192 Models.");
    case SummarizerError::modelLoadTimeout:
        return QStringLiteral("Model loading timed out. The model files may be corrupted or incomplete. Try deleting and re-downloading the model in Settings \u2192 Models.");
    case SummarizerError::contextWindowExceeded:
        return QStringLiteral("Meeting transcript is too long for the selected model. Please select a model with a larger context window (32K+ recommended for long meetings).");
    case SummarizerError::generationTimeout:
        return QStringLiteral("Summary generation timed out. The meeting may be too long or the model is overloaded. Try regenerating or select a faster model.");
    }
    return {};
}

QString MeetingSummarizer::GenerationProgress::displayText() const
{
    if (totalChunks == 1)
        return status;
    QString text = QStringLiteral("Processing part %1/%2").arg(currentChunk).arg(totalChunks);
    if (estimatedMinutesRemaining && *estimatedMinutesRemaining > 0)
        text += QStringLiteral(" \u2022 ~%1 min remaining").arg(*estimatedMinutesRemaining);
    return text;
}

MeetingSummarizer::MeetingSummarizer() : MeetingSummarizer(Dependencies{}) {}

MeetingSummarizer::MeetingSummarizer(Dependencies env, QObject* parent) : QObject(parent), m_env(std::move(env)) {}

MeetingSummarizer& MeetingSummarizer::shared()
{
    return SharedRegistry::get<MeetingSummarizer>();
}

MeetingSummarizer::Inputs MeetingSummarizer::inputs() const
{
    if (m_runInputs)
        return *m_runInputs;
    if (m_env.inputs)
        return m_env.inputs();
    Inputs in;
    in.selectedModelId = SettingsStore::shared().value(Settings::selectedLLMModel);
    in.selected = ModelDefinition::find(in.selectedModelId);
    in.catalogue = ModelDefinition::models(ModelCategory::llm);
    return in;
}

bool MeetingSummarizer::hasModelOnDisk() const
{
    if (m_env.load)
        return true;
    const Inputs in = inputs();
    return in.selected && in.selected->ggufFilename && LlamaContainerCache::shared().isModelOnDisk(in.selectedModelId);
}

bool MeetingSummarizer::onOtherThread(const std::function<void()>& again)
{
    // A summary generated on a worker thread publishes on this object's thread.
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, again, Qt::QueuedConnection);
    return true;
}

void MeetingSummarizer::publish(std::optional<GenerationProgress> progress)
{
    if (onOtherThread([this, progress] { publish(progress); }))
        return;
    m_progress = std::move(progress);
    emit stateChanged();
}

void MeetingSummarizer::setGenerating(bool on)
{
    if (onOtherThread([this, on] { setGenerating(on); }))
        return;
    m_isGenerating = on;
    emit stateChanged();
}

void MeetingSummarizer::setChunkingWarning(const std::optional<ChunkingWarning>& warning)
{
    if (onOtherThread([this, warning] { setChunkingWarning(warning); }))
        return;
    m_chunkingWarning = warning;
    emit stateChanged();
}

void MeetingSummarizer::setError(const std::optional<QString>& error)
{
    if (onOtherThread([this, error] { setError(error); }))
        return;
    m_error = error;
    emit stateChanged();
}

// ---- text --------------------------------------------------------------------------------------

QString MeetingSummarizer::formatTranscriptForPrompt(const DiarizedTranscript& transcript) const
{
    return MeetingSummaryText::formatTranscriptForPrompt(transcript);
}

QString MeetingSummarizer::prepareTranscriptText(const DiarizedTranscript& transcript)
{
    const QString text = formatTranscriptForPrompt(transcript);
    const Inputs in = inputs();
    setChunkingWarning(MeetingSummaryText::chunkingWarning(text, in.selected, in.catalogue));
    return text;
}

QString MeetingSummarizer::buildSummaryPrompt(const DiarizedTranscript& transcript)
{
    return summaryPrompt(transcript, prepareTranscriptText(transcript));
}

QString MeetingSummarizer::buildCustomSummaryPrompt(const DiarizedTranscript& transcript, const QString& instructions)
{
    return customSummaryPrompt(transcript, prepareTranscriptText(transcript), instructions);
}

int MeetingSummarizer::optimalChunkChars() const
{
    return MeetingSummaryText::optimalChunkChars(inputs().selected);
}

QStringList MeetingSummarizer::splitTranscriptIntoChunks(const DiarizedTranscript& transcript) const
{
    const auto selected = inputs().selected;
    return splitIntoChunks(formatTranscriptForPrompt(transcript), MeetingSummaryText::optimalChunkChars(selected), maxChunkChars(selected),
                           chunkOverlapChars(selected));
}

MeetingSummary MeetingSummarizer::parseSummaryResponse(const QString& reply, const std::optional<QString>& modelLabel) const
{
    QString label;
    if (modelLabel)
        label = *modelLabel;
    else if (m_loadedModelId)
        label = *m_loadedModelId;
    else {
        const Inputs in = inputs();
        label = in.selected && in.selected->ggufFilename ? in.selectedModelId : QStringLiteral("Unknown");
    }
    return MeetingSummaryText::parseSummaryResponse(reply, label);
}

// ---- generation ----------------------------------------------------------------------------------

std::expected<QString, MeetingSummarizer::Failure> MeetingSummarizer::timed(const QString& prompt, const Generate& generate) const
{
    // A watchdog asks the request to stop once the limit has passed.
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false, fired = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, m_env.timeLimit, [&] { return done; })) {
            fired = true;
            stop.request_stop();
        }
    });
    auto answer = generate(prompt, stop.get_token());
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    if (fired)
        return std::unexpected(Failure{SummarizerError::generationTimeout, {}});
    if (!answer)
        return std::unexpected(Failure{SummarizerError::generationFailed, answer.error()});
    return *answer;
}

std::expected<MeetingSummary, MeetingSummarizer::Failure> MeetingSummarizer::generateWithModel(const DiarizedTranscript& transcript,
                                                                                               const Generate& generate)
{
    const QString text = formatTranscriptForPrompt(transcript);
    return characterCount(text) > optimalChunkChars() ? generateHierarchical(transcript, generate) : generateSinglePass(transcript, generate);
}

std::expected<MeetingSummary, MeetingSummarizer::Failure> MeetingSummarizer::generateSinglePass(const DiarizedTranscript& transcript,
                                                                                                const Generate& generate)
{
    const QString prompt = buildSummaryPrompt(transcript);
    const int length = characterCount(prompt);
    summarizerLog(QStringLiteral("Generating meeting summary with MLX (single pass)..."), Level::info);
    summarizerLog(QStringLiteral("Prompt length: %1 characters").arg(length), Level::debug);
    const int estimate = length < 20000 ? 1 : length / 20000;
    summarizerLog(QStringLiteral("Estimated generation time: %1-%2 minutes for ~%3 input tokens").arg(estimate).arg(2 * estimate).arg(length / 4), Level::info);
    publish(GenerationProgress{1, 1, estimate, QStringLiteral("Analyzing meeting...")});

    auto answer = timed(prompt, generate);
    if (!answer) {
        publish(std::nullopt);
        setError(description(answer.error()));
        if (answer.error().error == SummarizerError::generationTimeout)
            summarizerLog(QStringLiteral("Summary generation timed out after %1 seconds").arg(std::chrono::duration_cast<std::chrono::seconds>(m_env.timeLimit).count()),
                Level::error);
        else
            summarizerLog(QStringLiteral("Summary generation failed: ") + description(answer.error()), Level::error);
        return std::unexpected(answer.error());
    }
    // The model's answer is what the user said in other words: only its length is logged.
    summarizerLog(QStringLiteral("Raw LLM response: %1 characters").arg(answer->size()), Level::debug);
    MeetingSummary summary = parseSummaryResponse(*answer);
    summarizerLog(QStringLiteral("Summary generated: %1 key points, %2 action items").arg(summary.keyPoints.size()).arg(summary.actionItems.size()), Level::success);
    publish(std::nullopt);
    return summary;
}

std::expected<MeetingSummary, MeetingSummarizer::Failure> MeetingSummarizer::generateHierarchical(const DiarizedTranscript& transcript,
                                                                                                  const Generate& generate)
{
    const QStringList chunks = splitTranscriptIntoChunks(transcript);
    const int n = int(chunks.size());
    int total = 0;
    for (const QString& c : chunks)
        total += characterCount(c);
    const QString participants = participantsText(transcript);
    const int participantTotal = participantCount(participants);
    const auto selected = inputs().selected;
    const int threshold = !selected || !selected->minRAMGB || *selected->minRAMGB < 9 ? 6 : (*selected->minRAMGB < 13 ? 8 : 10);
    summarizerLog(QStringLiteral("Processing %1 chunks for long meeting").arg(n), Level::info);
    summarizerLog(QStringLiteral("Speakers: %1 participants").arg(participantTotal), Level::info);
    summarizerLog(QStringLiteral("Total: %1K chars, estimated time: %2-%3 min").arg(total / 1000).arg(2 * n + 1).arg(2 * (2 * n + 1)), Level::info);
    publish(GenerationProgress{0, n, 2 * n + 1, QStringLiteral("Starting...")});
    if (n > threshold)
        summarizerLog(QStringLiteral("Using hierarchical summarization for %1 chunks (threshold: %2)").arg(n).arg(threshold), Level::info);
    QElapsedTimer started;
    started.start();

    QStringList kept;
    int produced = 0;
    for (int k = 1; k <= n; ++k) {
        qint64 estimate = 2 * n + 1;
        if (k > 1) {
            const qint64 done = k - 1;
            const qint64 minutes = started.elapsed() / 60000;
            estimate = (n - done) * (minutes / done) + 1;
        }
        publish(GenerationProgress{k, n, estimate, QStringLiteral("Analyzing part %1...").arg(k)});
        summarizerLog(QStringLiteral("Processing chunk %1/%2...").arg(k).arg(n), Level::info);
        auto answer = timed(partPrompt(k, n, participantTotal, participants, chunks[k - 1]), generate);
        if (answer && !answer->trimmed().isEmpty()) {
            kept << *answer;
            ++produced;
            summarizerLog(QStringLiteral("Chunk %1 summary: %2 characters").arg(k).arg(answer->size()), Level::debug);
        } else {
            const QString why = answer ? QStringLiteral("the model returned no text") : description(answer.error());
            summarizerLog(QStringLiteral("Failed to summarize chunk %1: ").arg(k) + why, Level::error);
            kept << QStringLiteral("[Chunk %1 failed to summarize]").arg(k);
        }
    }
    // Placeholders alone would make a summary of nothing that looks like success.
    if (produced == 0) {
        const Failure failure{SummarizerError::generationFailed, QStringLiteral("no part of the meeting could be summarized")};
        publish(std::nullopt);
        setError(description(failure));
        summarizerLog(QStringLiteral("Failed to combine chunk summaries: ") + description(failure), Level::error);
        return std::unexpected(failure);
    }

    summarizerLog(QStringLiteral("Combining %1 chunk summaries into final summary...").arg(kept.size()), Level::info);
    publish(GenerationProgress{n, n, 1, QStringLiteral("Combining summaries...")});
    auto combined = timed(combinePrompt(kept, participants, n), generate);
    if (!combined) {
        publish(std::nullopt);
        setError(description(combined.error()));
        if (combined.error().error == SummarizerError::generationTimeout)
            summarizerLog(QStringLiteral("Summary combination timed out"), Level::error);
        else
            summarizerLog(QStringLiteral("Failed to combine chunk summaries: ") + description(combined.error()), Level::error);
        return std::unexpected(combined.error());
    }
    summarizerLog(QStringLiteral("Combined summary response: %1 characters").arg(combined->size()), Level::debug);
    MeetingSummary summary = parseSummaryResponse(*combined);
    summary.overview += QStringLiteral(" (Note: This long meeting was processed in %1 parts)").arg(n);
    summarizerLog(QStringLiteral("Chunked summary generated: %1 key points, %2 action items").arg(summary.keyPoints.size()).arg(summary.actionItems.size()),
        Level::success);
    publish(std::nullopt);
    return summary;
}

std::expected<MeetingSummary, MeetingSummarizer::Failure> MeetingSummarizer::generateCustomSummary(const DiarizedTranscript& transcript,
                                                                                                   const QString& instructions,
                                                                                                   const Generate& generate)
{
    setGenerating(true);
    setError(std::nullopt);
    const QString prompt = buildCustomSummaryPrompt(transcript, instructions);
    summarizerLog(QStringLiteral("Generating custom summary with local LLM..."), Level::info);
    summarizerLog(QStringLiteral("Custom instructions set (%1 chars)").arg(characterCount(instructions)), Level::debug);
    auto answer = generate(prompt, {});
    setGenerating(false);
    if (!answer) {
        const Failure failure{SummarizerError::generationFailed, answer.error()};
        setError(description(failure));
        summarizerLog(QStringLiteral("Custom summary generation failed: ") + description(failure), Level::error);
        return std::unexpected(failure);
    }
    summarizerLog(QStringLiteral("Raw LLM response: %1 characters").arg(answer->size()), Level::debug);
    MeetingSummary summary = parseSummaryResponse(*answer);
    summarizerLog(QStringLiteral("Custom summary generated: %1 key points").arg(summary.keyPoints.size()), Level::success);
    return summary;
}

QString MeetingSummarizer::questionPrompt(const QString& transcriptText, const QString& question)
{
    return QStringLiteral("Based on this meeting transcript, please answer the following question:\n\n## Question\n") + question
        + QStringLiteral("\n\n## Transcript\n") + transcriptText
        + QStringLiteral("\n\n## Instructions\n- Answer based only on information in the transcript\n- Be concise and direct\n- If the answer is not in the transcript, say so");
}

std::expected<QString, MeetingSummarizer::Failure> MeetingSummarizer::askQuestion(const DiarizedTranscript& transcript, const QString& question,
                                                                                  const Generate& generate)
{
    setGenerating(true);
    setError(std::nullopt);
    const QString prompt = questionPrompt(prepareTranscriptText(transcript), question);
    summarizerLog(QStringLiteral("Answering question with local LLM..."), Level::info);
    auto answer = generate(prompt, {});
    setGenerating(false);
    if (!answer) {
        const Failure failure{SummarizerError::generationFailed, answer.error()};
        setError(description(failure));
        summarizerLog(QStringLiteral("Question answering failed: ") + description(failure), Level::error);
        return std::unexpected(failure);
    }
    summarizerLog(QStringLiteral("Question answered"), Level::success);
    return answer->trimmed();
}

template <class T>
void MeetingSummarizer::runWithModel(std::function<std::expected<T, Failure>(const Generate&)> work,
                                     std::function<void(std::expected<T, Failure>)> done)
{
    const Inputs in = inputs();
    m_isGenerating = true;
    setError(std::nullopt);
    QPointer<MeetingSummarizer> self(this);
    const auto fail = [self, done](Failure failure, const QString& message) {
        if (self) {
            summarizerLog(message, Level::error);
            self->m_isGenerating = false;
            self->m_wantsModelSelector = true;
            emit self->modelSelectorRequested();
            emit self->stateChanged();
        }
        done(std::unexpected(failure));
    };
    if (!in.selected || !in.selected->ggufFilename) {
        fail({SummarizerError::noModelConfigured, {}}, QStringLiteral("No LLM model configured - showing model selector"));
        return;
    }
    const QString id = in.selectedModelId;
    // A model kept in the hub's cache is checked against the files it lists; a damaged one
    // is removed so it can be fetched again.
    if (in.selected->mlxModelId) {
        if (const auto [valid, message] = SummaryModelFiles::validate(*in.selected); !valid) {
            summarizerLog(QStringLiteral("Model validation failed: ") + message, Level::warning);
            SummaryModelFiles::cleanupCorruptedModel(*in.selected->mlxModelId);
        }
    }
    // Another model chosen since the last summary: the old one is let go first.
    if (m_loadedModelId && *m_loadedModelId != id)
        unloadModel();
    m_isLoading = true;
    m_loadingProgress = QStringLiteral("Downloading model...");
    emit stateChanged();
    summarizerLog(QStringLiteral("Loading LLM model: ") + id, Level::info);
    // The load gets kModelLoadTimeout; an answer after that is dropped.
    auto settled = std::make_shared<bool>(false);
    Clock& clock = m_env.clock ? *m_env.clock : Clock::shared();
    const auto endLoading = [self] {
        if (!self)
            return;
        self->m_isLoading = false;
        self->m_loadingProgress.clear();
    };
    const Clock::TimerId timer = clock.singleShot(kModelLoadTimeout, [settled, endLoading, fail, self] {
        if (*settled)
            return;
        *settled = true;
        endLoading();
        if (self)
            self->setError(QStringLiteral("Model loading timed out. The model may be corrupted - try deleting and re-downloading it."));
        fail({SummarizerError::modelLoadTimeout, {}}, QStringLiteral("Model load timed out - likely corrupted files"));
    });
    const Load load = m_env.load ? m_env.load : Load([](const QString& modelId, std::function<void(std::expected<std::shared_ptr<LlamaModel>, QString>)> answer) {
        LlamaContainerCache::shared().loadModel(modelId, [answer](const LlamaContainerCache::LoadResult& r) {
            if (r)
                answer(*r);
            else
                answer(std::unexpected(LlamaContainerCache::describe(r.error())));
        });
    });
    load(id, [self, id, work, done, fail, settled, endLoading, timer, &clock](std::expected<std::shared_ptr<LlamaModel>, QString> loaded) {
        if (*settled)
            return;
        *settled = true;
        clock.cancel(timer);
        endLoading();
        if (!self)
            return;
        if (!loaded) {
            const QString why = loaded.error();
            self->setError(why);
            fail({SummarizerError::modelDownloadFailed, why}, QStringLiteral("Model download/load failed: ") + why + QStringLiteral(" - showing model selector"));
            return;
        }
        self->m_loadedModelId = id;
        self->m_isModelLoaded = true;
        summarizerLog(QStringLiteral("LLM model loaded successfully: ") + id, Level::success);
        LlamaContainerCache::shared().markUsed(id);
        const Generate generate = llamaGenerator(*loaded);
        self->m_runInputs = self->inputs(); // the worker reads the selection as it was here
        // Generation blocks for minutes: it runs on a thread of its own and reports back here.
        std::thread([self, work, generate, done, id] {
            if (!self)
                return;
            auto result = work(generate);
            // Posted to the application: the summarizer may be destroyed meanwhile, and the
            // caller still hears how its run ended.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, result, done, id] {
                if (self) {
                    self->m_isGenerating = false;
                    self->m_runInputs.reset();
                    LlamaContainerCache::shared().markUsed(id);
                    emit self->stateChanged();
                }
                done(result);
            }, Qt::QueuedConnection);
        }).detach();
    });
}

void MeetingSummarizer::generateSummary(const DiarizedTranscript& transcript,
                                        std::function<void(std::expected<MeetingSummary, Failure>)> done)
{
    runWithModel<MeetingSummary>([this, transcript](const Generate& g) { return generateWithModel(transcript, g); }, std::move(done));
}

void MeetingSummarizer::generateCustomSummary(const DiarizedTranscript& transcript, const QString& instructions,
                                              std::function<void(std::expected<MeetingSummary, Failure>)> done)
{
    runWithModel<MeetingSummary>([this, transcript, instructions](const Generate& g) { return generateCustomSummary(transcript, instructions, g); },
                                 std::move(done));
}

void MeetingSummarizer::answerQuestion(const DiarizedTranscript& transcript, const QString& question,
                                       std::function<void(std::expected<QString, Failure>)> done)
{
    runWithModel<QString>([this, transcript, question](const Generate& g) { return askQuestion(transcript, question, g); }, std::move(done));
}

void MeetingSummarizer::unloadModel()
{
    if (m_loadedModelId)
        LlamaContainerCache::shared().unloadModel(*m_loadedModelId);
    m_loadedModelId.reset();
    m_isModelLoaded = false;
    emit stateChanged();
    summarizerLog(QStringLiteral("LLM model unloaded via cache"), Level::info);
}

MeetingSummarizer::Generate MeetingSummarizer::llamaGenerator(std::shared_ptr<LlamaModel> model, int64_t maxTokens)
{
    return [model, maxTokens](const QString& prompt, std::stop_token stop) -> std::expected<QString, QString> {
        if (!model)
            return std::unexpected(description(SummarizerError::modelNotLoaded));
        auto answer = model->generate({LlamaModel::ChatMessage{QStringLiteral("user"), prompt}}, maxTokens, 0.3f, 0.9f, 40, 1.05f, {}, stop);
        if (!answer)
            return std::unexpected(answer.error().description());
        return *answer;
    };
}

#include "moc_MeetingSummarizer.cpp"
