#pragma once
// The language of a dictated text, for the rules that only hold for one language (filler words,
// written-out numbers): the user's "selectedLanguage" setting, or, when it is "auto", a guess
// from the text's letter n-grams (libexttextcat's profiles).

#include <QString>

class LanguageGuess {
public:
    LanguageGuess() = delete;

    /// The setting "selectedLanguage" as stored ("en-US" when absent).
    static QString selectedLanguageSetting();

    /// `setting` as it is, unless it is "auto" or empty: then the dominant language of the first
    /// 400 characters of the trimmed text ("en", "de", ...), or "en" when fewer than 8 characters
    /// remain or no language is recognised.
    static QString effectiveLanguage(const QString& setting, const QString& text);

    /// The guess on its own (no setting): "en" when nothing is recognised.
    static QString recognize(const QString& text);
};
