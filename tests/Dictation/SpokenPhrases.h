#pragma once
// The sentences the tests play into the microphone (flite's kal16 voice) and then check by what
// the system recognizer (pocketsphinx) heard. pocketsphinx reads 10 ms frames, and where the
// speech starts in a recording against those frames changes from run to run: a sentence whose
// reading depends on it makes its test fail now and then. Every sentence here is checked to read
// the same at every start offset over one frame (SystemRecognizerTest,
// "EveryPhraseTheTestsHearReadsTheSameAtEveryFrameOffset"); a test that checks what was heard
// takes its sentence from here.

#include <array>

namespace SpokenPhrases {

struct Phrase {
    const char* spoken;
    /// What the tests need heard: the whole sentence word for word when empty, else this word.
    const char* heard = "";
};

/// Numbers and a date written as digits once dictated.
inline constexpr Phrase apples{"i have twenty five apples on march third"};
/// Over 100 characters (pasted, not typed), with numbers and an ordinal date.
inline constexpr Phrase longOrder{
    "i would like to order twenty five boxes of paper for the office and have them delivered on the third of june please"};
/// A spoken calculation for the agent.
inline constexpr Phrase calculation{"what is twenty percent of eighty five"};
/// Requests for the agent's file tools. "shrink" asks for the compression: the last word is
/// heard as "final" at about half the offsets.
inline constexpr Phrase convertToMp3{"convert this file to m p three"};
inline constexpr Phrase shrinkFile{"shrink this file", "shrink"};
/// Tests that look for one word of what was heard.
inline constexpr Phrase openWindow{"please open the window", "window"};
inline constexpr Phrase niceWeather{"the weather is nice today", "weather"};

inline constexpr std::array all{apples, longOrder, calculation, convertToMp3, shrinkFile, openWindow, niceWeather};

}
