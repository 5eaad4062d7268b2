#include "TextCases.h"

#include "TextProcessing/TranscriptProcessor.h"

TEST(TranscriptProcessor, SpokenPunctuation)
{
    const TranscriptProcessor& processor = TranscriptProcessor::shared();
    EXPECT_EQ(&processor, &TranscriptProcessor::shared());
    expectCases([&](const QString& t) { return processor.replaceSpokenPunctuation(t); }, {
        {"call open parenthesis maybe close parenthesis", "call ( maybe )"},
        {"Open Quote hi close quote", "\" hi \""},
        {"first new paragraph second", "first \n\n second"},
        {"a new line b", "a \n b"},
        {"open bracket x close bracket open brace y close brace", "[ x ] { y }"},
        {"new lines", "new lines"},
        {"reopen bracket", "reopen bracket"},
        {"open braces", "open braces"},
        {"nothing to do here.", "nothing to do here."},
        {"", ""},
    });
}
