#include "Study/StudyAIService.h"

#include "Models/SettingsTable.h"
#include "Platform/Clock.h"
#include "Platform/JsonCodec.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"
#include "Store/Meeting.h"
#include "Platform/WorkPool.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {
std::function<StudyAIService::Inputs()>& sharedInputs()
{
    static std::function<StudyAIService::Inputs()> inputs;
    return inputs;
}

QString newRecordId() { return JsonCodec::uuidText(QUuid::createUuid()); }
}

QString describe(const StudyAIFailure& failure)
{
    return std::visit([](const auto& error) -> QString {
        using E = std::decay_t<decltype(error)>;
        if constexpr (std::is_same_v<E, StudyAIError>)
            return error.errorDescription();
        else
            return error.description();
    }, failure);
}

QString StudyAIService::modelLabel() { return QStringLiteral("llama.cpp"); }

StudyAIService::StudyAIService(Dependencies dependencies, QObject* parent) : QObject(parent), m_env(std::move(dependencies)) {}

StudyAIService& StudyAIService::shared()
{
    return SharedRegistry::get<StudyAIService>([] {
        Dependencies env;
        env.inputs = [] {
            if (sharedInputs())
                return sharedInputs()();
            // Before the app is wired: the stored choice.
            return Inputs{SettingsStore::shared().value(Settings::selectedLLMModel)};
        };
        return std::make_unique<StudyAIService>(env);
    });
}

void StudyAIService::setSharedInputs(std::function<Inputs()> inputs) { sharedInputs() = std::move(inputs); }

QDateTime StudyAIService::now() const { return m_env.now ? m_env.now() : Clock::shared().now(); }

LlamaContainerCache& StudyAIService::cache() const { return m_env.cache ? *m_env.cache : LlamaContainerCache::shared(); }

// ---- running the model ------------------------------------------------------------------------

void StudyAIService::runModel(const QString& prompt, qint64 maxTokens, std::function<void(ModelAnswer)> done)
{
    if (m_env.runModel)
        m_env.runModel(prompt, maxTokens, std::move(done));
    else
        runSelectedModel(prompt, maxTokens, std::move(done));
}

void StudyAIService::runSelectedModel(const QString& prompt, qint64 maxTokens, std::function<void(ModelAnswer)> done)
{
    const QString modelId = m_env.inputs ? m_env.inputs().selectedLLMModel : QString();
    LlamaContainerCache* models = &cache();
    QPointer<StudyAIService> self(this);
    models->loadModel(modelId, [self, models, modelId, prompt, maxTokens, done](const LlamaContainerCache::LoadResult& loaded) {
        if (!loaded) {
            if (const auto* refused = std::get_if<LlamaContainerCache::CacheError>(&loaded.error()))
                return done(std::unexpected(StudyAIFailure(*refused)));
            return done(std::unexpected(StudyAIFailure(std::get<LlamaModel::LlamaError>(loaded.error()))));
        }
        std::shared_ptr<LlamaModel> model = *loaded;
        auto* watcher = new QFutureWatcher<std::expected<QString, LlamaModel::LlamaError>>();
        if (self)
            watcher->setParent(self);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, models, modelId, done] {
            watcher->deleteLater();
            models->markUsed(modelId);
            const auto answer = watcher->result();
            if (!answer)
                return done(std::unexpected(StudyAIFailure(answer.error())));
            done(*answer);
        });
        watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [model, prompt, maxTokens] {
            return model->generate({{QStringLiteral("user"), prompt}}, maxTokens, temperature, topP, topK, repetitionPenalty);
        }));
    });
}

template <class T>
void StudyAIService::runThen(const QString& prompt, qint64 maxTokens,
                             std::function<std::expected<T, StudyAIFailure>(const QString&, const QDateTime&)> build, StudyCompletion<T> done)
{
    QPointer<StudyAIService> self(this);
    runModel(prompt, maxTokens, [self, build = std::move(build), done = std::move(done)](ModelAnswer answer) {
        if (!answer)
            return done(std::unexpected(answer.error()));
        const QDateTime at = self ? self->now() : QDateTime::currentDateTimeUtc();
        auto* watcher = new QFutureWatcher<std::expected<T, StudyAIFailure>>();
        if (self)
            watcher->setParent(self);
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done] {
            watcher->deleteLater();
            done(watcher->result());
        });
        watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [build, text = *answer, at] { return build(text, at); }));
    });
}

