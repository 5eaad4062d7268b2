// Every regular expression of the clean-up and of the normalisation chain compiles under ICU; a
// rule whose pattern failed would silently do nothing at run time.

#include "Platform/IcuRegex.h"
#include "TextProcessing/NemoTextProcessing.h"
#include "TextProcessing/TranscriptCleanup.h"
#include "TextProcessing/TranscriptProcessor.h"

#include <gtest/gtest.h>

TEST(RulePatterns, EveryChainPatternCompiles)
{
    const auto& table = NemoTextProcessing::patternTable();
    EXPECT_GE(table.size(), 55u);
    QStringList names;
    for (const auto& spec : table) {
        const auto compiled = IcuRegex::compile(spec.pattern, spec.flags);
        EXPECT_TRUE(compiled.has_value()) << spec.name.toStdString() << ": " << (compiled ? "" : compiled.error().toStdString());
        EXPECT_NE(NemoTextProcessing::pattern(spec.name), nullptr) << spec.name.toStdString();
        EXPECT_FALSE(names.contains(spec.name)) << "duplicate " << spec.name.toStdString();
        names << spec.name;
    }
}

TEST(RulePatterns, EveryCleanupPatternCompiles)
{
    const auto table = TranscriptCleanup::patternTable();
    QMap<QString, int> perTable;
    for (const auto& spec : table) {
        const auto compiled = IcuRegex::compile(spec.pattern, spec.flags);
        EXPECT_TRUE(compiled.has_value()) << spec.table.toStdString() << ": " << (compiled ? "" : compiled.error().toStdString());
        ++perTable[spec.table];
    }
    EXPECT_EQ(perTable.value("filler"), 6);
    EXPECT_EQ(perTable.value("formatting"), 34);
    EXPECT_EQ(perTable.value("emoji"), 20);
    EXPECT_EQ(perTable.value("scratch"), 1);
    EXPECT_EQ(perTable.value("spacing"), 6); // the five rules and the spoken-ellipsis one
}

TEST(RulePatterns, EverySpokenPunctuationPatternCompiles)
{
    TranscriptProcessor processor;
    ASSERT_EQ(processor.spokenPunctuation().size(), 10u);
    for (const auto& row : processor.spokenPunctuation())
        EXPECT_TRUE(IcuRegex::compile("\\b" + IcuRegex::escape(row.pattern) + "\\b", IcuRegex::CaseInsensitive).has_value());
}

TEST(RulePatterns, NamedGroupsAreFound)
{
    // the rules read their groups by name: a misnumbered group would read the wrong words
    const IcuRegex* re = NemoTextProcessing::pattern("ages");
    ASSERT_NE(re, nullptr);
    const auto m = re->firstMatch("a twenty-five-year-old");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(NemoTextProcessing::convertAges("a twenty-five-year-old"), "a 25-year-old");
    EXPECT_EQ(NemoTextProcessing::convertLabelledNumbers("suite # four"), "suite # 4");
}
