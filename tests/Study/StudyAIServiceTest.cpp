// The study generation service on fixed answers fed where it runs the model: the source text,
// the prompts and token limits, the extraction and repair of the model's JSON, the checks that
// turn an answer into a record, the canvas layout, a section's expansion and the diagram with
// its fallback. The log says lengths, never the answer.

#include "Platform/TextUnits.h"
#include "Study/Records/CanvasPayloads.h"

#include "StudyServiceWorld.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <mutex>

using Canvas = TranscriptionDynamicCanvas;

namespace {
const QRegularExpression kUuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");

TranscriptionSummary summary(const QString& overview, const QStringList& keyPoints)
{
    TranscriptionSummary s;
    s.overview = overview;
    s.keyPoints = keyPoints;
    s.generatedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return s;
}

/// The log lines of the service's category while alive.
struct StudyLogCapture {
    static inline std::mutex mutex;
    static inline QStringList lines;
    QtMessageHandler previous;
    StudyLogCapture()
    {
        lines.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (QLatin1String(context.category) == QLatin1String("com.ternwick.halcyra.StudyAI")) {
                std::lock_guard lock(mutex);
                lines << QString::number(int(type)) + " " + message;
            }
        });
    }
    ~StudyLogCapture() { qInstallMessageHandler(previous); }
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
};
}

// ---- the source text ----------------------------------------------------------------------------

TEST(StudySource, SummaryThenTheTranscriptOrTheNotesCutAt7000Characters)
{
    // "é" written as e and a combining accent: one character of two code units.
    const QString e = QStringLiteral("e\u0301");
    EXPECT_EQ(StudyAIService::truncateSource(StudyServiceWorld::note(e.repeated(7000))), "Transcript:\n" + e.repeated(7000));
    EXPECT_EQ(StudyAIService::truncateSource(StudyServiceWorld::note(e.repeated(7001))),
              "Transcript:\n" + e.repeated(7000) + QStringLiteral("\n[\u2026truncated\u2026]"));

    EXPECT_EQ(StudyAIService::truncateSource(StudyServiceWorld::note("", "My notes")), "Transcript:\nMy notes");
    EXPECT_EQ(StudyAIService::truncateSource(StudyServiceWorld::note("   ", "My notes")), "Transcript:\n   ") << "spaces are a transcript";
    EXPECT_EQ(StudyAIService::truncateSource(StudyServiceWorld::note("", "")), "");

    Meeting withSummary = StudyServiceWorld::note("Talk");
    withSummary.setSummary(summary("About cells.", {}));
    EXPECT_EQ(StudyAIService::truncateSource(withSummary), "Summary: About cells.\n\nTranscript:\nTalk");
    withSummary.setSummary(summary("About cells.", {"Nucleus", "Membrane"}));
    withSummary.transcriptText.clear();
    EXPECT_EQ(StudyAIService::truncateSource(withSummary), "Summary: About cells.\nKey points: Nucleus; Membrane");
}

// ---- prompts and limits -------------------------------------------------------------------------

