#pragma once
// The study material of a note from the selected local language model: a quiz, a flashcard
// deck, a mind map, a classic canvas (built, restructured or one section expanded) and a concept
// diagram. Every operation builds the note's source text on the main thread, runs the model
// once with fixed sampling and its own token limit, decodes the JSON answer (one repaired
// retry), checks it and returns the record; the service stores nothing.
//
// Threads: the note is read, the model id is read and the model obtained on the main thread;
// generation, decoding and building the record run on the thread pool; completions come back on
// the main thread. The "StudyAI" log carries lengths only, never the note's or the model's text.

#include "Canvas/Diagram/DiagramSpec.h"
#include "Models/LlamaContainerCache.h"
#include "Study/Records/RecordJson.h"
#include "Study/Records/TranscriptionDynamicCanvas.h"
#include "Study/Records/TranscriptionFlashcards.h"
#include "Study/Records/TranscriptionMindMap.h"
#include "Study/Records/TranscriptionQuiz.h"
#include "Study/StudyAIError.h"
#include "Study/StudyAnswers.h"

#include <QDateTime>
#include <QObject>
#include <expected>
#include <functional>
#include <variant>

struct Meeting;

/// A failure of a study operation: the service's own, or the model cache's or the model's,
/// passed on as they are.
using StudyAIFailure = std::variant<StudyAIError, LlamaContainerCache::CacheError, LlamaModel::LlamaError>;
/// The text a screen shows for it.
QString describe(const StudyAIFailure& failure);

template <class T>
using StudyCompletion = std::function<void(std::expected<T, StudyAIFailure>)>;

/// What the Study tab asks of the generation service; tests hand it a fake.
class StudyGenerating {
public:
    virtual ~StudyGenerating() = default;
    virtual void generateQuiz(const Meeting& note, qint64 questionCount, StudyCompletion<TranscriptionQuiz> done) = 0;
    virtual void generateFlashcards(const Meeting& note, qint64 cardCount, StudyCompletion<TranscriptionFlashcards> done) = 0;
    virtual void generateMindMap(const Meeting& note, StudyCompletion<TranscriptionMindMap> done) = 0;
};

class StudyAIService : public QObject, public StudyGenerating {
    Q_OBJECT
public:
    /// What the service reads of the app's state, afresh for every request.
    struct Inputs {
        QString selectedLLMModel;
    };
    using ModelAnswer = std::expected<QString, StudyAIFailure>;
    /// Runs one prompt with a token limit; the completion comes on the main thread.
    using RunModel = std::function<void(const QString& prompt, qint64 maxTokens, std::function<void(ModelAnswer)> done)>;

    struct Dependencies {
        std::function<Inputs()> inputs;
        LlamaContainerCache* cache = nullptr; ///< null: the shared cache
        /// Null: the selected model through the cache (the real path). Tests feed fixed answers here.
        RunModel runModel;
        std::function<QDateTime()> now; ///< null: the shared clock
    };

    // ---- generation settings ----
    static constexpr int topK = 40;
    static constexpr float temperature = 0.3f;
    static constexpr float topP = 0.9f;
    static constexpr float repetitionPenalty = 1.1f;
    static constexpr qint64 quizTokens = 3000, flashcardsTokens = 3000, mindMapTokens = 3500, canvasTokens = 3500,
                            restructureTokens = 2000, sectionTokens = 1000, diagramTokens = 2000;
    static constexpr qsizetype sourceLimit = 7000;
    /// The label every generated record carries.
    static QString modelLabel();

    explicit StudyAIService(Dependencies dependencies, QObject* parent = nullptr);
    static StudyAIService& shared();
    /// Where the shared instance reads the selected model (set by the app).
    static void setSharedInputs(std::function<Inputs()> inputs);

    // ---- the study records ----
    void generateQuiz(const Meeting& note, qint64 questionCount, StudyCompletion<TranscriptionQuiz> done) override;
    void generateFlashcards(const Meeting& note, qint64 cardCount, StudyCompletion<TranscriptionFlashcards> done) override;
    void generateMindMap(const Meeting& note, StudyCompletion<TranscriptionMindMap> done) override;

