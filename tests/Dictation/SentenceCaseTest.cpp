// The first letter of dictated text against the text before the caret: the Part's cases, the
// full case mapping, and the words that keep their capitals in the middle of a sentence.

#include "Dictation/SentenceCase.h"

#include <gtest/gtest.h>

TEST(SentenceCase, FirstLetterFollowsTheTextBeforeTheCaret)
{
    struct Case {
        QString text;
        std::optional<QString> preceding;
        QString expected;
    };
    const std::vector<Case> cases = {
        // A new sentence, an empty field, the middle of a sentence.
        {"the end", QString("Done."), "The end"},
        {"the end", QString("Done.  \n"), "The end"},
        {"the end", QString("Done!\t"), "The end"},
        {"The end", QString("Hello world"), "the end"},
        {"the end", QString(""), "The end"},
        {"the end", QString("   \n"), "The end"},
        {"The end", std::nullopt, "The end"},
        // One closer is skipped, two are not; ellipses, colons and semicolons end nothing.
        {"wow", QString("Great.\u201D"), "Wow"},
        {"the end", QString("He said \"stop.\""), "The end"},
        {"The end", QString("(he said \"stop.\")"), "the end"},
        {"The end", QString(")"), "the end"},
        {"The end", QString("wait\u2026"), "the end"},
        {"The end", QString("as follows:"), "the end"},
        {"The end", QString("one;"), "the end"},
        // Not a letter first: unchanged.
        {"42 apples", QString("word"), "42 apples"},
        {"\"Quoted\"", QString("word"), "\"Quoted\""},
        {" leading space", QString("Done."), " leading space"},
        {"", QString("word"), ""},
        // Full case mapping and letters beyond the first plane.
        {"\u00DFtraße", QString("Done."), "SStraße"},
        {"\u00C9t\u00E9", QString("word"), "\u00E9t\u00E9"},
        {"\U0001D400bc", QString("word"), "\U0001D400bc"},
        {"\u0101\u0301b", QString("Done."), "\u0100\u0301b"},
        // Mid-sentence "I" and words in capitals keep their capitals; other capitals do not.
        {"I think so", QString("and then"), "I think so"},
        {"I'm sure", QString("and"), "I'm sure"},
        {"I\u2019ll go", QString("so"), "I\u2019ll go"},
        {"NASA launched it", QString("yesterday"), "NASA launched it"},
        {"USA's flag", QString("the"), "USA's flag"},
        {"Ice cream", QString("some"), "ice cream"},
        {"A cat", QString("there was"), "a cat"},
        {"It works", QString("and"), "it works"},
        {"i think so", QString("Done."), "I think so"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sentenceCaseToContext(c.text, c.preceding).toStdString(), c.expected.toStdString())
            << c.text.toStdString() << " after " << c.preceding.value_or("<none>").toStdString();
}

TEST(SentenceCase, EndsSentence)
{
    EXPECT_FALSE(endsSentence(""));
    EXPECT_FALSE(endsSentence("\""));
    EXPECT_TRUE(endsSentence("Yes?"));
    EXPECT_TRUE(endsSentence("Yes?]"));
    EXPECT_FALSE(endsSentence("Yes?])"));
    EXPECT_FALSE(endsSentence("Yes"));
}
