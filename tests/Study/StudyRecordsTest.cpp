// The study records a note keeps: their strict JSON, the rescheduling of a card and the count of
// due cards, and how a record is stored among the note's tool outputs (other entries byte for
// byte, unreadable ones kept aside, an unencodable record refused).

#include "Platform/JsonCodec.h"
#include "Platform/SharedRegistry.h"
#include "Store/Meeting.h"
#include "Study/Records/TranscriptionFlashcards.h"
#include "Study/Records/TranscriptionMindMap.h"
#include "Study/Records/TranscriptionQuiz.h"

#include "FakeClock.h"
#include "FileModes.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using Flashcard = TranscriptionFlashcards::Flashcard;

namespace {
const QDateTime kNow(QDate(2026, 1, 10), QTime(9, 30), Qt::UTC);

Flashcard card(qint64 interval, double ease)
{
    Flashcard c;
    c.id = "c1";
    c.front = "front";
    c.back = "back";
    c.intervalDays = interval;
    c.easeFactor = ease;
    return c;
}

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }
}

// ---- rescheduling -------------------------------------------------------------------------------

TEST(FlashcardReview, GradesMoveIntervalAndEaseAsTheTableSays)
{
    struct Row {
        qint64 interval;
        double ease;
        qint64 grade;
        qint64 wantInterval;
        double wantEase;
    };
    const Row rows[] = {
        {0, 2.5, 1, 1, 2.3},   {0, 2.5, 2, 1, 2.35},  {0, 2.5, 3, 4, 2.5},   {0, 2.5, 4, 7, 2.65},
        {1, 2.5, 1, 1, 2.3},   {1, 2.5, 2, 2, 2.35},  {1, 2.5, 3, 4, 2.5},   {1, 2.5, 4, 7, 2.65},
        {10, 2.5, 1, 1, 2.3},  {10, 2.5, 2, 11, 2.35}, {10, 2.5, 3, 25, 2.5}, {10, 2.5, 4, 32, 2.65},
        {10, 1.35, 1, 1, 1.3}, {10, 1.35, 2, 11, 1.3}, {10, 1.35, 3, 13, 1.35}, {10, 1.35, 4, 17, 1.5},
        // Grades outside 1 … 4 behave as the nearest end.
        {10, 2.5, 0, 1, 2.3},  {10, 2.5, -3, 1, 2.3},  {10, 2.5, 5, 32, 2.65}, {10, 2.5, 99, 32, 2.65},
    };
    const QTimeZone utc = QTimeZone::utc();
    for (const Row& row : rows) {
        Flashcard c = card(row.interval, row.ease);
        c.review(row.grade, kNow, utc);
        EXPECT_EQ(c.intervalDays, row.wantInterval) << row.interval << "/" << row.ease << " grade " << row.grade;
        EXPECT_NEAR(c.easeFactor, row.wantEase, 1e-9) << row.interval << "/" << row.ease << " grade " << row.grade;
        ASSERT_TRUE(c.nextReviewAt);
        EXPECT_EQ(*c.nextReviewAt, kNow.addDays(row.wantInterval));
    }
}

TEST(FlashcardReview, RepeatedAgainStopsAtTheFloorAndRepeatedEasyHasNoCeiling)
{
    const QTimeZone utc = QTimeZone::utc();
    Flashcard again = card(30, 2.5);
    for (int i = 0; i < 20; ++i)
        again.review(1, kNow, utc);
    EXPECT_DOUBLE_EQ(again.easeFactor, 1.3);
    EXPECT_EQ(again.intervalDays, 1);

    Flashcard easy = card(0, 2.5);
    double ease = 2.5;
    for (int i = 0; i < 40; ++i) {
        easy.review(4, kNow, utc);
        ease += 0.15;
        EXPECT_NEAR(easy.easeFactor, ease, 1e-9);
        EXPECT_GE(easy.intervalDays, 1);
        EXPECT_LE(easy.intervalDays, Flashcard::maxIntervalDays);
    }
    // Many "Easy" grades reach the longest interval and stay there; the date stays valid.
    EXPECT_EQ(easy.intervalDays, Flashcard::maxIntervalDays);
    ASSERT_TRUE(easy.nextReviewAt);
    EXPECT_TRUE(easy.nextReviewAt->isValid());
}

