#pragma once
// Table tests of text rules: each row is an input and the text the rule must give.

#include "TextProcessing/TranscriptCleanup.h"
#include "TextProcessing/TranscriptProcessor.h"

#include <QString>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

struct TextCase {
    const char* input;
    const char* expected;
};

inline void expectCases(const std::function<QString(const QString&)>& rule, const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases) {
        const QString got = rule(QString::fromUtf8(c.input));
        EXPECT_EQ(got.toStdString(), std::string(c.expected)) << "input: \"" << c.input << "\"";
    }
}

/// An engine that gives back what it is given (to look at the stage's own work).
struct IdentityEngine {
    static char* sentence(const char* text, bool, int, bool) { return text ? strdup(text) : nullptr; }
    static char* phrase(const char* text) { return text ? strdup(text) : nullptr; }
    static void release(char* text) { free(text); }
};

/// The text pipeline of a dictation in English: clean-up with its normalisation, then spoken
/// punctuation (filler words removed, as by default).
inline QString throughPipeline(const QString& spoken, bool autoPunctuation = true)
{
    return TranscriptProcessor::shared().replaceSpokenPunctuation(
        TranscriptCleanup::cleanTranscript(spoken, autoPunctuation, true, QStringLiteral("en-US")));
}
