// Word timings beside a recording, and the rules of the transcript that follows playback: the
// current word and its trail, the spacing before punctuation, the untimed tail and the seek links.

#include "Notes/TimedWordStorage.h"
#include "Notes/WordHighlight.h"

#include "TestSupport.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
QList<TimedWord> words(std::initializer_list<std::tuple<const char*, double, double>> list)
{
    QList<TimedWord> out;
    for (const auto& [w, s, e] : list)
        out << TimedWord{QString::fromUtf8(w), s, e};
    return out;
}
}

TEST(WordTimings, StoredBesideTheAudioAndReadBack)
{
    const QString audio = QDir(TestSupport::homeFolder()).filePath("ABC.wav");
    EXPECT_EQ(TimedWordStorage::wordsFilePath(audio), audio + ".words.json");
    EXPECT_TRUE(TimedWordStorage::load(audio).isEmpty()) << "no file";

    TimedWordStorage::save({}, audio);
    EXPECT_FALSE(QFileInfo::exists(audio + ".words.json")) << "an empty list writes nothing";

    const QList<TimedWord> spoken = words({{"Hello", 0.0, 0.42}, {",", 0.42, 0.5}, {"world", 0.5, 1e-05 + 1.0}});
    TimedWordStorage::save(spoken, audio);
    EXPECT_EQ(TimedWordStorage::load(audio), spoken);
    QFile file(audio + ".words.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    EXPECT_TRUE(json.startsWith("[{") && !json.contains('\n')) << "one compact array";
    EXPECT_TRUE(json.contains("\"start\":") && json.contains("\"end\":") && !json.contains("startTime"));
    EXPECT_EQ(file.permissions().toInt() & 0x0077, 0) << "owner only";
    file.close();

    // A second save replaces the first; an empty one leaves it.
    TimedWordStorage::save(words({{"again", 1, 2}}), audio);
    TimedWordStorage::save({}, audio);
    EXPECT_EQ(TimedWordStorage::load(audio), words({{"again", 1, 2}}));

    for (const char* broken : {"not json", "{}", "[1,2]", R"([{"word":"a","start":0}])", R"([{"word":1,"start":0,"end":1}])"}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(broken);
        file.close();
        EXPECT_TRUE(TimedWordStorage::load(audio).isEmpty()) << broken;
    }
}

TEST(WordTimings, TheCurrentWordIsTheLastOneStarted)
{
    const QList<TimedWord> list = words({{"one", 1.0, 1.5}, {"two", 2.0, 2.5}, {"three", 3.0, 3.5}, {"four", 4.0, 4.5}});
    const struct {
        double time;
        std::optional<int> current;
    } rows[] = {{0.0, std::nullopt}, {0.99, std::nullopt}, {1.0, 0}, {1.7, 0}, {2.0, 1}, {3.9, 2}, {4.0, 3}, {99.0, 3}};
    for (const auto& row : rows)
        EXPECT_EQ(WordHighlight::currentWordIndex(list, row.time), row.current) << row.time;
    EXPECT_EQ(WordHighlight::currentWordIndex(QList<TimedWord>{}, 5), std::nullopt);

    // Starts out of order, or not a number (counted as started), give the last word whose start
    // is not after the time, found from the earliest starts as from the words themselves.
    const double nan = std::nan("");
    const QList<TimedWord> unordered = words({{"a", 2.0, 2.5}, {"b", 1.0, 1.5}, {"c", 5.0, 5.5}, {"d", 4.0, 4.5}, {"e", nan, nan}, {"f", 9.0, 9.5}});
    struct Row {
        double time;
        std::optional<int> current;
    };
    const Row unorderedRows[] = {{0.5, 4}, {3.0, 4}, {8.9, 4}, {9.0, 5}, {nan, 5}};
    const QList<TimedWord> ordered = unordered.mid(0, 4);
    const Row orderedRows[] = {{0.5, std::nullopt}, {1.0, 1}, {2.0, 1}, {4.0, 3}, {4.9, 3}, {5.0, 3}, {nan, 3}};
    const QList<double> bounds = WordHighlight::earliestStarts(unordered), orderedBounds = WordHighlight::earliestStarts(ordered);
    for (const auto& row : unorderedRows) {
        EXPECT_EQ(WordHighlight::currentWordIndex(unordered, row.time), row.current) << row.time;
        EXPECT_EQ(WordHighlight::currentWordIndex(bounds, row.time), row.current) << row.time;
    }
    for (const auto& row : orderedRows) {
        EXPECT_EQ(WordHighlight::currentWordIndex(ordered, row.time), row.current) << row.time;
        EXPECT_EQ(WordHighlight::currentWordIndex(orderedBounds, row.time), row.current) << row.time;
    }

    using S = WordHighlight::Style;
    // The trail covers the two words before the current one, where they exist.
    const struct {
        std::optional<int> current;
        std::vector<S> styles;
    } trails[] = {
        {std::nullopt, {S::plain, S::plain, S::plain, S::plain}},
        {0, {S::current, S::plain, S::plain, S::plain}},
        {1, {S::trail, S::current, S::plain, S::plain}},
        {3, {S::plain, S::trail, S::trail, S::current}},
    };
    for (const auto& row : trails)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(WordHighlight::styleOf(i, row.current), row.styles[size_t(i)]) << "current " << row.current.value_or(-1) << " word " << i;
}

TEST(WordTimings, WordsJoinWithSpacesExceptBeforePunctuation)
{
    const WordHighlight::Built built = WordHighlight::build(words({{"Hello", 0, 1}, {",", 1, 1}, {"world", 1, 2}, {"!", 2, 2}, {"'tis", 2, 3},
                                                                   {")", 3, 3}, {";", 3, 3}, {":", 3, 3}, {"?", 3, 3}, {".", 3, 3}, {"end", 4, 5}}));
    EXPECT_EQ(built.text, "Hello, world! 'tis );:?. end");
    EXPECT_EQ(built.starts, (QList<int>{0, 5, 7, 12, 14, 19, 20, 21, 22, 23, 25}));
    EXPECT_EQ(WordHighlight::build({}).text, "");
}

TEST(WordTimings, TheUntimedTailFollowsAfterTheTimedWords)
{
    const struct {
        const char* built;
        const char* text;
        const char* tail;
    } rows[] = {
        {"First sentence.", "First sentence. Second one\nwith a break.", "Second one with a break."},
        {"First  sentence.", "First sentence.\n\n  Rest \t here  ", "Rest here"},
        {"First sentence.", "First sentence.", ""},
        {"First sentence!", "First sentence. More", ""}, // the words do not occur in the text
        {"Longer than the text", "Short", ""},
        {"middle", "start middle end", "end"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WordHighlight::untimedTail(row.built, row.text), QString(row.tail)) << row.text;
}

TEST(WordTimings, SeekLinksCarryTheShortestSecondsAndAreReadFromTheirText)
{
    const std::pair<double, const char*> links[] = {{1.5, "seek://1.5"}, {0.0, "seek://0"}, {12.34, "seek://12.34"}, {1e-05, "seek://1e-05"},
                                                   {12.5, "seek://12.5"}, {0.1 + 0.2, "seek://0.30000000000000004"}};
    for (const auto& [seconds, link] : links) {
        EXPECT_EQ(WordHighlight::seekLink(seconds), QString(link));
        EXPECT_EQ(WordHighlight::seekSeconds(link), seconds) << link;
    }
    const struct {
        const char* link;
        std::optional<double> seconds;
    } rows[] = {{"seek://12.5", 12.5}, {"SEEK://12.5", std::nullopt}, {"http://12.5", std::nullopt}, {"seek://", std::nullopt},
                {"seek://abc", std::nullopt}, {"seek://12.5x", std::nullopt}, {"12.5", std::nullopt}, {"seek:12.5", std::nullopt}};
    for (const auto& row : rows)
        EXPECT_EQ(WordHighlight::seekSeconds(row.link), row.seconds) << row.link;
}
