// The cleaner: every input ends in a suggestion or in "" with exactly one reason and one line.

#include <gtest/gtest.h>

#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/SuggestionCleaner.h"

using Reason = SuggestionCleaner::SuppressionReason;

namespace {
class CleanerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AutoCompleteLog::setObserver([this](const QString& line, AutoCompleteLog::Level) { lines << line; });
    }
    void TearDown() override { AutoCompleteLog::setObserver({}); }
    QString clean(const QString& raw, const QString& before = QStringLiteral("Some text before"),
                  const QString& notes = {}, const QString& after = {}, SuggestionCleaner::Options options = {})
    {
        lines.clear();
        return cleaner.cleanSuggestion(raw, before, notes, after, options);
    }
    int suppressionLines() const
    {
        int n = 0;
        for (const QString& l : lines)
            n += l.startsWith(QStringLiteral("Auto-complete: suppressed (")) ? 1 : 0;
        return n;
    }
    SuggestionCleaner cleaner;
    QStringList lines;
};

QString letters(int n, QChar last)
{
    QString s;
    for (int i = 0; s.size() < n - 1; ++i)
        s += QStringLiteral("w%1 ").arg(i);
    s.truncate(n - 1);
    if (s.endsWith(QLatin1Char(' ')))
        s[s.size() - 1] = QLatin1Char('x');
    return s + last;
}
}