TEST(StudyPrompts, EachOperationSendsItsPromptWithItsLimit)
{
    EXPECT_EQ(StudyAIService::quizPrompt(8, "SRC"),
              "You write multiple-choice quiz questions from a transcript so the user can test their recall.\nEach question MUST have "
              "exactly 4 options. Exactly one option is correct. The other three should be plausible but clearly wrong to someone who "
              "paid attention. Add a one-sentence explanation citing the transcript. Do not invent facts not present in the source.\n\n"
              "Generate 8 quiz questions covering the most important content.\nSRC\n\nOutput ONLY a JSON object matching this schema, "
              "no markdown fences, no preamble:\n"
              R"({"questions":[{"prompt":"string","options":["string","string","string","string"],"correctIndex":0,"explanation":"string"}]})");
    EXPECT_TRUE(StudyAIService::flashcardsPrompt(12, "SRC").contains("\n\nGenerate 12 flashcards covering the most important content.\nSRC\n\n"));
    EXPECT_TRUE(StudyAIService::flashcardsPrompt(12, "SRC").endsWith(R"({"cards":[{"front":"string","back":"string","tag":"string or null"}]})"));
    EXPECT_TRUE(StudyAIService::mindMapPrompt("SRC").contains("\n\nBuild the mind map.\nSRC\n\nOutput ONLY"));
    const QString canvas = StudyAIService::canvasPrompt("SRC");
    EXPECT_TRUE(canvas.contains(QStringLiteral("  numberedList \u2014 steps, instructions, ordered items (\u22653 items)\n")));
    EXPECT_TRUE(canvas.contains(QStringLiteral("  qa           \u2014 FAQs")));
    EXPECT_TRUE(canvas.contains("highlighting\n\nSRC\n\nOutput ONLY valid JSON"));
    EXPECT_TRUE(canvas.endsWith("  ]\n}"));
    const QString outline = QString("x").repeated(6100);
    EXPECT_TRUE(StudyAIService::restructurePrompt(outline, "Split it").contains(QString("x").repeated(6000) + "\n\nInstruction: Split it\n\n"));
    EXPECT_FALSE(StudyAIService::restructurePrompt(outline, "Split it").contains(QString("x").repeated(6001)));
    EXPECT_TRUE(StudyAIService::sectionPrompt("Intro", "Old text").contains("\n\nSection title: Intro\nCurrent content:\nOld text\n\n"));
    const QString plain = StudyAIService::diagramPrompt("SRC", QString("   "));
    EXPECT_EQ(plain, StudyAIService::diagramPrompt("SRC", std::nullopt)) << "an instruction of spaces adds nothing";
    EXPECT_TRUE(plain.endsWith(R"("label":""}]})" "\n\nSRC"));
    EXPECT_TRUE(StudyAIService::diagramPrompt("SRC", QString("  shorter  ")).contains("facts.\n\nAlso apply this instruction from the user: shorter\n\nRespond"));

    StudyServiceWorld world;
    const Meeting n = StudyServiceWorld::note("Talk");
    world.model.answers = QStringList(8, "{}");
    (void)world.wait<TranscriptionQuiz>([&](auto done) { world.service.generateQuiz(n, 8, done); });
    (void)world.wait<TranscriptionFlashcards>([&](auto done) { world.service.generateFlashcards(n, 12, done); });
    (void)world.wait<TranscriptionMindMap>([&](auto done) { world.service.generateMindMap(n, done); });
    (void)world.wait<Canvas>([&](auto done) { world.service.buildCanvas(n, done); });
    (void)world.wait<Canvas>([&](auto done) { world.service.restructureCanvas("o", "i", done); });
    (void)world.wait<Canvas>([&](auto done) { world.service.expandSection("t", "c", Canvas{}, done); });
    (void)world.wait<QByteArray>([&](auto done) { world.service.generateDiagram(n, std::nullopt, done); });
    EXPECT_EQ(world.model.limits, (QList<qint64>{3000, 3000, 3500, 3500, 2000, 1000, 2000}));
    EXPECT_EQ(world.model.prompts[0], StudyAIService::quizPrompt(8, "Transcript:\nTalk"));
}

// ---- extraction and repair ----------------------------------------------------------------------

