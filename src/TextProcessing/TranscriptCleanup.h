#pragma once
// The first step of the text pipeline: turns a recognizer's raw text into what a user would
// have typed. Filler words go, spoken formatting commands ("new line", "bullet point", "comma")
// are carried out, spacing around punctuation is tidied, spoken emoji names become emoji, the
// spoken command "scratch that" drops the sentence before it, the inverse text normalisation
// runs, and finally sentences are capitalised or punctuation is stripped.
//
// All rules are ICU regular expressions over the whole text, applied one after another; the
// tables are compiled once, on first use, and never change. Any thread may call in.

#include <QString>
#include <vector>

class TranscriptCleanup {
public:
    TranscriptCleanup() = delete;

    /// `language`: the "selectedLanguage" setting ("auto": guessed from the text); the filler
    /// words and number rules run for English only.
    static QString cleanTranscript(const QString& text, bool autoPunctuation, bool removeFillerWords, const QString& language);
    /// The same with the stored "selectedLanguage" setting.
    static QString cleanTranscript(const QString& text, bool autoPunctuation, bool removeFillerWords);
    static QString stripFillerWords(const QString& text);
    static QString normalizeSpacing(const QString& text);
    static QString replaceSpokenEmoji(const QString& text);
    static QString applyScratchThat(const QString& text);
    static QString capitalizeSentenceStarts(const QString& text);
    static QString capitalizeFirstLetter(const QString& text);
    /// The formatting commands in table order (tests and the spacing step use it).
    static QString applyFormattingCommands(const QString& text);
    /// Compiles the tables now (a fifth of a second on a busy machine), so the first dictation
    /// does not wait for them; any thread.
    static void prepare();

    /// What a spoken "ellipsis" becomes while the rest of the pipeline runs: a private-use
    /// character, so the run-of-punctuation collapse cannot shrink it; "..." at the end.
    static constexpr char16_t kEllipsisPlaceholder = 0xF8FE;

    struct PatternSpec {
        QString table;   ///< "filler", "formatting", "spacing", "emoji", "scratch", "other"
        QString pattern;
        unsigned flags;
    };
    /// Every regular expression of the clean-up, for the compile-all test.
    static std::vector<PatternSpec> patternTable();
};
