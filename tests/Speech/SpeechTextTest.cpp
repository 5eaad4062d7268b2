// The system voice's text clean-up: Markdown and chat marks become plain flowing sentences.

#include "Speech/ReadAloudEngine.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    const char* name;
    QString input;
    QString expected;
};
}

TEST(SpeechText, MarkdownBecomesOneLineOfPlainSentences)
{
    const QList<Case> cases = {
        {"heading then paragraph", "## Getting started\n\nRead the guide", "Getting started. Read the guide"},
        {"exclamation before a list item", "Wow!\n\n- first item", "Wow! first item"},
        {"question closing a paragraph", "Ready?\n\nGo now", "Ready. Go now"},
        {"bold link keeps its text", "**[guide](guide.md)**", "guide"},
        {"numbered item loses its number", "1. Open the file", "Open the file"},
        {"a decimal keeps its number", "1.5 litres of water", "1.5 litres of water"},
        {"inline code keeps its content", "Run `make test` now", "Run make test now"},
        {"code fence keeps its language word", "```cpp\nint x;\n```", "cpp int x;"},
        {"underscores become spaces", "open my_file please", "open my file please"},
        {"asterisk list lines keep their words", "* one\n* two", "one two"},
        {"image link keeps the exclamation mark", "![logo](a.png)", "!logo"},
        {"only filtered characters", "[]{}|\\<>~^", ""},
        {"white space only", "   \n\t ", ""},
        {"line breaks fold into spaces", "one\ntwo   three", "one two three"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAloudEngine::stripMarkdownForSpeech(c.input), c.expected) << c.name;
}
