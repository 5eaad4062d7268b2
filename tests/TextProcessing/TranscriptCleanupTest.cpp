// The transcript clean-up: filler words, spoken formatting commands, spacing, spoken emoji, the
// scratch-that command, and the end of the pipeline with and without automatic punctuation.

#include "TextCases.h"

#include "Platform/SettingsStore.h"
#include "TextProcessing/TranscriptCleanup.h"

using C = TranscriptCleanup;

namespace {
QString cleanOn(const QString& text) { return C::cleanTranscript(text, true, true); }
QString cleanOff(const QString& text) { return C::cleanTranscript(text, false, false); }
QString formatAndSpace(const QString& text) { return C::normalizeSpacing(C::applyFormattingCommands(text)); }
}

TEST(TranscriptCleanup, FillerWords)
{
    expectCases(&C::stripFillerWords, {
        {"Um, I think, uh, we should go", "I think, we should go"},
        {"er, well", "Well"},
        {"Errr. Fine", "Fine"},
        {"er well", "Er well"},              // "er" needs a comma or period after it
        {"ERR, no", "ERR, no"},              // upper case "ERR" is a word
        {"it is 5 mm. wide", "It is 5 mm. Wide"},
        {"mm. okay", "Okay"},
        {"mmm, right", "Right"},
        {"hmm. ahh, so. yes", "So. Yes"},
        {"a   lot\n  of space", "A lot\n of space"},
    });
}

TEST(TranscriptCleanup, FillerWordsFollowTheLanguage)
{
    auto& settings = SettingsStore::shared();
    EXPECT_EQ(cleanOn("Um, we should go"), "We should go");
    settings.setString("selectedLanguage", "de-DE");
    EXPECT_EQ(cleanOn("Um, we should go"), "Um, we should go");
    settings.setString("selectedLanguage", "auto");
    EXPECT_EQ(cleanOn("Um zehn Uhr treffen wir uns heute wieder im Büro"), "Um zehn Uhr treffen wir uns heute wieder im Büro");
    EXPECT_EQ(cleanOn("Um, ja"), "Ja"); // under eight characters: taken as English
}

