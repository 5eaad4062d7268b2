// The Parakeet choice the speech-model picker starts its list with.

#include <gtest/gtest.h>

#include "TextProcessing/ParakeetModelOptions.h"

TEST(ParakeetModelOptions, OneFreshEntryPerCall)
{
    QList<STTModelOption> first = parakeetModelOptions();
    const QList<STTModelOption> second = parakeetModelOptions();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0], (STTModelOption{"parakeet-tdt-v3", "Parakeet V3 (Multilingual)", true, false}));
    first.append(STTModelOption{"whisper-small", "Whisper", false, false});
    EXPECT_EQ(second.size(), 1);
    EXPECT_EQ(parakeetModelOptions().size(), 1);
}
