// Ordinary dictated sentences through the whole text pipeline (clean-up with its normalisation,
// spoken punctuation, an empty personal dictionary), with automatic punctuation and digits on and
// off (filler-word removal on, which starts the text with a capital either way). Each table holds
// sentences a user says every day near one of the rules that used to bend them: a joiner word
// eaten by a number, a dash glued to one word, a labelled number split into a list item, and a
// word before "at" taken for an e-mail address.

#include "Base/DebugConsole.h"
#include "Platform/SettingsStore.h"
#include "TextProcessing/DictionaryManager.h"
#include "TextProcessing/TranscriptCleanup.h"
#include "TextProcessing/TranscriptProcessor.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "FakeClock.h"

namespace {

struct Sentence {
    const char* spoken;
    bool autoPunctuation;
    bool digits; // "writeNumbersAsDigits"
    const char* written;
};

class EverydaySentences : public testing::Test {
protected:
    FakeClock clock;
    DebugConsole debug{clock};
    DictionaryManager dictionary{TestSupport::homeFolder() + "/data/everyday/dictionary.json", nullptr, clock, debug};

    QString dictate(const Sentence& s)
    {
        SettingsStore::shared().setBool("writeNumbersAsDigits", s.digits);
        const QString cleaned = TranscriptCleanup::cleanTranscript(QString::fromUtf8(s.spoken), s.autoPunctuation, true);
        return dictionary.applyCorrections(TranscriptProcessor::shared().replaceSpokenPunctuation(cleaned));
    }

    void expectSentences(const std::vector<Sentence>& sentences)
    {
        ASSERT_TRUE(dictionary.entries().isEmpty());
        for (const Sentence& s : sentences) {
            EXPECT_EQ(dictate(s).toStdString(), std::string(s.written))
                << "spoken: \"" << s.spoken << "\" punctuation " << s.autoPunctuation << " digits " << s.digits;
        }
    }
};

} // namespace

// "and" stays in the text unless a number word follows it.
TEST_F(EverydaySentences, JoinerWordsStayUnlessANumberFollows)
{
    expectSentences({
        {"two thousand and then some people came", true, true, "2000 and then some people came"},
        {"two thousand and then some people came", false, true, "2000 and then some people came"},
        {"two thousand and then some people came", true, false, "Two thousand and then some people came"},
        {"he paid two thousand and we paid the rest", true, true, "He paid 2000 and we paid the rest"},
        {"it cost two thousand and", true, true, "It cost 2000 and"},
        {"two thousand and I was there", false, true, "2000 and I was there"},
        {"one hundred and then some", true, true, "100 and then some"},
        // a number word after "and" still joins it
        {"in two thousand and five we moved", true, true, "In 2005 we moved"},
        {"back in two thousand and twenty", false, true, "Back in 2020"},
        {"in two thousand and five we moved", true, false, "In two thousand and five we moved"},
    });
}

// A spoken dash stands free between single blanks; a spoken hyphen joins its two words.
TEST_F(EverydaySentences, DashesAreNeverGluedToOneSide)
{
    expectSentences({
        {"it was a well dash known fact", true, true, "It was a well - known fact"},
        {"it was a well dash known fact", false, false, "It was a well - known fact"},
        {"press the dash key", true, true, "Press the - key"},
        {"press the dash key", false, true, "Press the - key"},
        {"press the dash key comma then enter", true, true, "Press the - key, then enter"},
        {"wait dash I forgot the keys", true, false, "Wait - I forgot the keys"},
        {"call me em dash or text me", true, true, "Call me - or text me"},
        {"it was a well hyphen known fact", true, true, "It was a well-known fact"},
        {"it was a well hyphen known fact", false, false, "It was a well-known fact"},
        {"add a dash of salt", true, true, "Add a dash of salt"},
    });
}

// "number N" after a label word is the label's number, not a numbered list item.
TEST_F(EverydaySentences, LabelledNumbersAreNotListItems)
{
    expectSentences({
        {"room number four twelve is on the left", true, true, "Room number 412 is on the left"},
        {"room number four twelve is on the left", false, true, "Room number 412 is on the left"},
        {"room number four twelve is on the left", true, false, "Room number four twelve is on the left"},
        {"go to room number four twelve full stop it is on the left", true, true, "Go to room number 412. It is on the left"},
        {"the flight number one two three leaves at noon", true, true, "The flight number 123 leaves at noon"},
        {"order number four five six was shipped", false, true, "Order number 456 was shipped"},
        {"please call extension number two", true, true, "Please call extension number 2"},
        {"ticket number nine please", true, false, "Ticket number nine please"},
        // without a label word the command still starts a numbered line
        {"tasks number one wash the car", true, true, "Tasks\n1. Wash the car"},
    });
}

// A common word before "at" keeps its words; real addresses still become addresses.
TEST_F(EverydaySentences, WordsBeforeAtAreNotMailboxes)
{
    expectSentences({
        {"look at google dot com for details", true, true, "Look at google.com for details"},
        {"look at google dot com for details", false, false, "Look at google.com for details"},
        {"look at google dot com for details period", true, true, "Look at google.com for details."},
        {"look at google dot com for details period", false, true, "Look at google.com for details"},
        {"meet at acme dot io tomorrow", true, true, "Meet at acme.io tomorrow"},
        {"we were at example dot org all day", true, false, "We were at example.org all day"},
        {"find us at shop dot example dot com", true, true, "Find us at shop.example.com"},
        {"send it to john at example dot com", true, true, "Send it to john@example.com"},
        {"send it to john at example dot com", false, false, "Send it to john@example.com"},
        {"email me at anna dot berg at example dot com", true, true, "Email me at anna.berg@example.com"},
        {"write to info at example dot com", false, true, "Write to info@example.com"},
    });
}