TEST(TranscriptCleanup, AGivenLanguageWinsOverTheStoredSetting)
{
    // The dictation passes its own language setting; the stored one is not consulted then.
    SettingsStore::shared().setString("selectedLanguage", "de-DE");
    struct Case {
        QString language;
        QString text;
        QString cleaned;
    };
    const std::vector<Case> cases = {
        {"en-US", "Um, we should go at twenty past five", "We should go at 20 past 5"},
        {"de", "Um, we should go at twenty past five", "Um, we should go at twenty past five"},
        {"auto", "Um, we should go at twenty past five", "We should go at 20 past 5"},
        {"auto", "Um zehn Uhr treffen wir uns heute wieder im Büro", "Um zehn Uhr treffen wir uns heute wieder im Büro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.language + ": " + c.text).toStdString());
        EXPECT_EQ(C::cleanTranscript(c.text, true, true, c.language), c.cleaned);
    }
}

TEST(TranscriptCleanup, FormattingCommandsAndSpacing)
{
    expectCases(&formatAndSpace, {
        {"Buy milk new line buy eggs", "Buy milk\nbuy eggs"},
        {"new paragraph new paragraph", "\n\n\n\n"},
        {"a\n\n\n\nb", "a\n\nb"},
        // The blank after a command's own text stays (a double blank after "\u2022 "); a spoken
        // dash stands free between single blanks and a spoken hyphen joins its two words.
        {"the bullet hit", "the bullet hit"},
        {"bullet points matter", "bullet points matter"},
        {"bullet milk", "\n\u2022  milk"},
        {"numbered list eggs", "\n1.  eggs"},
        {"the number one fan", "the number one fan"},
        {"my number one fan", "my number one fan"},
        {"it is number one", "it is number one"},
        {"John's number one", "John's number one"},
        {"tasks number one wash number ten dry", "tasks\n1.  wash\n10.  dry"},
        {"a dash of salt", "a dash of salt"},
        {"a period of time", "a period of time"},
        {"wait dash go", "wait - go"},
        {"done period", "done."},
        {"hello comma world", "hello, world"},
        {"really question mark", "really?"},
        {"open parenthesis aside close parenthesis", "(aside)"},
        {"open quote hi close quote", "\u201Chi \u201D"},
        {"note colon buy", "note: buy"},
        {"colon cancer screening", "colon cancer screening"},
        {"a semicolon b", "a; b"},
        {"well hyphen known", "well-known"},
        {"em dash", " - "},
        {"hi exclamation point", "hi!"},
    });
}

TEST(TranscriptCleanup, SpacingKeepsDomainsAbbreviationsAndDecimals)
{
    expectCases(&C::normalizeSpacing, {
        {"see example.com now", "see example.com now"},
        {"docs.example.org/guide", "docs.example.org/guide"},
        {"mail jane@example.com", "mail jane@example.com"},
        {"mail jane.doe@example.com", "mail jane.doe@example.com"},
        {"see e.g. this", "see e.g. this"},
        {"the U.S.A. team", "the U.S.A. team"},
        {"it costs .75 now", "it costs .75 now"},
        {"hello.how are you", "hello. how are you"},
        {"yes,no", "yes, no"},
        {"I agree.So what", "I agree. So what"},
        {"word .", "word."},
        {"( a", "(a"},
    });
    EXPECT_EQ(cleanOn("visit example.com today"), "Visit example.com today");
    EXPECT_EQ(cleanOn("for example e.g. this one"), "For example e.g. this one");
    EXPECT_EQ(cleanOn("it costs .75 now"), "It costs 0.75 now");
}

TEST(TranscriptCleanup, SpokenEmojiAndScratchThat)
{
    expectCases(&C::replaceSpokenEmoji, {
        {"great job thumbs up emoji", "great job \U0001F44D"},
        {"Heart Emoji", "\u2764\uFE0F"},
        {"red heart emoji", "\u2764\uFE0F"},
        {"hearts emoji", "hearts emoji"},
        {"", ""},
    });
    expectCases(&C::applyScratchThat, {
        {"I like cats. I hate dogs scratch that i love dogs.", "I like cats. I love dogs."},
        {"scratch that hello", "Hello"},
        {"no sentence end here delete that keep this", "Keep this"},
        {"first line\nwrong words scratch that right", "First line\nRight"},
        {"One. Two scratch that", "One."},
        {"nothing to drop", "nothing to drop"},
        {"", ""},
    });
}

TEST(TranscriptCleanup, WholePipeline)
{
    expectCases(&cleanOn, {
        {"Buy milk new line buy eggs", "Buy milk\nBuy eggs"},
        {"new line hello", "Hello"},
        {"um so it costs five ninety nine per month", "So it costs 5.99 per month"},
        {"meet me at seven thirty pm in room four twelve", "Meet me at 7:30 PM in room 412"},
        {"call five five five one two one two full stop", "Call 555-1212."},
        {"blood pressure one twenty over eighty period", "Blood pressure 120/80."},
        {"take five to ten milligrams per day", "Take 5-10 mg/day"},
        {"", ""},
    });
}

TEST(TranscriptCleanup, WithoutAutomaticPunctuation)
{
    expectCases(&cleanOff, {
        {"Hello, world! How are you?", "Hello world How are you"},
        {"a  ;  b", "a b"},
        {"  padded  ", "padded"},
        // marks inside numbers and addresses stay
        {"take 2.5 mg.", "take 2.5 mg"},
        {"it was \u20AC3.20, fine", "it was \u20AC3.20 fine"},
        {"meet at 10:30.", "meet at 10:30"},
        {"1,000 people", "1,000 people"},
        {"write to jane.doe@example.com.", "write to jane.doe@example.com"},
        {"see docs.example.org/guide.", "see docs.example.org/guide"},
        {"mail jane at example dot com", "mail jane@example.com"},
    });
}

TEST(TranscriptCleanup, SpokenEllipsisSurvivesThePunctuationCollapse)
{
    EXPECT_EQ(cleanOn("wait ellipsis"), "Wait...");
    EXPECT_EQ(cleanOn("wait ellipsis then we go"), "Wait... then we go");
    // dots the recognizer wrote still collapse
    EXPECT_EQ(cleanOn("Wait..."), "Wait.");
    EXPECT_EQ(cleanOff("wait ellipsis"), "wait");
}