TEST(StudyAnswerJSON, ExtractionAndRepairOfTheModelsAnswers)
{
    const QString card = R"({"front":"F","back":"B"})";
    struct Row {
        const char* what;
        QString answer;
        std::optional<int> cards; ///< none: the failure below
        StudyAIError::Kind failure = StudyAIError::Kind::parseFailed;
    };
    const QList<Row> rows = {
        {"a fenced answer", "```json\n{\"cards\":[" + card + "]}\n```", 1},
        {"a fence without json", "```\n{\"cards\":[" + card + "]}\n```", 1},
        {"a sentence, then the object", "Here you go: {\"cards\":[" + card + "]}", 1},
        {"the object, then a sentence", "{\"cards\":[" + card + "]} I hope this helps {with your} studies.", 1},
        {"the object, then a closing fence", "{\"cards\":[" + card + "]}\n```", 1},
        {"a bracket before the object", "Cards [2]: {\"cards\":[" + card + "]}", std::nullopt},
        {"plain prose", "I cannot make cards from this.", std::nullopt},
        {"cut after a card and a comma", "{\"cards\":[" + card + ",", 1},
        {"cut after a card", "{\"cards\":[" + card + "," + card, 2},
        {"cut inside a string", "{\"cards\":[" + card + ",{\"front\":\"Half a wo", std::nullopt},
        {"cut before a required key", "{\"cards\":[{\"front\":\"F\"", std::nullopt},
        {"brackets and escaped quotes inside strings", R"({"cards":[{"front":"He said \"{[\" once","back":"}]}"}]})", 1},
        {"only spaces", "   \n\t ", std::nullopt, StudyAIError::Kind::emptyResponse},
        {"an empty fence", "```json\n```", std::nullopt, StudyAIError::Kind::emptyResponse},
        {"nothing", "", std::nullopt, StudyAIError::Kind::emptyResponse},
    };
    // Each answer comes from the model's seam and goes the whole way to a deck.
    StudyServiceWorld world;
    const Meeting n = StudyServiceWorld::note("Talk");
    for (const Row& row : rows) {
        world.model.answers = {row.answer};
        const auto deck = world.wait<TranscriptionFlashcards>([&](auto done) { world.service.generateFlashcards(n, 12, done); });
        if (row.cards) {
            ASSERT_TRUE(deck) << row.what << ": " << describe(deck.error()).toStdString();
            EXPECT_EQ(deck->cards.size(), *row.cards) << row.what;
        } else {
            ASSERT_FALSE(deck) << row.what;
            EXPECT_TRUE(isStudyError(deck.error(), row.failure)) << row.what << ": " << describe(deck.error()).toStdString();
        }
    }
    EXPECT_EQ(StudyAIService::decodeWithRepair<FlashcardsPayload>("{").error().errorDescription(),
              "Couldn't parse the model's response: The model response was incomplete. Try again or use a shorter source.");
    EXPECT_EQ(StudyAIService::decodeWithRepair<FlashcardsPayload>(" ").error().errorDescription(), "The model returned an empty response.");

    EXPECT_EQ(StudyAIService::extractJSON("```json{\"a\":1}```"), "{\"a\":1}") << "no line break needed after json";
    EXPECT_EQ(StudyAIService::extractJSON("x [1, {\"a\": 2}] y"), "[1, {\"a\": 2}]");
    EXPECT_EQ(StudyAIService::repairJSON(R"(}{"a":[1,{"b":"x]}"})"), R"(}{"a":[1,{"b":"x]}"}]})") << "a stray closer and closers in a string";
    EXPECT_EQ(StudyAIService::repairJSON(R"({"a":[1]])"), R"({"a":[1]]})") << "a \"]\" while \"}\" is owed";
    EXPECT_EQ(StudyAIService::repairJSON("{\"a\":\"open"), "{\"a\":\"open}") << "an open string stays open";
    EXPECT_EQ(StudyAIService::repairJSON("  [1, 2,  "), "[1, 2]");
}

TEST(StudyAnswerJSON, TheLogSaysLengthsNeverTheAnswer)
{
    StudyLogCapture log;
    const QString secret = "{\"cards\":[{\"front\":\"Mitochondria secret";
    EXPECT_FALSE(StudyAIService::decodeWithRepair<FlashcardsPayload>(secret));
    const QStringList lines = log.taken();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString("%1 JSON decode: retrying with repaired JSON (original length %2)").arg(int(QtCriticalMsg)).arg(secret.size()));
    EXPECT_TRUE(lines[1].contains("JSON decode failed"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("Mitochondria")) << line.toStdString();
    // A first decode that works logs nothing.
    EXPECT_TRUE(StudyAIService::decodeWithRepair<FlashcardsPayload>("{\"cards\":[]}"));
    EXPECT_EQ(log.taken().size(), 2);
}