    // ---- canvas and diagram ----
    void buildCanvas(const Meeting& note, StudyCompletion<TranscriptionDynamicCanvas> done);
    void restructureCanvas(const QString& outline, const QString& instruction, StudyCompletion<TranscriptionDynamicCanvas> done);
    void expandSection(const QString& sectionTitle, const QString& sectionContent, const TranscriptionDynamicCanvas& canvas,
                       StudyCompletion<TranscriptionDynamicCanvas> done);
    /// The diagram editor's scene; a diagram answer that does not decode, or has no nodes, gives
    /// the fallback diagram (a failure of the model is still a failure).
    void generateDiagram(const Meeting& note, const std::optional<QString>& instruction, StudyCompletion<QByteArray> done);

    /// Runs the selected model (or the seam a test set) on one prompt.
    void runModel(const QString& prompt, qint64 maxTokens, std::function<void(ModelAnswer)> done);

    // ---- the pieces, pure ----
    /// Summary (overview and key points), then "Transcript:\n" and the transcript (or the notes
    /// when it is empty), cut to 7000 characters with "\n[…truncated…]".
    static QString truncateSource(const Meeting& note);
    static QString quizPrompt(qint64 questionCount, const QString& source);
    static QString flashcardsPrompt(qint64 cardCount, const QString& source);
    static QString mindMapPrompt(const QString& source);
    static QString canvasPrompt(const QString& source);
    static QString restructurePrompt(const QString& outline, const QString& instruction);
    static QString sectionPrompt(const QString& sectionTitle, const QString& sectionContent);
    static QString diagramPrompt(const QString& source, const std::optional<QString>& instruction);

    /// The questions with four options, a right index of 0 to 3 and a prompt that is more than
    /// spaces, each with a fresh id.
    static TranscriptionQuiz quizFromAnswer(const QuizPayload& answer, const QDateTime& now);
    /// The cards with a front and a back (trimmed) that are more than spaces.
    static TranscriptionFlashcards flashcardsFromAnswer(const FlashcardsPayload& answer, const QDateTime& now);
    /// Labels trimmed and cut to 60 characters, five children at most, three levels below the root.
    static TranscriptionMindMap mindMapFromAnswer(const MindMapPayload& answer, const QDateTime& now);
    /// Six sections of six blocks at most, laid out in three columns, typed payloads.
    static TranscriptionDynamicCanvas canvasFromAnswer(const CanvasPayload& answer, const QDateTime& now);
    /// The canvas with the first section of that title holding the drafts (six at most).
    static TranscriptionDynamicCanvas expandedCanvas(const TranscriptionDynamicCanvas& canvas, const QString& sectionTitle,
                                                     const ShellResult& answer);
    /// The diagram built from the note without the model: the summary's overview and key points,
    /// else the title alone.
    static DiagramSpec fallbackDiagram(const Meeting& note);

    // ---- the model's JSON ----
    /// The answer's JSON: the fenced part when a fence holds one, from the first "{" or "[" to the
    /// end of that first value (a value cut off runs to the end).
    static QString extractJSON(const QString& answer);
    /// Closes the brackets and braces a cut-off answer left open (not an open string) and drops
    /// one trailing comma.
    static QString repairJSON(const QString& candidate);
    /// Decodes the answer as `T`, retrying once on the repaired text.
    template <class T>
    static std::expected<T, StudyAIError> decodeWithRepair(const QString& answer)
    {
        std::optional<T> value;
        const std::optional<StudyAIError> failure = decodeAttempts(answer, [&](const QByteArray& bytes) {
            value = RecordJson::decodeRecord<T>(bytes);
            return value.has_value();
        });
        if (failure)
            return std::unexpected(*failure);
        return std::move(*value);
    }

private:
    /// Extraction, the first attempt, the repaired second one and their log lines.
    static std::optional<StudyAIError> decodeAttempts(const QString& answer, const std::function<bool(const QByteArray&)>& attempt);
    /// Runs the prompt; then, on the thread pool, `build` turns the answer (and the moment it
    /// came) into the result; `done` gets it on the main thread.
    template <class T>
    void runThen(const QString& prompt, qint64 maxTokens, std::function<std::expected<T, StudyAIFailure>(const QString&, const QDateTime&)> build,
                 StudyCompletion<T> done);
    void runSelectedModel(const QString& prompt, qint64 maxTokens, std::function<void(ModelAnswer)> done);
    QDateTime now() const;
    LlamaContainerCache& cache() const;

    Dependencies m_env;
};
