// The voice pickers' lists: system voices by quality, language and name, the Kokoro and Qwen3
// voices, and the default voice.

#include "Speech/VoiceOption.h"

#include <gtest/gtest.h>

namespace {
using Q = SystemVoice::Quality;
const QList<SystemVoice> kInstalled = {
    {"com.zoe", "Zoe", "en-US", Q::premium},
    {"com.alex", "Alex", "en-US", Q::standard},
    {"com.anna", "Anna", "de-DE", Q::enhanced},
    {"com.ava", "Ava", "en-US", Q::premium},
};
QStringList names(const QList<VoiceOption>& options)
{
    QStringList out;
    for (const auto& o : options)
        out << o.name();
    return out;
}
}

TEST(VoiceLists, SystemVoicesByQualityLanguageAndName)
{
    EXPECT_EQ(names(VoiceOption::systemVoicesForLanguage("All", kInstalled)),
              QStringList({"Anna \u2728 (de-DE)", "Ava \u2B50 (en-US)", "Zoe \u2B50 (en-US)", "Alex (en-US)"}));
    EXPECT_EQ(names(VoiceOption::systemVoicesForLanguage("German", kInstalled)), QStringList({"Anna \u2728 (de-DE)"}));
    EXPECT_EQ(names(VoiceOption::systemVoices(kInstalled)), QStringList({"Anna \u2728 (de-DE)", "Ava \u2B50 (en-US)", "Zoe \u2B50 (en-US)"}));
    EXPECT_EQ(VoiceOption::systemVoicesForLanguage("All", kInstalled).first().identifier(), "com.anna");

    const QList<SystemVoice> english = {{"a", "Uk", "en-GB", Q::standard}, {"b", "Us", "en-US", Q::standard}, {"c", "Lower", "EN-au", Q::standard}};
    const QList<std::pair<QString, QStringList>> cases = {
        {"English (UK)", {"Uk (en-GB)"}},
        {"English (US)", {"Us (en-US)"}},
        {"English", {"Lower (EN-au)", "Uk (en-GB)", "Us (en-US)"}},
        {"Swahili", {"Lower (EN-au)", "Uk (en-GB)", "Us (en-US)"}},
        {"english", {"Lower (EN-au)", "Uk (en-GB)", "Us (en-US)"}}, // names are exact: no row, so every voice
    };
    for (const auto& [language, expected] : cases)
        EXPECT_EQ(names(VoiceOption::systemVoicesForLanguage(language, english)), expected) << language.toStdString();

    // Equal names keep the system's order within their group.
    const QList<SystemVoice> twins = {{"first", "Same", "en-US", Q::standard}, {"second", "Same", "en-US", Q::standard}};
    const auto listed = VoiceOption::systemVoicesForLanguage("All", twins);
    EXPECT_EQ(listed[0].identifier(), "first");
    EXPECT_EQ(listed[1].identifier(), "second");
}

TEST(VoiceLists, DefaultVoice)
{
    EXPECT_EQ(VoiceOption::defaultVoice(kInstalled)->name(), "Zoe \u2B50"); // first premium English voice in the system's order
    const QList<SystemVoice> plain = {{"x", "German", "de", Q::standard}, {"y", "English (America)", "en-US", Q::standard}};
    EXPECT_EQ(VoiceOption::defaultVoice(plain)->name(), "English (America)");
    EXPECT_TRUE(VoiceOption::systemVoices(plain).isEmpty());
    EXPECT_FALSE(VoiceOption::defaultVoice({{"x", "German", "de", Q::standard}}).has_value());
    // espeak-ng: every voice is standard, so the default is its American voice.
    const auto system = VoiceOption::defaultVoice();
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(system->identifier(), "English (America)");
    EXPECT_TRUE(VoiceOption::systemVoices().isEmpty());
}

TEST(VoiceLists, ModelVoices)
{
    const auto kokoro = VoiceOption::kokoroVoices();
    ASSERT_EQ(kokoro.size(), 11);
    EXPECT_EQ(kokoro.first().id(), "kokoro:af_heart");
    EXPECT_EQ(kokoro.first().name(), "Heart (US)");
    const auto qwen = VoiceOption::qwen3Voices();
    ASSERT_EQ(qwen.size(), 15);
    EXPECT_EQ(qwen.first().id(), "qwen3:ryan");
    EXPECT_EQ(qwen.first().name(), "Ryan (English)");
}