// ---- study records from answers -----------------------------------------------------------------

TEST(StudyRecordsFromAnswers, QuizKeepsOnlyWellFormedQuestions)
{
    StudyServiceWorld world;
    auto question = [](const QString& prompt, const QString& options, const QString& index) {
        return QString(R"({"prompt":"%1","options":%2,"correctIndex":%3,"explanation":"E"})").arg(prompt, options, index);
    };
    const QString four = R"(["a","b","c","d"])";
    const QStringList bad{question("Three?", R"(["a","b","c"])", "0"), question("Four?", four, "4"), question("Minus?", four, "-1"),
                          question("  ", four, "1")};
    world.model.answers << "{\"questions\":[" + bad.join(',') + "]}";
    QStringList good;
    for (int i = 0; i < 11; ++i)
        good << question(QString(" Q%1 ").arg(i), four, QString::number(i % 4));
    world.model.answers << "{\"questions\":[" + good.join(',') + "]}";
    world.model.answers << R"({"questions":[{"prompt":"P","options":["a","b","c","d"],"correctIndex":0}]})";
    const Meeting n = StudyServiceWorld::note("Talk");

    const auto none = world.wait<TranscriptionQuiz>([&](auto done) { world.service.generateQuiz(n, 8, done); });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->questions.isEmpty()) << "an answer without usable questions is an empty quiz";
    const auto eleven = world.wait<TranscriptionQuiz>([&](auto done) { world.service.generateQuiz(n, 8, done); });
    ASSERT_TRUE(eleven);
    ASSERT_EQ(eleven->questions.size(), 11);
    EXPECT_EQ(eleven->questions[0].prompt, " Q0 ") << "kept as the model wrote it";
    EXPECT_EQ(eleven->questions[3].correctIndex, 3);
    EXPECT_TRUE(kUuid.match(eleven->questions[0].id).hasMatch());
    EXPECT_NE(eleven->questions[0].id, eleven->questions[1].id);
    EXPECT_FALSE(eleven->questions[0].userAnswerIndex);
    EXPECT_FALSE(eleven->questions[0].wasReportedWrong);
    EXPECT_FALSE(eleven->lastScore);
    EXPECT_EQ(eleven->modelUsed, "llama.cpp");
    EXPECT_EQ(eleven->generatedAt, world.now);
    const auto missing = world.wait<TranscriptionQuiz>([&](auto done) { world.service.generateQuiz(n, 8, done); });
    ASSERT_FALSE(missing) << "a question without its explanation fails the answer";
    EXPECT_TRUE(isStudyError(missing.error(), StudyAIError::Kind::parseFailed));
}

TEST(StudyRecordsFromAnswers, CardsAreTrimmedAndEmptyOnesDropped)
{
    FlashcardsPayload answer;
    answer.cards = {{"  Osmosis ", " Water moves ", QString(" bio ")}, {"Empty back", "   ", std::nullopt},
                    {"No tag", "Back", std::nullopt}, {"Blank tag", "Back", QString("   ")}};
    const auto deck = StudyAIService::flashcardsFromAnswer(answer, QDateTime::currentDateTimeUtc());
    ASSERT_EQ(deck.cards.size(), 3);
    EXPECT_EQ(deck.cards[0].front, "Osmosis");
    EXPECT_EQ(deck.cards[0].back, "Water moves");
    EXPECT_EQ(deck.cards[0].tag, QString("bio"));
    EXPECT_FALSE(deck.cards[1].tag);
    EXPECT_EQ(deck.cards[2].tag, QString(""));
    EXPECT_EQ(deck.cards[0].easeFactor, 2.5);
    EXPECT_EQ(deck.cards[0].intervalDays, 0);
    EXPECT_FALSE(deck.cards[0].nextReviewAt);
    EXPECT_TRUE(kUuid.match(deck.cards[0].id).hasMatch());
    const auto nullTag = StudyAIService::decodeWithRepair<FlashcardsPayload>(R"({"cards":[{"front":"a","back":"b","tag":null}]})");
    ASSERT_TRUE(nullTag);
    EXPECT_FALSE(nullTag->cards[0].tag);
}

