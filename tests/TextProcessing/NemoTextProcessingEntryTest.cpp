// The entry of the normalisation chain: language and setting gates, the chain's order, the
// number parser, the tail rules, sentence capitalisation and the engine stage.

#include "TextCases.h"

#include "Platform/SettingsStore.h"
#include "Speech/AudioPlaybackHelper.h"
#include "TextProcessing/NemoTextProcessing.h"
#include "TextProcessing/TextNormalizationEngine.h"

using N = NemoTextProcessing;

namespace {
class WithIdentityEngine : public testing::Test {
protected:
    void SetUp() override { N::setEngineCalls({IdentityEngine::sentence, IdentityEngine::phrase, IdentityEngine::release}); }
    void TearDown() override { N::resetEngineCalls(); }
};
struct NullEngine {
    static char* sentence(const char*, bool, int, bool) { return nullptr; }
    static char* phrase(const char*) { return nullptr; }
    static void release(char* text) { free(text); }
};
}

TEST(NemoEntry, ChainRunsInItsOrder)
{
    const char* expected[] = {"convertSpokenNoughts", "convertDollarsAndCents", "convertCenturyYears", "convertTwoThousandYears", "convertSpokenEmails",
                              "convertSpokenWebAddresses", "convertSpelledCodes", "convertPhoneNumbers", "convertOrdinalDates", "convertDottedNumbers",
                              "convertLabelledNumbers", "convertStateZipCodes", "convertStreetNumbersWithTo", "convertStreetNumbers",
                              "convertRanges", "convertLetterNumberCodes", "convertOClock", "convertAges", "convertBloodPressure",
                              "convertLabValues", "convertAndAHalf", "convertDoubleTripleDigits", "convertDoseRanges",
                              "normalizeWithEngine", "capitalizeDateNames", "normalizeAmPm", "addLeadingZero", "abbreviateUnits", "abbreviatePerUnits",
                              "hyphenateUnitRanges"};
    const auto& chain = N::chain();
    ASSERT_EQ(chain.size(), std::size(expected));
    for (size_t i = 0; i < chain.size(); ++i)
        EXPECT_STREQ(chain[i].name, expected[i]) << "step " << i + 1;
}

TEST(NemoEntry, LanguageAndSettingGates)
{
    auto& settings = SettingsStore::shared();
    // key absent: the full chain
    EXPECT_EQ(N::normalize("meet at seven pm in room four twelve"), "meet at 7 PM in room 412");

    settings.setString("selectedLanguage", "fr-FR");
    EXPECT_EQ(N::normalize("room four twelve at seven pm"), "room four twelve at seven pm");
    settings.setString("selectedLanguage", "EN");
    EXPECT_EQ(N::normalize("room four twelve"), "room 412");

    settings.setBool("writeNumbersAsDigits", false);
    EXPECT_EQ(N::normalize("mail jane at example dot com, meet at seven pm"), "mail jane@example.com, meet at seven pm");
    EXPECT_EQ(N::normalize("at 7pm take .5 mg"), "at 7 PM take 0.5 mg");
    settings.setString("writeNumbersAsDigits", "no"); // not a Boolean: on
    EXPECT_TRUE(N::writeNumbersAsDigitsEnabled());
    EXPECT_EQ(N::normalize("room four twelve"), "room 412");
}

TEST(NemoEntry, ParseSpokenNumber)
{
    const std::vector<std::pair<const char*, std::optional<qint64>>> cases = {
        {"twenty-five", 25}, {"one-twenty", 120}, {"two hundred", 200}, {"three hundred", std::nullopt},
        {"one oh five", 105}, {"one zero five", 105}, {"oh", std::nullopt}, {"42", 42}, {"-7", -7}, {"+3", 3},
        {"twenty five six", std::nullopt}, {"one hundred twenty", std::nullopt}, {"zero", std::nullopt},
        {"hundred", std::nullopt}, {"one fifteen", 115}, {"one twenty five", 125}, {"three twenty", std::nullopt},
        {"", std::nullopt}, {"99999999999999999999", std::nullopt}, {"Twelve", 12}, {"a b c d", std::nullopt},
    };
    for (const auto& [phrase, value] : cases)
        EXPECT_EQ(N::parseSpokenNumber(phrase), value) << phrase;
}

TEST(NemoEntry, TailRules)
{
    expectCases(&N::normalizeAmPm, {
        {"10am.", "10 AM"},
        {"I am 5 am", "I am 5 AM"},
        {"5 AMP", "5 AMP"},
        {"7pm", "7 PM"},
        {"7 p.m.", "7 PM"},
        {"7 P.M", "7 PM"},
        {"at 7 p.m. Then", "at 7 PM. Then"},
        {"at 7 p.m. and", "at 7 PM and"},
    });
    expectCases(&N::addLeadingZero, {
        {".5 mg", "0.5 mg"},
        {"No.5", "No.5"},
        {"3.5", "3.5"},
        {"take .25 now", "take 0.25 now"},
    });
}

TEST(NemoEntry, CapitalizeSentences)
{
    expectCases(&N::capitalizeSentences, {
        {"hello.. how are you? fine!! thanks", "Hello. How are you? Fine! Thanks"},
        {"see e.g. this", "See e.g. this"},
        {"", ""},
        {"Really?!", "Really!"},
        {"Wait...", "Wait."},
        {"list\n\u2022 milk\n2. eggs\nbread", "List\n\u2022 Milk\n2. Eggs\nBread"},
    });
}