TEST_F(CleanerTest, KeepsAndCuts)
{
    const struct {
        QString raw;
        QString expected;
        SuggestionCleaner::Options options;
    } cases[] = {
        {QStringLiteral("<think>hmm, let me see</think> fresh bread"), QStringLiteral("fresh bread"), {}},
        {QStringLiteral("</think> fresh <think> bread"), QStringLiteral("</think> fresh <think> bread"), {false, 8}},
        {QStringLiteral("fresh bread<end_of_turn>user says"), QStringLiteral("fresh bread"), {}},
        {QStringLiteral("fresh\nbread"), QStringLiteral("fresh bread"), {}},
        {QStringLiteral("fresh\r\nbread"), QStringLiteral("fresh"), {true, 4}},
        {QStringLiteral("fresh bread\ufffdjunk"), QStringLiteral("fresh bread"), {}},
        {QStringLiteral("one, two three four five six"), QStringLiteral("one, two three four"), {}},
        {QStringLiteral("one two, three four five six"), QStringLiteral("one two,"), {}},
        {QStringLiteral("one two three four five"), QStringLiteral("one two three four"), {}},
        {QStringLiteral("one two three"), QStringLiteral("one two three"), {}},
        {QStringLiteral("l1\nl2\nl3\nl4\nl5"), QStringLiteral("l1\nl2\nl3"), {true, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean(c.raw, QStringLiteral("Some text before"), {}, {}, c.options), c.expected) << c.raw.toStdString();
        EXPECT_EQ(cleaner.lastSuppressionReason(), Reason::none);
    }
}

TEST_F(CleanerTest, WordBudgetBreaksAtPunctuationWithinTwoWords)
{
    // Budget 4: words 4, 3, 2 are tried; only the second ends with a comma.
    EXPECT_EQ(clean(QStringLiteral("alpha beta, gamma delta epsilon zeta")), QStringLiteral("alpha beta,"));
}

TEST_F(CleanerTest, CutOffWordAtTheCharacterCap)
{
    const QString cut = letters(205, QLatin1Char('q'));
    const QString ended = letters(205, QLatin1Char('.'));
    SuggestionCleaner::Options wide{false, 100};
    const QString a = clean(cut, QStringLiteral("Before"), {}, {}, wide);
    const QString b = clean(ended, QStringLiteral("Before"), {}, {}, wide);
    EXPECT_EQ(a.split(QLatin1Char(' ')).size() + 1, b.split(QLatin1Char(' ')).size());
    EXPECT_TRUE(b.endsWith(QLatin1Char('.')));
}

TEST_F(CleanerTest, EchoedHeadIsRepaired)
{
    EXPECT_EQ(clean(QStringLiteral("THE  fresh crusty bread"), QStringLiteral("I went to the")),
              QStringLiteral("fresh crusty bread"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: echo-repaired suggestion head")));
}

TEST_F(CleanerTest, EverySuppressionRecordsOneReason)
{
    const QString longAfter = QStringLiteral("and then we walked home along the river");
    const struct {
        QString raw;
        QString before;
        QString notes;
        QString after;
        Reason reason;
        const char* detail;
    } cases[] = {
        {QStringLiteral("   \n "), QStringLiteral("Hi there"), {}, {}, Reason::emptyAfterClean,
         "nothing left after markers/whitespace stripped"},
        {QStringLiteral("a\u0007bc"), QStringLiteral("Hi there"), {}, {}, Reason::controlOrReplacementChars,
         "control/replacement char in output"},
        {QStringLiteral("!!\u0000abc"), QStringLiteral("Hi there"), {}, {}, Reason::controlOrReplacementChars,
         "control/replacement char in output"},
        {QStringLiteral("to the"), QStringLiteral("I went to the"), {}, {}, Reason::echoedEntireSuggestion,
         "whole suggestion was an echo of preceding text"},
        {QStringLiteral("and then we"), QStringLiteral("We ate"), {}, longAfter, Reason::echoesAfterCursorText,
         "suggestion echoes after-cursor text"},
        {QStringLiteral("ing* now"), QStringLiteral("I was work"), {}, {}, Reason::midWordJunkCloser,
         "junk character closes the user's open word"},
        {QStringLiteral("harbour cafe, station"), QStringLiteral("the old harbour cafe by the station"), {}, {},
         Reason::repetitive, "suggestion repeats the user's own input"},
        {QStringLiteral("quarterly budget review"), QStringLiteral("We need the"),
         QStringLiteral("On screen:\nThe Quarterly  Budget review is due"), {}, Reason::verbatimOnScreenCopy,
         "verbatim copy of on-screen context"},
        {QStringLiteral("walked home along"), QStringLiteral("We ate"), {}, longAfter, Reason::verbatimAfterCursorCopy,
         "verbatim copy of after-cursor context"},
        {QStringLiteral("hahahahahaha"), QStringLiteral("We ate"), {}, {}, Reason::implausible,
         "implausible (empty/low-letter/char-repeat)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean(c.raw, c.before, c.notes, c.after), QString()) << c.raw.toStdString();
        EXPECT_EQ(cleaner.lastSuppressionReason(), c.reason) << c.raw.toStdString();
        EXPECT_EQ(suppressionLines(), 1) << c.raw.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: suppressed (%1) \u2014 %2")
                                       .arg(SuggestionCleaner::rawValue(c.reason), QString::fromUtf8(c.detail))))
            << c.raw.toStdString();
    }
}

TEST_F(CleanerTest, OnDeviceRouteSkipsCopyChecks)
{
    EXPECT_EQ(clean(QStringLiteral("walked home along"), QStringLiteral("We ate")), QStringLiteral("walked home along"));
}

TEST(SuppressionReason, RawValues)
{
    EXPECT_EQ(SuggestionCleaner::reasonFromRawValue(QStringLiteral("midWordJunkCloser")), Reason::midWordJunkCloser);
    EXPECT_EQ(SuggestionCleaner::reasonFromRawValue(QStringLiteral("MidWordJunkCloser")), std::nullopt);
    EXPECT_EQ(SuggestionCleaner::rawValue(Reason::midLineSuppressed), QStringLiteral("midLineSuppressed"));
}

TEST(OnScreenFilter, KeepsWhatStandsAboveTheTyping)
{
    QStringList lines;
    AutoCompleteLog::setObserver([&](const QString& line, AutoCompleteLog::Level) { lines << line; });
    QString chrome = QString(87, QLatin1Char('x')) + QStringLiteral("\u2022\u2022\u2022");
    EXPECT_EQ(SuggestionCleaner::filterOnScreenText(chrome, QStringLiteral("whatever")), std::nullopt);
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-complete: OCR rejected as UI chrome (90 chars)")));
    AutoCompleteLog::setObserver({});

    const QString before = QStringLiteral("Dear team, the numbers for this quarter");
    const QString tail = before.right(20);
    const QString above70 = QString(70, QLatin1Char('a'));
    const QString screen = above70 + tail + QString(300 - 70 - tail.size(), QLatin1Char('z'));
    EXPECT_EQ(SuggestionCleaner::filterOnScreenText(screen, before), above70);
    const QString above40 = QString(40, QLatin1Char('a'));
    EXPECT_EQ(SuggestionCleaner::filterOnScreenText(above40 + tail + QStringLiteral("rest"), before), std::nullopt);
    EXPECT_EQ(SuggestionCleaner::filterOnScreenText(screen, QStringLiteral("short 8c")), screen);
}