TEST(StudyRecordsFromAnswers, MindMapLabelsChildrenAndDepthAreBounded)
{
    auto leaf = [](const QString& label) { return MindMapPayload::N{label, {}}; };
    MindMapPayload answer{leaf("  " + QString("L").repeated(80) + "  ")};
    for (int i = 0; i < 7; ++i)
        answer.root.children << leaf(QString("c%1").arg(i));
    // Five levels below the root along the first child.
    MindMapPayload::N* at = &answer.root.children[0];
    for (int depth = 2; depth <= 5; ++depth) {
        at->children << leaf(QString("d%1").arg(depth));
        at = &at->children[0];
    }
    const TranscriptionMindMap map = StudyAIService::mindMapFromAnswer(answer, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(map.root.label, QString("L").repeated(60));
    ASSERT_EQ(map.root.children.size(), 5);
    EXPECT_EQ(map.root.children[4].label, "c4");
    const auto& d2 = map.root.children[0].children.at(0);
    EXPECT_EQ(d2.label, "d2");
    ASSERT_EQ(d2.children.size(), 1);
    EXPECT_EQ(d2.children[0].label, "d3");
    EXPECT_TRUE(d2.children[0].children.isEmpty()) << "the fourth level has no children";
    EXPECT_TRUE(kUuid.match(map.root.id).hasMatch());
    EXPECT_FALSE(StudyAIService::decodeWithRepair<MindMapPayload>(R"({"root":{"label":"R"}})"));
}

// ---- canvases -----------------------------------------------------------------------------------

namespace {
CanvasPayload canvasAnswer(const QByteArray& json)
{
    auto decoded = StudyAIService::decodeWithRepair<CanvasPayload>(QString::fromUtf8(json));
    EXPECT_TRUE(decoded) << json.constData();
    return decoded.value_or(CanvasPayload{});
}
QList<Canvas::CanvasNode> shells(const Canvas& c)
{
    QList<Canvas::CanvasNode> out;
    for (const auto& n : c.nodes)
        if (n.kind == Canvas::NodeKind::shell)
            out << n;
    return out;
}
const Canvas::CanvasNode& node(const Canvas& c, const QString& id)
{
    return *std::find_if(c.nodes.begin(), c.nodes.end(), [&](const auto& n) { return n.id == id; });
}
}

TEST(StudyCanvas, SectionsBlocksAndTheirLayout)
{
    QStringList sections;
    for (int i = 0; i < 8; ++i)
        sections << QString(R"({"title":"S%1","blocks":[%2]})").arg(i).arg(i == 0 ? QString(R"({"content":"x"})").repeated(1) : QString());
    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine << R"({"type":"text","content":"b"})";
    sections[1] = R"({"title":"Nine","blocks":[)" + nine.join(',') + "]}";
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    const Canvas canvas = StudyAIService::canvasFromAnswer(canvasAnswer(("{\"canvasTitle\":\"   \",\"shells\":[" + sections.join(',') + "]}").toUtf8()), now);
    const QList<Canvas::CanvasNode> s = shells(canvas);
    ASSERT_EQ(s.size(), 6);
    EXPECT_EQ(canvas.title, "");
    EXPECT_EQ(canvas.schemaVersion, 2);
    EXPECT_EQ(canvas.generatedAt, now);
    EXPECT_EQ(s[1].childIDs.size(), 6);
    EXPECT_EQ(s[0].frame.x, 60);
    EXPECT_EQ(s[1].frame.x, 460);
    EXPECT_EQ(s[2].frame.x, 860);
    EXPECT_EQ(s[3].frame.x, 60);
    EXPECT_EQ(s[3].frame.h, 56) << "no blocks";
    EXPECT_EQ(s[3].frame.y, 60 + 56 + 40) << "the row offset uses the section's own height";
    EXPECT_EQ(s[1].frame.h, 56 + 6 * (80 + 12));
    EXPECT_EQ(s[0].frame.w, 360);
    // Node order: each section's blocks, then the section.
    EXPECT_EQ(canvas.nodes[0].parentID, s[0].id);
    EXPECT_EQ(canvas.nodes[1].id, s[0].id);
    const Canvas::CanvasNode& block = node(canvas, s[1].childIDs[2]);
    EXPECT_EQ(block.sortOrder, 2);
    EXPECT_EQ(block.frame.x, 460 + 12);
    EXPECT_EQ(block.frame.y, 60 + 56 + 2 * (80 + 12));
    EXPECT_EQ(block.frame.w, 336);
    EXPECT_TRUE(kUuid.match(block.id).hasMatch());
}

TEST(StudyCanvas, BlockTypesPayloadsAndHeights)
{
    const Canvas canvas = StudyAIService::canvasFromAnswer(canvasAnswer(R"({"canvasTitle":" Cells ","shells":[{"title":" Parts ","blocks":[
        {"type":"numberedList","items":["a","b","c","d","e"]},
        {"type":"numberedList"},
        {"type":"qa"},
        {"type":"qa","pairs":[]},
        {"type":"Text","content":"capital"},
        {"type":"unknown","content":"u"},
        {"content":"no type"}]},
      {"title":"More","blocks":[
        {"type":"comparison","rows":[{"aspect":"Size","a":"1","b":"2"}]},
        {"type":"callout","content":"Watch out"},
        {"type":"callout","style":"tip","text":"T","content":"C"},
        {"type":"metric","label":"Score","value":"57","unit":"/100"},
        {"type":"timeline","steps":[{"label":"Start","detail":"Kick-off"}]},
        {"type":"code","content":"x = 1"}]}]})"),
                                                            QDateTime::currentDateTimeUtc());
    const QList<Canvas::CanvasNode> s = shells(canvas);
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(canvas.title, "Cells");
    EXPECT_EQ(s[0].title, " Parts ") << "section titles as written";
    auto at = [&](int section, int k) -> const Canvas::CanvasNode& { return node(canvas, s[section].childIDs[k]); };
    EXPECT_EQ(s[0].childIDs.size(), 6);
    EXPECT_EQ(at(0, 0).frame.h, 140);
    EXPECT_EQ(at(0, 0).blockType, Canvas::BlockType::numberedList);
    EXPECT_EQ(at(0, 0).content, "1. a\n2. b\n3. c\n4. d\n5. e");
    EXPECT_EQ(NumberedListPayload::fromJson(QJsonDocument::fromJson(*at(0, 0).blockPayload).object())->items.size(), 5);
    EXPECT_EQ(at(0, 1).frame.h, 80);
    EXPECT_EQ(at(0, 1).content, "");
    EXPECT_EQ(at(0, 2).frame.h, 140);
    EXPECT_EQ(at(0, 3).frame.h, 120);
    EXPECT_EQ(at(0, 4).blockType, Canvas::BlockType::text);
    EXPECT_EQ(at(0, 4).content, "capital");
    EXPECT_FALSE(at(0, 4).blockPayload);
    EXPECT_EQ(at(0, 5).blockType, Canvas::BlockType::unknown);

    EXPECT_EQ(at(1, 0).content, "A vs B\n\u2022 Size: 1 | 2");
    const auto comparison = ComparisonPayload::fromJson(QJsonDocument::fromJson(*at(1, 0).blockPayload).object());
    EXPECT_EQ(comparison->labelA, "A");
    EXPECT_EQ(comparison->labelB, "B");
    EXPECT_EQ(at(1, 0).frame.h, 100);
    EXPECT_EQ(at(1, 1).content, "[NOTE] Watch out");
    EXPECT_EQ(CalloutPayload::fromJson(QJsonDocument::fromJson(*at(1, 1).blockPayload).object())->text, "Watch out");
    EXPECT_EQ(at(1, 2).content, "[TIP] T");
    EXPECT_EQ(at(1, 3).content, "Score: 57/100");
    EXPECT_EQ(at(1, 3).frame.h, 90);
    EXPECT_EQ(at(1, 4).content, "1. Start: Kick-off");
    EXPECT_EQ(at(1, 5).blockType, Canvas::BlockType::code);
    EXPECT_EQ(at(1, 5).content, "x = 1");

    // A pair without its answer fails the whole answer.
    const auto broken = StudyAIService::decodeWithRepair<CanvasPayload>(R"({"shells":[{"title":"T","blocks":[{"type":"qa","pairs":[{"question":"Q"}]}]}]})");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, StudyAIError::Kind::parseFailed);
}