/// Decodes the answer as `Answer` and builds the record with `make`.
template <class Answer, class Record>
static std::function<std::expected<Record, StudyAIFailure>(const QString&, const QDateTime&)> decoded(Record (*make)(const Answer&, const QDateTime&))
{
    return [make](const QString& text, const QDateTime& at) -> std::expected<Record, StudyAIFailure> {
        auto answer = StudyAIService::decodeWithRepair<Answer>(text);
        if (!answer)
            return std::unexpected(StudyAIFailure(answer.error()));
        return make(*answer, at);
    };
}

// ---- the source text and the prompts ----------------------------------------------------------

QString StudyAIService::truncateSource(const Meeting& note)
{
    QStringList parts;
    if (const std::optional<TranscriptionSummary> summary = note.summary()) {
        QString part = QStringLiteral("Summary: ") + summary->overview;
        if (!summary->keyPoints.isEmpty())
            part += QStringLiteral("\nKey points: ") + summary->keyPoints.join(QStringLiteral("; "));
        parts << part;
    }
    QString body = note.transcriptText.isEmpty() ? note.notes : note.transcriptText;
    if (TextUnits::graphemeCount(body) > sourceLimit)
        body = TextUnits::prefixGraphemes(body, sourceLimit) + QStringLiteral("\n[\u2026truncated\u2026]");
    if (!body.isEmpty())
        parts << QStringLiteral("Transcript:\n") + body;
    return parts.join(QStringLiteral("\n\n"));
}

QString StudyAIService::quizPrompt(qint64 questionCount, const QString& source)
{
    return QStringLiteral("You write multiple-choice quiz questions from a transcript so the user can test their recall.\n"
                          "Each question MUST have exactly 4 options. Exactly one option is correct. The other three should be "
                          "plausible but clearly wrong to someone who paid attention. Add a one-sentence explanation citing the "
                          "transcript. Do not invent facts not present in the source.\n\nGenerate ")
        + QString::number(questionCount) + QStringLiteral(" quiz questions covering the most important content.\n") + source
        + QStringLiteral("\n\nOutput ONLY a JSON object matching this schema, no markdown fences, no preamble:\n")
        + QStringLiteral(R"({"questions":[{"prompt":"string","options":["string","string","string","string"],"correctIndex":0,"explanation":"string"}]})");
}

QString StudyAIService::flashcardsPrompt(qint64 cardCount, const QString& source)
{
    return QStringLiteral("You write study flashcards from a transcript. Each card is a (front, back) pair: the front is a short "
                          "question or a key term, the back is the answer or a concise definition. Keep each side under 200 "
                          "characters. Optionally include a short topic tag. Cover the most important concepts first. Do not "
                          "invent facts not in the source.\n\nGenerate ")
        + QString::number(cardCount) + QStringLiteral(" flashcards covering the most important content.\n") + source
        + QStringLiteral("\n\nOutput ONLY a JSON object matching this schema, no markdown fences, no preamble:\n")
        + QStringLiteral(R"({"cards":[{"front":"string","back":"string","tag":"string or null"}]})");
}

QString StudyAIService::mindMapPrompt(const QString& source)
{
    return QStringLiteral("You build a hierarchical outline of the key concepts in a transcript. Output a tree with a single root "
                          "(the overall topic), 3-5 level-1 branches (major themes), and 2-4 leaves per branch (supporting "
                          "points). Maximum depth is 3 levels. Each label MUST be under 60 characters and written as a short "
                          "phrase, not a sentence.\n\nBuild the mind map.\n")
        + source + QStringLiteral("\n\nOutput ONLY a JSON object matching this schema, no markdown fences, no preamble:\n")
        + QStringLiteral(R"({"root":{"label":"string","children":[{"label":"string","children":[{"label":"string","children":[]}]}]}})");
}

// ---- records from answers ---------------------------------------------------------------------

TranscriptionQuiz StudyAIService::quizFromAnswer(const QuizPayload& answer, const QDateTime& now)
{
    TranscriptionQuiz quiz;
    for (const QuizPayload::Q& q : answer.questions) {
        if (q.options.size() != 4 || q.correctIndex < 0 || q.correctIndex > 3 || q.prompt.trimmed().isEmpty())
            continue;
        quiz.questions << TranscriptionQuiz::QuizQuestion{newRecordId(), q.prompt, q.options, q.correctIndex, q.explanation, std::nullopt, false};
    }
    quiz.generatedAt = now;
    quiz.modelUsed = modelLabel();
    return quiz;
}

