#pragma once
// Our English text-normalisation engine: it writes spoken numbers in digits inside running text
// ("twenty five" -> "25", "twenty first" -> "21st", "three point one four" -> "3.14", "five
// dollars and fifty cents" -> "$5.50", "seven thirty pm" -> "7:30 pm", "ten percent" -> "10%")
// and passes every other word, character and private-use placeholder through unchanged.
//
// The rule chain reaches it through the three C calls at the bottom, the same contract a
// platform engine would offer: every returned string is newly allocated and must be freed with
// quorvel_tn_free.

#include <QString>
#include <optional>

class TextNormalizationEngine {
public:
    /// The longest cardinal the engine reads, below ten quintillion ("nine quintillion nine
    /// hundred ninety nine quadrillion ... nine hundred ninety nine"), has 36 words; "and" counts
    /// for none.
    static constexpr int kDefaultSpan = 36;

    struct Options {
        /// Write thousands separators in numbers the engine makes ("1,234"); off: "1234".
        bool groupThousands = false;
        /// How many words may join into one normalisable unit (0 means kDefaultSpan).
        int maxSpan = 0;
        /// Single number words from zero to nine standing alone become digits; off: they stay.
        bool convertSingleDigits = true;
    };

    /// The sentence call: every spoken number expression the engine knows, written.
    static QString normalizeSentence(const QString& text, const Options& options);
    static QString normalizeSentence(const QString& text) { return normalizeSentence(text, Options{}); }

    /// The phrase call: the written form of the whole phrase (a spoken cardinal gives its
    /// digits), or the phrase itself when the engine cannot convert it.
    static QString normalizePhrase(const QString& phrase);

    /// The value of a phrase that is one spoken cardinal and nothing else ("three hundred and
    /// forty five"); none for anything else, a number said in two groups ("five ninety nine")
    /// included.
    static std::optional<quint64> readCardinal(const QString& phrase);
};

extern "C" {
/// Sentence normalise: UTF-8 line in, newly allocated UTF-8 line out; null when `text` is null or
/// not valid UTF-8. Flags: `groupThousands`, `maxSpan` (0 = kDefaultSpan), `convertSingleDigits`.
char* quorvel_tn_normalize_sentence(const char* text, bool groupThousands, int maxSpan, bool convertSingleDigits);
/// Phrase normalise: the written form of the phrase, the phrase itself, or null on invalid input.
char* quorvel_tn_normalize_phrase(const char* phrase);
/// Frees a string returned by either call; null is ignored.
void quorvel_tn_free(char* text);
}