TEST(StudyCanvas, ExpandingASectionReplacesItsBlocks)
{
    Canvas canvas = StudyAIService::canvasFromAnswer(
        canvasAnswer(R"({"shells":[{"title":"Twin","blocks":[{"content":"old"}]},{"title":"Twin","blocks":[{"content":"keep"}]}]})"),
        QDateTime::currentDateTimeUtc());
    canvas.title = "Kept";
    const QList<Canvas::CanvasNode> before = shells(canvas);
    QStringList drafts;
    for (int i = 0; i < 7; ++i)
        drafts << QString(R"({"content":"Draft %1"})").arg(i);
    const auto answer = StudyAIService::decodeWithRepair<ShellResult>("{\"title\":\"ignored\",\"blocks\":[" + drafts.join(',') + "]}");
    ASSERT_TRUE(answer);
    const Canvas expanded = StudyAIService::expandedCanvas(canvas, "Twin", *answer);
    const QList<Canvas::CanvasNode> after = shells(expanded);
    ASSERT_EQ(after[0].childIDs.size(), 6);
    EXPECT_EQ(after[0].frame, before[0].frame);
    EXPECT_EQ(after[1].childIDs, before[1].childIDs) << "the second section of that title is left alone";
    EXPECT_EQ(expanded.title, "Kept");
    EXPECT_FALSE(std::any_of(expanded.nodes.begin(), expanded.nodes.end(), [&](const auto& n) { return n.id == before[0].childIDs[0]; }));
    for (int k = 0; k < 6; ++k) {
        const auto& block = node(expanded, after[0].childIDs[k]);
        EXPECT_EQ(block.frame.y - after[0].frame.y, 44 + 84 * k);
        EXPECT_EQ(block.frame.x, after[0].frame.x + 12);
        EXPECT_EQ(block.frame.w, after[0].frame.w - 24);
        EXPECT_EQ(block.frame.h, 72);
        EXPECT_EQ(block.content, QString("Draft %1").arg(k));
        EXPECT_EQ(block.parentID, after[0].id);
    }
    EXPECT_EQ(expanded.nodes.last().id, after[0].childIDs[5]) << "new blocks go to the end of the list";
    const Canvas emptied = StudyAIService::expandedCanvas(canvas, "Twin", ShellResult{"t", {}});
    EXPECT_TRUE(shells(emptied)[0].childIDs.isEmpty());
    const Canvas same = StudyAIService::expandedCanvas(canvas, "Nothing", *answer);
    EXPECT_EQ(same.nodes.size(), canvas.nodes.size());
}

