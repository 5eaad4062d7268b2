// The pure text checks and the terminal filters, as tables of the cases that decide them.

#include <gtest/gtest.h>

#include "AutoComplete/SuggestionTextChecks.h"
#include "AutoComplete/TerminalChromeFilters.h"

using namespace SuggestionTextChecks;

namespace {
QString repeat(const QString& s, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
}

TEST(SuggestionTextChecks, SanitizeAndTrim)
{
    EXPECT_EQ(sanitizeTypedText(QStringLiteral("\n\n\u00a0Hello there \t")), QStringLiteral("Hello there"));
    EXPECT_EQ(sanitizeTypedText(QStringLiteral("  \t ")), QString());
    EXPECT_EQ(sanitizeTypedText(QStringLiteral("a\u200bb\rc\n")), QStringLiteral("abc\n"));
    EXPECT_EQ(trimTrailingSpacesAndTabs(QStringLiteral("word   ")), QStringLiteral("word"));
    EXPECT_EQ(trimTrailingSpacesAndTabs(QStringLiteral("word\t")), QStringLiteral("word"));
    EXPECT_EQ(trimTrailingSpacesAndTabs(QStringLiteral("word\n")), QStringLiteral("word\n"));
}

TEST(SuggestionTextChecks, LineEnd)
{
    const struct {
        const char* after;
        bool atEnd;
    } cases[] = {{"", true}, {"   \nmore", true}, {" x", false}, {"\r\nnext", true}, {"\t\t", true}, {"word", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isAtLineEnd(QString::fromUtf8(c.after)), c.atEnd) << c.after;
}

TEST(SuggestionTextChecks, UIChrome)
{
    const QString filler = repeat(QStringLiteral("x"), 200);
    EXPECT_FALSE(looksLikeUIChrome(repeat(QStringLiteral("\u2022"), 80)));
    EXPECT_TRUE(looksLikeUIChrome(filler.left(197) + QStringLiteral("\u2022\u2022\u2022")));
    EXPECT_TRUE(looksLikeUIChrome(filler.left(190) + QStringLiteral("\u2022\u2022......")));
    EXPECT_FALSE(looksLikeUIChrome(filler.left(190) + QStringLiteral("\u2022\u2022...")));
    EXPECT_FALSE(looksLikeUIChrome(filler.left(190) + QStringLiteral("\u2026\u2026\u2026\u2026")));
    EXPECT_EQ(occurrenceCount(QStringLiteral("aa"), QStringLiteral("aaaaa")), 2);
    EXPECT_EQ(occurrenceCount(QString(), QStringLiteral("abc")), 0);
}

TEST(SuggestionTextChecks, SpecialTokensAndOverlap)
{
    EXPECT_EQ(cutAtSpecialTokens(QStringLiteral("one<pad> two three<eos> four")), QStringLiteral("one"));
    EXPECT_EQ(cutAtSpecialTokens(QStringLiteral("plain text")), QStringLiteral("plain text"));
    EXPECT_EQ(cutAtSpecialTokens(QStringLiteral("ok<|im_end|>")), QStringLiteral("ok"));

    EXPECT_EQ(stripTypedOverlap(QStringLiteral("The  store to buy"), QStringLiteral("I went to the")),
              QStringLiteral("store to buy"));
    EXPECT_EQ(stripTypedOverlap(QStringLiteral("to the"), QStringLiteral("I went to the")), QString());
    EXPECT_EQ(stripTypedOverlap(QStringLiteral("market  now"), QStringLiteral("I went to the")),
              QStringLiteral("market  now"));
}

TEST(SuggestionTextChecks, Restates)
{
    EXPECT_TRUE(restatesText(QStringLiteral("abc"), QStringLiteral("abcdef more")));
    EXPECT_TRUE(restatesText(QStringLiteral("abcdefghij"), QStringLiteral("abcdezzzzz")));
    EXPECT_FALSE(restatesText(QStringLiteral("abcdefghij"), QStringLiteral("abcdzzzzzz")));
    EXPECT_FALSE(restatesText(QStringLiteral("ab"), QStringLiteral("ab")));
    EXPECT_FALSE(restatesText(QStringLiteral("hello"), QString()));
}

TEST(SuggestionTextChecks, GluesOntoOpenWord)
{
    const struct {
        const char* suggestion;
        const char* typed;
        bool glues;
    } cases[] = {{"ing*", "work", true},     {"ing, then", "work", false}, {"ing now", "work", false},
                 {"ing", "work", false},     {"now*", "work ", false},     {"*x", "work", false},
                 {"ing\u2014", "work", false}, {"s#", "word", true}};
    for (const auto& c : cases)
        EXPECT_EQ(gluesOntoOpenWord(QString::fromUtf8(c.suggestion), QString::fromUtf8(c.typed)), c.glues) << c.suggestion;
}

TEST(SuggestionTextChecks, RepeatsTypedText)
{
    const QString typed = QStringLiteral("We met at the old harbour cafe near the station yesterday");
    EXPECT_TRUE(repeatsTypedText(QStringLiteral("yesterday."), typed));
    EXPECT_TRUE(repeatsTypedText(QStringLiteral("the station"), typed));
    // five words, four of them in the tail: 0.8
    EXPECT_TRUE(repeatsTypedText(QStringLiteral("old harbour cafe station tomorrow"), typed));
    // three content words, all in the tail
    EXPECT_TRUE(repeatsTypedText(QStringLiteral("harbour cafe, station"), typed));
    EXPECT_FALSE(repeatsTypedText(QStringLiteral("and then we left"), typed));
    EXPECT_FALSE(repeatsTypedText(QStringLiteral("today"), typed));
}

TEST(SuggestionTextChecks, VerbatimAndVariety)
{
    EXPECT_FALSE(appearsVerbatimIn(QStringLiteral("the meeting"), QStringLiteral("see the meeting notes")));
    EXPECT_TRUE(appearsVerbatimIn(QStringLiteral("The  Meeting notes"), QStringLiteral("see the meeting\nnotes here")));
    EXPECT_FALSE(appearsVerbatimIn(QStringLiteral("the meeting notes"), QString()));

    EXPECT_FALSE(hasVariety(QStringLiteral("ab abab ab abab")));
    EXPECT_TRUE(hasVariety(QStringLiteral("abcdefg")));
    EXPECT_FALSE(hasVariety(QStringLiteral("   ")));
    EXPECT_FALSE(hasVariety(QString()));
    EXPECT_TRUE(hasVariety(QStringLiteral("see you tomorrow")));
}

TEST(SuggestionTextChecks, WordsAndGlyphs)
{
    EXPECT_EQ(splitWords(QStringLiteral("  a\u00a0b\n\nc  ")), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(splitWords(QString()).isEmpty());
    EXPECT_EQ(normalizedWords(QStringLiteral("Hello, (World)! --")), (QStringList{"hello", "world"}));
    EXPECT_TRUE(containsTerminalGlyphs(QStringLiteral("\u256d\u2500\u2500\u256e")));
    EXPECT_TRUE(containsTerminalGlyphs(QString::fromUcs4(U"x\U000F0001")));
    EXPECT_FALSE(containsTerminalGlyphs(QStringLiteral("Plain prose, with punctuation.")));
    EXPECT_EQ(alphanumericsOnly(QStringLiteral("a-b c\u0301!")), QStringLiteral("abc\u0301"));
}

TEST(TerminalChromeFilters, TrimAfterTypedTail)
{
    using TerminalChromeFilters::trimChromeAfterTypedTail;
    const QString command = QStringLiteral("git status --short");
    const struct {
        QString text;
        QString typed;
        QString expected;
    } cases[] = {
        {QStringLiteral("$ ") + command + QStringLiteral("\n\u2500\u2500\u2500\u2500"), command,
         QStringLiteral("$ ") + command},
        {QStringLiteral("$ ") + command + QStringLiteral("\nmore output"), command,
         QStringLiteral("$ ") + command + QStringLiteral("\nmore output")},
        {QStringLiteral("$ ls\n\u2500\u2500"), QStringLiteral("ls"), QStringLiteral("$ ls\n\u2500\u2500")},
        {QStringLiteral("$ ") + command + QStringLiteral(" \u256e\u256f"), command + QStringLiteral("  "),
         QStringLiteral("$ ") + command + QStringLiteral("  ")},
        {QStringLiteral("$ ") + command + QStringLiteral("\n\u2500"), command + QStringLiteral("\n"),
         QStringLiteral("$ ") + command + QStringLiteral("\n\u2500")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimChromeAfterTypedTail(c.text, c.typed), c.expected) << c.text.toStdString();
}

TEST(TerminalChromeFilters, FilterLines)
{
    using TerminalChromeFilters::filterTerminalChrome;
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("text\n  ? for shortcuts\nmore"), QStringLiteral("text\nmore")},
        {QStringLiteral("Press SHIFT+TAB to cycle\nkeep"), QStringLiteral("keep")},
        {QStringLiteral("accept the edits\nok"), QStringLiteral("accept the edits\nok")},
        {QStringLiteral("\u2502 > \u2502\n-->"), QStringLiteral("-->")},
        {QStringLiteral("\u280b\u2819\u2839\npara one\n\npara two"), QStringLiteral("para one\n\npara two")},
        {QStringLiteral("a\n\n\n\nb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("two    words\tand tab"), QStringLiteral("two words\tand tab")},
        {QStringLiteral("}"), QStringLiteral("}")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterTerminalChrome(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(TerminalChromeFilters::stripTerminalGlyphs(QStringLiteral("\u2190a\ue000b")), QStringLiteral("ab"));
}
