// Kokoro's clean-up and chunking: markup and punctuation rules, and chunks cut at the most
// natural boundary that fits in 500 characters.

#include "Speech/KokoroTTSEngine.h"

#include <gtest/gtest.h>

TEST(KokoroText, CleanUpRules)
{
    struct Case {
        const char* name;
        QString input, expected;
    };
    const QList<Case> cases = {
        {"bold and underline", "**bold** and __under__", "bold and under"},
        {"asterisk between digits stays", "3*4 is *twelve*", "3*4 is twelve"},
        {"link reads as its label", "see [the guide](https://x.test/g)", "see the guide"},
        {"bracketed text", "a [note] here", "a note here"},
        {"heading", "# Title\n\nBody", "Title\n\nBody"},
        {"list markers", "- one\n- two", "one two"},
        {"numbered list", "1. first\n2. second", "first second"},
        {"citation glued to a period", "as shown.12 Next we go", "as shown. Next we go"},
        {"decimal before a lower-case word", "about 2.5 litres", "about 2.5 litres"},
        {"version before a capital loses its tail", "Version 2.0 Released", "Version 2. Released"},
        {"en dash between numbers", "pages 3–4", "pages 3,4"},
        {"em dash", "wait—what", "wait,what"},
        {"tilde", "~5 minutes", "approximately 5 minutes"},
        {"tilde operator", "∼5 minutes", "approximately 5 minutes"},
        {"semicolon", "one; two", "one, two"},
        {"doubled commas", "a, , b", "a, b"},
        {"three line feeds", "a\n\n\n\nb", "a\n\nb"},
        {"single line feed", "a\nb", "a b"},
        {"runs of spaces and tabs", "a  \t b", "a b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KokoroTTSEngine::cleanTextForSpeech(c.input), c.expected) << c.name;
}

namespace {
QString repeatTo(const QString& unit, int length)
{
    QString out;
    while (out.size() < length)
        out += unit;
    return out.left(length);
}
void expectAllWithin(const QStringList& chunks, const char* name)
{
    for (const QString& c : chunks)
        EXPECT_LE(c.size(), KokoroTTSEngine::maxChunkLength) << name;
}
}

TEST(KokoroText, ChunksFollowParagraphsSentencesClausesAndWords)
{
    // Exactly 500 characters: one chunk, untouched (leading space kept).
    const QString five = " " + repeatTo("word ", 499);
    EXPECT_EQ(KokoroTTSEngine::splitIntoChunks(five), QStringList{five});

    // 501 characters of one paragraph go through the packing and come back trimmed.
    const QString over = repeatTo("Short sentence here. ", 501);
    const QStringList overChunks = KokoroTTSEngine::splitIntoChunks(over);
    EXPECT_EQ(overChunks.size(), 2);
    expectAllWithin(overChunks, "501");

    // A 1,200-character paragraph of short sentences: whole sentences joined by single spaces.
    QString paragraph;
    for (int i = 0; paragraph.size() < 1200; ++i)
        paragraph += QString("Sentence number %1 is short. ").arg(i);
    const QStringList packed = KokoroTTSEngine::splitIntoChunks(paragraph.trimmed());
    EXPECT_GE(packed.size(), 3);
    expectAllWithin(packed, "paragraph");
    for (const QString& c : packed) {
        EXPECT_TRUE(c.startsWith("Sentence number ")) << c.toStdString();
        EXPECT_TRUE(c.endsWith("is short.")) << c.toStdString();
        EXPECT_FALSE(c.contains("  "));
    }

    // A 700-character sentence with commas is cut after commas.
    const QString commas = repeatTo("this clause goes on, ", 699) + ".";
    const QStringList byClause = KokoroTTSEngine::splitLongSentence(commas);
    ASSERT_EQ(byClause.size(), 2);
    EXPECT_TRUE(byClause[0].endsWith(",")) << byClause[0].toStdString();
    expectAllWithin(byClause, "commas");

    // Without any clause mark it is packed word by word.
    const QString words = repeatTo("plain words only ", 700).trimmed();
    const QStringList byWord = KokoroTTSEngine::splitLongSentence(words);
    ASSERT_EQ(byWord.size(), 2);
    expectAllWithin(byWord, "words");
    EXPECT_EQ(byWord.join(" "), words.simplified());

    // A 600-character run without white space stays whole.
    const QString run(600, QChar('x'));
    EXPECT_EQ(KokoroTTSEngine::splitIntoChunks(run), QStringList{run});

    // Two short paragraphs stay two chunks once the text is over the limit.
    const QString two = repeatTo("First paragraph words. ", 300).trimmed() + "\n\n" + repeatTo("Second paragraph words. ", 300).trimmed();
    EXPECT_EQ(KokoroTTSEngine::splitIntoChunks(two).size(), 2);
}