TEST(FlashcardReview, AnIntervalStoredNearTheIntegerLimitIsClamped)
{
    const QTimeZone utc = QTimeZone::utc();
    for (qint64 grade : {2, 3, 4}) {
        Flashcard c = card(std::numeric_limits<qint64>::max() - 1, 1e300);
        c.review(grade, kNow, utc);
        EXPECT_EQ(c.intervalDays, Flashcard::maxIntervalDays) << grade;
        ASSERT_TRUE(c.nextReviewAt) << grade;
        EXPECT_EQ(*c.nextReviewAt, kNow.addDays(Flashcard::maxIntervalDays));
    }
}

TEST(FlashcardReview, DaysAreCalendarDaysOfTheUsersZone)
{
    // The night of 29 March 2026 is an hour short in Paris: one day later is 23 hours later.
    const QTimeZone paris("Europe/Paris");
    ASSERT_TRUE(paris.isValid());
    const QDateTime beforeChange(QDate(2026, 3, 28), QTime(11, 0), Qt::UTC); // 12:00 in Paris
    Flashcard c = card(0, 2.5);
    c.review(1, beforeChange, paris);
    ASSERT_TRUE(c.nextReviewAt);
    EXPECT_EQ(beforeChange.secsTo(*c.nextReviewAt), 23 * 3600);
    EXPECT_EQ(c.nextReviewAt->toTimeZone(paris).time(), QTime(12, 0));
}

TEST(FlashcardReview, TheSharedClockGivesTheMoment)
{
    SharedRegistry::install<Clock>(std::make_unique<FakeClock>(kNow));
    Flashcard c = card(0, 2.5);
    c.review(3);
    ASSERT_TRUE(c.nextReviewAt);
    EXPECT_EQ(*c.nextReviewAt, kNow.toTimeZone(QTimeZone::systemTimeZone()).addDays(4).toUTC());
}