TEST_F(WithIdentityEngine, StagePreparesShieldsAndRepairs)
{
    expectCases(&N::normalizeWithEngine, {
        {"", ""},
        {"   ", "   "},
        {"a\n\nb", "a\n\nb"},
        {"one two three", "one, two, three"},
        {"twenty-five", "twenty five"},
        {"a million people", "a million people"},
        {"dot", "dot"},
        {"07:30", "7:30"},
        {"(09:15", "(9:15"},
        {"10:30", "10:30"},
        {"2007:30", "2007:30"},
        {"1 ft 6", "1 ft 6"},
        {"3 ft", "3 feet"},
        {"1 ft", "1 foot"},
        {"1 h.", "1 hour."},
        {"1 h.e", "1 h.e"},
        {"4 mi", "4 miles"},
        {"5 %", "5%"},
        {"5 euros", "€5"},
        {"1,000.50 rupees", "₹1,000.50"},
        {"12:5 euros", "12:5 euros"},
        {"5 thousand", "5,000"},
        {"5 thousand million", "5 thousand million"},
        {"12345", "12345"},
    });
}

TEST(NemoEngineStage, Helpers)
{
    expectCases(&N::joinHyphenatedNumberWords, {
        {"twenty-five", "twenty five"},
        {"one-half", "one half"},
        {"forty-two,", "forty two,"},
        {"twenty-first", "twenty-first"},
        {"x-ray", "x-ray"},
        {"well-known", "well-known"},
        {"a  b", "a  b"},
    });
    expectCases(&N::separateDigitWordRuns, {
        {"call one two three", "call one, two, three"},
        {"one two", "one two"},
        {"twenty one two three", "twenty one, two, three"},
        {"one, two three", "one, two, three"},
    });
    QStringList shields;
    const QString p0 = N::placeholder(0);
    EXPECT_EQ(N::protectWords("my first, day", shields), "my " + p0 + ", day");
    EXPECT_EQ(shields, QStringList({"first"}));
    shields.clear();
    EXPECT_EQ(N::protectWords("the twenty first", shields), "the twenty first");
    EXPECT_EQ(N::protectWords("march third", shields), "march third");
    EXPECT_EQ(N::protectWords("third of march", shields), "third of march");
    EXPECT_EQ(N::protectWords("wait a second", shields), "wait a " + p0);
    shields.clear();
    EXPECT_EQ(N::protectWords("a twenty dollar bill", shields), p0 + " twenty dollar bill");
    EXPECT_TRUE(shields == QStringList({"a"}));

    // a number the writer had written keeps its form; one the engine made is grouped
    EXPECT_EQ(N::groupThousands("12345 and 1234567", {"12345"}), "12345 and 1,234,567");
    EXPECT_EQ(N::groupThousands("A1234 12:3456 1234.5", {}), "A1234 12:3456 1234.5");
}

TEST(NemoEngineStage, WithOurEngine)
{
    expectCases(&N::normalizeWithEngine, {
        {"the twenty first", "the 21st"},
        {"the first", "the first"},
        {"my first day", "my first day"},
        {"wait a second", "wait a second"},
        {"a million people", "a million people"},
        {"a twenty dollar bill", "a 20 dollar bill"},
        {"use a dot or a slash", "use a dot or a slash"},
        {"it was twenty-five", "it was 25"},
        {"one two three", "1, 2, 3"},
        {"twelve thousand three hundred forty five people", "12,345 people"},
        {"12345 people", "12345 people"},
        {"five thousand", "5,000"},
        {"he paid five dollars and fifty cents", "he paid $5.50"},
        {"ten percent", "10%"},
        {"two forty nine euros", "€2.49"},
        {"one dollar", "$1"},
        {"march third", "march 3"},
        {"line one\n\nline two", "line 1\n\nline 2"},
    });
}

TEST(NemoEngineStage, NullEngineLeavesTheMaskedLineAndStillRepairs)
{
    N::setEngineCalls({NullEngine::sentence, NullEngine::phrase, NullEngine::release});
    EXPECT_EQ(N::normalizeWithEngine("my first dot 07:30 and 5 %"), "my first dot 7:30 and 5%");
    // the money rule keeps its words when the phrase call fails
    EXPECT_EQ(N::convertDollarsAndCents("five ninety nine per month"), "five ninety nine per month");
    N::resetEngineCalls();
}

TEST(NemoEntry, AutomaticLanguage)
{
    auto& settings = SettingsStore::shared();
    EXPECT_EQ(AudioPlaybackHelper::selectedLanguage("anything"), "en-US"); // absent: the default
    settings.setString("selectedLanguage", "auto");
    EXPECT_EQ(AudioPlaybackHelper::selectedLanguage("  ok   \n"), "en"); // under eight characters
    // short English dictations are English, not one of its close relatives
    for (const char* text : {"the score was three to one", "the meeting is at ten", "between ten and fifteen people came",
                             "the first thing I noticed was the smell"})
        EXPECT_EQ(AudioPlaybackHelper::selectedLanguage(text), "en") << text;
    EXPECT_EQ(N::normalize("the score was three to one"), "the score was 3 to 1");
    EXPECT_EQ(AudioPlaybackHelper::selectedLanguage("Ich glaube, wir sollten morgen früh anfangen"), "de");
    EXPECT_EQ(N::normalize("Wir treffen uns um zwei und zwanzig, twenty five"), "Wir treffen uns um zwei und zwanzig, twenty five");
    settings.setString("selectedLanguage", "");
    EXPECT_EQ(AudioPlaybackHelper::selectedLanguage("Je pense que nous devrions commencer demain"), "fr");
}