// ---- the diagram --------------------------------------------------------------------------------

TEST(StudyDiagram, ADiagramOrItsFallback)
{
    Meeting withPoints = StudyServiceWorld::note("Talk");
    QStringList points;
    for (int i = 0; i < 10; ++i)
        points << QString("Point %1").arg(i);
    withPoints.setSummary(summary(QString("O").repeated(50), points));
    const DiagramSpec fallback = StudyAIService::fallbackDiagram(withPoints);
    ASSERT_EQ(fallback.nodes.size(), 9);
    EXPECT_EQ(fallback.nodes[0].id, "center");
    EXPECT_EQ(fallback.nodes[0].label, QString("O").repeated(40));
    EXPECT_EQ(fallback.nodes[8].id, "k7");
    ASSERT_EQ(fallback.edges.size(), 8);
    EXPECT_EQ(fallback.edges[7].from, "center");
    EXPECT_EQ(fallback.edges[7].to, "k7");
    EXPECT_FALSE(fallback.edges[0].label);
    Meeting untitled = StudyServiceWorld::note("Talk");
    untitled.title.clear();
    const DiagramSpec single = StudyAIService::fallbackDiagram(untitled);
    ASSERT_EQ(single.nodes.size(), 1);
    EXPECT_EQ(single.nodes[0].label, "Note");
    withPoints.setSummary(summary("", {"Only"}));
    EXPECT_EQ(StudyAIService::fallbackDiagram(withPoints).nodes[0].label, "Overview");

    StudyServiceWorld world;
    world.model.answers << R"({"nodes":[],"edges":[]})" << R"({"nodes":[{"id":"a","label":"A"}]})"
                        << R"(Sure! {"nodes":[{"id":"n1","label":"Cell"},{"id":"n2","label":"Nucleus"}],"edges":[{"from":"n1","to":"n2","label":"has"}]} done)";
    auto labels = [](const QByteArray& scene) {
        QStringList out;
        for (const QJsonValue& e : QJsonDocument::fromJson(scene).object().value("elements").toArray())
            if (e.toObject().value("type") == "text")
                out << e.toObject().value("text").toString();
        return out;
    };
    const Meeting n = StudyServiceWorld::note("Talk");
    EXPECT_EQ(labels(*world.wait<QByteArray>([&](auto done) { world.service.generateDiagram(n, std::nullopt, done); })), QStringList{"Cells"});
    EXPECT_EQ(labels(*world.wait<QByteArray>([&](auto done) { world.service.generateDiagram(n, std::nullopt, done); })), QStringList{"Cells"});
    EXPECT_EQ(labels(*world.wait<QByteArray>([&](auto done) { world.service.generateDiagram(n, std::nullopt, done); })), (QStringList{"Cell", "Nucleus", "has"}));

    world.model.failure = StudyAIFailure(LlamaContainerCache::CacheError{LlamaContainerCache::CacheError::Kind::modelNotDownloaded, "m", "M", "/x", 0, 0});
    const auto refused = world.wait<QByteArray>([&](auto done) { world.service.generateDiagram(n, std::nullopt, done); });
    ASSERT_FALSE(refused) << "no fallback when the model is missing";
    EXPECT_TRUE(describe(refused.error()).contains("is not downloaded"));
}

TEST(StudyModelSelection, AMissingModelGivesTheCachesOwnText)
{
    LlamaContainerCache::Dependencies env = LlamaContainerCache::defaultDependencies();
    env.find = [](const QString& id) -> std::optional<LlamaContainerCache::CatalogueEntry> {
        return LlamaContainerCache::CatalogueEntry{id, "Tiny", "tiny.gguf", std::nullopt};
    };
    const QString folder = TestSupport::homeFolder() + "/models";
    env.modelsDirectory = [folder] { return folder; };
    LlamaContainerCache cache(env);
    StudyAIService service(StudyAIService::Dependencies{[] { return StudyAIService::Inputs{"tiny-absent"}; }, &cache, {}, {}});
    std::optional<std::expected<TranscriptionQuiz, StudyAIFailure>> result;
    service.generateQuiz(StudyServiceWorld::note("Talk"), 8, [&](auto r) { result = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    ASSERT_TRUE(std::holds_alternative<LlamaContainerCache::CacheError>(result->error()));
    EXPECT_EQ(describe(result->error()), std::get<LlamaContainerCache::CacheError>(result->error()).description());
    EXPECT_TRUE(describe(result->error()).startsWith("Tiny is not downloaded yet."));
}