TranscriptionFlashcards StudyAIService::flashcardsFromAnswer(const FlashcardsPayload& answer, const QDateTime& now)
{
    TranscriptionFlashcards deck;
    for (const FlashcardsPayload::C& c : answer.cards) {
        const QString front = c.front.trimmed(), back = c.back.trimmed();
        if (front.isEmpty() || back.isEmpty())
            continue;
        TranscriptionFlashcards::Flashcard card;
        card.id = newRecordId();
        card.front = front;
        card.back = back;
        if (c.tag)
            card.tag = c.tag->trimmed();
        deck.cards << card;
    }
    deck.generatedAt = now;
    deck.modelUsed = modelLabel();
    return deck;
}

namespace {
TranscriptionMindMap::MindMapNode mindMapNode(const MindMapPayload::N& node, int depth)
{
    TranscriptionMindMap::MindMapNode out;
    out.id = newRecordId();
    out.label = TextUnits::prefixGraphemes(node.label.trimmed(), 60);
    if (depth <= 2)
        for (qsizetype i = 0; i < node.children.size() && i < 5; ++i)
            out.children << mindMapNode(node.children[i], depth + 1);
    return out;
}
}

TranscriptionMindMap StudyAIService::mindMapFromAnswer(const MindMapPayload& answer, const QDateTime& now)
{
    return {mindMapNode(answer.root, 0), now, modelLabel()};
}

// ---- the operations ---------------------------------------------------------------------------

void StudyAIService::generateQuiz(const Meeting& note, qint64 questionCount, StudyCompletion<TranscriptionQuiz> done)
{
    runThen<TranscriptionQuiz>(quizPrompt(questionCount, truncateSource(note)), quizTokens, decoded<QuizPayload>(&quizFromAnswer), std::move(done));
}

void StudyAIService::generateFlashcards(const Meeting& note, qint64 cardCount, StudyCompletion<TranscriptionFlashcards> done)
{
    runThen<TranscriptionFlashcards>(flashcardsPrompt(cardCount, truncateSource(note)), flashcardsTokens,
                                     decoded<FlashcardsPayload>(&flashcardsFromAnswer), std::move(done));
}

void StudyAIService::generateMindMap(const Meeting& note, StudyCompletion<TranscriptionMindMap> done)
{
    runThen<TranscriptionMindMap>(mindMapPrompt(truncateSource(note)), mindMapTokens, decoded<MindMapPayload>(&mindMapFromAnswer), std::move(done));
}

void StudyAIService::buildCanvas(const Meeting& note, StudyCompletion<TranscriptionDynamicCanvas> done)
{
    runThen<TranscriptionDynamicCanvas>(canvasPrompt(truncateSource(note)), canvasTokens, decoded<CanvasPayload>(&canvasFromAnswer), std::move(done));
}

void StudyAIService::restructureCanvas(const QString& outline, const QString& instruction, StudyCompletion<TranscriptionDynamicCanvas> done)
{
    runThen<TranscriptionDynamicCanvas>(restructurePrompt(outline, instruction), restructureTokens, decoded<CanvasPayload>(&canvasFromAnswer),
                                        std::move(done));
}

void StudyAIService::expandSection(const QString& sectionTitle, const QString& sectionContent, const TranscriptionDynamicCanvas& canvas,
                                   StudyCompletion<TranscriptionDynamicCanvas> done)
{
    runThen<TranscriptionDynamicCanvas>(
        sectionPrompt(sectionTitle, sectionContent), sectionTokens,
        [canvas, sectionTitle](const QString& text, const QDateTime&) -> std::expected<TranscriptionDynamicCanvas, StudyAIFailure> {
            auto answer = decodeWithRepair<ShellResult>(text);
            if (!answer)
                return std::unexpected(StudyAIFailure(answer.error()));
            return expandedCanvas(canvas, sectionTitle, *answer);
        },
        std::move(done));
}

void StudyAIService::generateDiagram(const Meeting& note, const std::optional<QString>& instruction, StudyCompletion<QByteArray> done)
{
    const DiagramSpec fallback = fallbackDiagram(note);
    const DiagramSpec::SceneSource scene = DiagramSpec::SceneSource::system();
    runThen<QByteArray>(
        diagramPrompt(truncateSource(note), instruction), diagramTokens,
        [fallback, scene](const QString& text, const QDateTime&) -> std::expected<QByteArray, StudyAIFailure> {
            auto spec = decodeWithRepair<DiagramSpec>(text);
            const DiagramSpec& chosen = spec && !spec->nodes.isEmpty() ? *spec : fallback;
            return chosen.excalidrawScene(scene);
        },
        std::move(done));
}

#include "moc_StudyAIService.cpp"