TEST(FlashcardDue, NoDateAndTheVeryMomentAreDueOneSecondLaterIsNot)
{
    TranscriptionFlashcards deck;
    deck.cards << card(0, 2.5) << card(0, 2.5);
    EXPECT_EQ(deck.dueCount(kNow), 2);
    deck.cards[0].nextReviewAt = kNow;
    deck.cards[1].nextReviewAt = kNow.addSecs(1);
    EXPECT_EQ(deck.dueCount(kNow), 1);
    EXPECT_EQ(deck.dueCards(kNow).size(), 1);
    FakeClock clock(kNow);
    EXPECT_EQ(deck.dueCount(clock), 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(deck.dueCount(clock), 2);
    EXPECT_EQ(TranscriptionFlashcards{}.dueCount(kNow), 0);
}

// ---- the JSON form ------------------------------------------------------------------------------

TEST(StudyRecordCodec, RequiredOptionalNullAndWrongTypes)
{
    const QString q = R"("id":"q1","prompt":"P","options":["a","b","c","d"],"correctIndex":1,"explanation":"E")";
    const QString c = R"("id":"c1","front":"F","back":"B")";
    const QString quizTail = R"(],"generatedAt":1.5,"modelUsed":"m")";
    const QString deckTail = quizTail;
    auto quiz = [&](const QString& question, const QString& extra = {}) {
        return RecordJson::decodeRecord<TranscriptionQuiz>(("{\"questions\":[{" + question + "}" + quizTail + extra + "}").toUtf8());
    };
    auto deck = [&](const QString& flashcard) {
        return RecordJson::decodeRecord<TranscriptionFlashcards>(("{\"cards\":[{" + flashcard + "}" + deckTail + "}").toUtf8());
    };
    auto map = [](const QString& root) {
        return RecordJson::decodeRecord<TranscriptionMindMap>(("{\"root\":" + root + ",\"generatedAt\":0,\"modelUsed\":\"m\"}").toUtf8());
    };
    struct Case {
        const char* what;
        bool decodes;
        std::function<bool()> run;
    };
    const QList<Case> cases = {
        {"question without wasReportedWrong", false, [&] { return quiz(q).has_value(); }},
        {"question without userAnswerIndex", true, [&] { return quiz(q + R"(,"wasReportedWrong":false)").has_value(); }},
        {"userAnswerIndex null", true, [&] { return quiz(q + R"(,"wasReportedWrong":false,"userAnswerIndex":null)").has_value(); }},
        {"correctIndex as text", false, [&] { return quiz(QString(q).replace("\"correctIndex\":1", "\"correctIndex\":\"1\"") + R"(,"wasReportedWrong":false)").has_value(); }},
        {"correctIndex with a fraction", false, [&] { return quiz(QString(q).replace("\"correctIndex\":1", "\"correctIndex\":1.5") + R"(,"wasReportedWrong":false)").has_value(); }},
        {"prompt null", false, [&] { return quiz(QString(q).replace("\"prompt\":\"P\"", "\"prompt\":null") + R"(,"wasReportedWrong":false)").has_value(); }},
        {"an option that is no text", false, [&] { return quiz(QString(q).replace("\"d\"]", "4]") + R"(,"wasReportedWrong":false)").has_value(); }},
        {"lastScore null", true, [&] { return quiz(q + R"(,"wasReportedWrong":false)", R"(,"lastScore":null)").has_value(); }},
        {"lastScore without takenAt", false, [&] { return quiz(q + R"(,"wasReportedWrong":false)", R"(,"lastScore":{"correct":1,"total":2})").has_value(); }},
        {"unknown keys", true, [&] { return quiz(q + R"(,"wasReportedWrong":false,"colour":"red")", R"(,"extra":[1,2])").has_value(); }},
        {"card without tag and nextReviewAt", true, [&] { return deck(c + R"(,"easeFactor":2.5,"intervalDays":0)").has_value(); }},
        {"card with tag null", true, [&] { return deck(c + R"(,"easeFactor":2.5,"intervalDays":0,"tag":null)").has_value(); }},
        {"card with a numeric tag", false, [&] { return deck(c + R"(,"easeFactor":2.5,"intervalDays":0,"tag":5)").has_value(); }},
        {"card without easeFactor", false, [&] { return deck(c + R"(,"intervalDays":0)").has_value(); }},
        {"card without intervalDays", false, [&] { return deck(c + R"(,"easeFactor":2.5)").has_value(); }},
        {"nextReviewAt as text", false, [&] { return deck(c + R"(,"easeFactor":2.5,"intervalDays":0,"nextReviewAt":"soon")").has_value(); }},
        {"node without children", false, [&] { return map(R"({"id":"r","label":"Root"})").has_value(); }},
        {"leaf with empty children", true, [&] { return map(R"({"id":"r","label":"Root","children":[]})").has_value(); }},
        {"deep child without children", false, [&] { return map(R"({"id":"r","label":"R","children":[{"id":"a","label":"A","children":[{"id":"b","label":"B"}]}]})").has_value(); }},
        {"a child that is no object", false, [&] { return map(R"({"id":"r","label":"R","children":["A"]})").has_value(); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.decodes) << c.what;

    // Not one JSON object: nothing.
    for (const QByteArray bad : {QByteArray("not json"), QByteArray("[]"), QByteArray("{\"questions\":[]} trailing"), QByteArray()})
        EXPECT_FALSE(RecordJson::decodeRecord<TranscriptionQuiz>(bad)) << bad.constData();
}

TEST(StudyRecordCodec, WritesOnlyWhatHasAValueAndDatesSurviveWithTheirFraction)
{
    TranscriptionQuiz quiz;
    quiz.generatedAt = QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC);
    quiz.modelUsed = "llama.cpp";
    quiz.questions << TranscriptionQuiz::QuizQuestion{"q1", "P", {"a", "b", "c", "d"}, 2, "E", std::nullopt, false};
    const QByteArray bytes = *RecordJson::encodeRecord(quiz);
    EXPECT_FALSE(bytes.contains("userAnswerIndex"));
    EXPECT_FALSE(bytes.contains("lastScore"));
    EXPECT_FALSE(bytes.contains('\n'));
    const auto back = RecordJson::decodeRecord<TranscriptionQuiz>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->generatedAt, quiz.generatedAt);
    EXPECT_EQ(back->generatedAt.time().msec(), 123);
    // 2026-01-01 00:00:00.123 UTC is this many seconds after 2001-01-01.
    EXPECT_NEAR(QJsonDocument::fromJson(bytes).object().value("generatedAt").toDouble(), 788918400.123, 1e-6);

    Flashcard c = card(3, 2.2);
    c.tag = "bio";
    c.nextReviewAt = QDateTime::fromMSecsSinceEpoch(1767225600999, Qt::UTC);
    const QJsonObject json = c.toJson();
    EXPECT_EQ(json.value("tag").toString(), "bio");
    const auto again = Flashcard::fromJson(json);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again->nextReviewAt, *c.nextReviewAt);
    EXPECT_EQ(again->intervalDays, 3);
}

TEST(StudyRecordCodec, ANumberThatIsNotFiniteDoesNotEncode)
{
    TranscriptionFlashcards deck;
    deck.generatedAt = kNow;
    deck.cards << card(0, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(RecordJson::encodeRecord(deck));
    deck.cards[0].easeFactor = std::nan("");
    EXPECT_FALSE(RecordJson::encodeRecord(deck));
    deck.cards[0].easeFactor = 2.5;
    deck.generatedAt = QDateTime();
    EXPECT_FALSE(RecordJson::encodeRecord(deck)) << "an invalid date";
}

// ---- storage in the note ------------------------------------------------------------------------

namespace {
TranscriptionQuiz sampleQuiz()
{
    TranscriptionQuiz quiz;
    quiz.generatedAt = kNow;
    quiz.modelUsed = "llama.cpp";
    quiz.questions << TranscriptionQuiz::QuizQuestion{"q1", "What?", {"a", "b", "c", "d"}, 0, "Because.", 3, false};
    return quiz;
}
TranscriptionFlashcards sampleDeck()
{
    TranscriptionFlashcards deck;
    deck.generatedAt = kNow;
    deck.modelUsed = "llama.cpp";
    deck.cards << card(0, 2.5);
    return deck;
}
/// The outer JSON object of the note's tool outputs.
QJsonObject outer(const Meeting& m) { return QJsonDocument::fromJson(m.toolOutputsData.value_or(QByteArray())).object(); }
}

TEST(ToolOutputStorage, EachToolItsEntryTheOthersByteForByte)
{
    Meeting m = Meeting::make("N", std::nullopt, nullptr, 0);
    EXPECT_FALSE(m.toolOutput<TranscriptionQuiz>(ToolID::quiz));
    EXPECT_FALSE(m.toolOutputsData);
    ASSERT_TRUE(m.setToolOutput(sampleQuiz(), ToolID::quiz));
    const QString quizEntry = outer(m).value("quiz").toString();
    // An entry under a key that is no tool is kept as it is.
    QMap<QString, QByteArray> outputs = m.toolOutputs();
    outputs.insert("somethingElse", QByteArray("\x00\x01 opaque", 9));
    m.setToolOutputs(outputs);

    const auto written = m.setToolOutput(sampleDeck(), ToolID::flashcards);
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->setAsidePath);
    EXPECT_EQ(outer(m).keys(), (QStringList{"flashcards", "quiz", "somethingElse"}));
    EXPECT_EQ(outer(m).value("quiz").toString(), quizEntry);
    EXPECT_EQ(m.toolOutputs().value("somethingElse"), QByteArray("\x00\x01 opaque", 9));
    EXPECT_EQ(m.toolOutput<TranscriptionQuiz>(ToolID::quiz)->questions.first().userAnswerIndex, 3);
    EXPECT_FALSE(m.toolOutput<TranscriptionMindMap>(ToolID::mindMap)) << "never stored";
    EXPECT_FALSE(m.toolOutput<TranscriptionFlashcards>(ToolID::quiz)) << "an entry read as the wrong record";
    EXPECT_TRUE(m.toolOutput<TranscriptionQuiz>(ToolID::quiz)) << "and it is still there";

    // A new quiz replaces only its entry.
    TranscriptionQuiz fresh = sampleQuiz();
    fresh.questions.first().userAnswerIndex.reset();
    const QString deckEntry = outer(m).value("flashcards").toString();
    ASSERT_TRUE(m.setToolOutput(fresh, ToolID::quiz));
    EXPECT_FALSE(m.toolOutput<TranscriptionQuiz>(ToolID::quiz)->questions.first().userAnswerIndex);
    EXPECT_EQ(outer(m).value("flashcards").toString(), deckEntry);
    EXPECT_FALSE(outer(m).contains("excalidraw"));
    EXPECT_FALSE(m.setToolOutputEntry("excalidraw", "{}")) << "the diagram has its own field";
}

TEST(ToolOutputStorage, AnUnencodableRecordKeepsTheStoredOneAndSaysSo)
{
    Meeting m = Meeting::make("N", std::nullopt, nullptr, 0);
    ASSERT_TRUE(m.setToolOutput(sampleDeck(), ToolID::flashcards));
    const QByteArray before = *m.toolOutputsData;
    TranscriptionFlashcards broken = sampleDeck();
    broken.cards[0].easeFactor = std::numeric_limits<double>::infinity();
    const auto written = m.setToolOutput(broken, ToolID::flashcards);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), Meeting::unencodableRecordMessage());
    EXPECT_EQ(*m.toolOutputsData, before);

    // The diagram too: an unencodable one leaves the stored diagram.
    TranscriptionExcalidraw drawing{1, "{}", std::nullopt, kNow};
    ASSERT_TRUE(m.setExcalidraw(drawing));
    const QByteArray diagram = *m.excalidrawData;
    EXPECT_FALSE(m.setExcalidraw(TranscriptionExcalidraw{1, "{\"x\":1}", std::nullopt, QDateTime()}));
    EXPECT_EQ(*m.excalidrawData, diagram);
    ASSERT_TRUE(m.setExcalidraw(std::nullopt));
    EXPECT_FALSE(m.excalidrawData);
}

TEST(ToolOutputStorage, UnreadableOutputsAreKeptAsideBeforeTheWrite)
{
    const FileModes::OpenUmask umask;
    Meeting m = Meeting::make("N", std::nullopt, nullptr, 0);
    const QByteArray garbage("{\"quiz\": 42, \"flashcards\": \"not base64 @@\"}");
    m.toolOutputsData = garbage;
    EXPECT_TRUE(m.toolOutputs().isEmpty());
    EXPECT_FALSE(m.toolOutput<TranscriptionQuiz>(ToolID::quiz));

    const auto written = m.setToolOutput(sampleDeck(), ToolID::flashcards);
    ASSERT_TRUE(written);
    ASSERT_TRUE(written->setAsidePath);
    QFile kept(*written->setAsidePath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
    EXPECT_TRUE(written->setAsidePath->startsWith(Meeting::setAsideFolder()));
    EXPECT_EQ(FileModes::of(*written->setAsidePath), 0600);
    EXPECT_EQ(FileModes::of(Meeting::setAsideFolder()), 0700);
    EXPECT_EQ(outer(m).keys(), QStringList{"flashcards"});

    // Where nothing can be kept aside, nothing is written.
    Meeting other = Meeting::make("N", std::nullopt, nullptr, 0);
    other.toolOutputsData = QByteArray("garbage");
    QDir(Meeting::setAsideFolder()).removeRecursively();
    QFile blocker(Meeting::setAsideFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto refused = other.setToolOutput(sampleDeck(), ToolID::flashcards);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains("nothing was stored"));
    EXPECT_EQ(*other.toolOutputsData, QByteArray("garbage"));
}
