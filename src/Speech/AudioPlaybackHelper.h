#pragma once
// The small language helpers of read-aloud: the filler-word setting and the language of a text
// (the guess itself lives with the text pipeline, in LanguageGuess). Only these two are here so
// far; the playback side of read-aloud extends this type.

#include <QString>

class AudioPlaybackHelper {
public:
    /// The setting "removeFillerWords": true when absent, else its Boolean value.
    static bool removeFillerWords();

    /// The setting "selectedLanguage" ("en-US" when absent) as it is, unless it is "auto" or
    /// empty: then the dominant language of the first 400 characters of the trimmed text ("en",
    /// "de", ...), or "en" when fewer than 8 characters remain or no language is recognised.
    static QString selectedLanguage(const QString& text);

    /// The language guess on its own (no setting): "en" when nothing is recognised.
    static QString recognizeLanguage(const QString& text);
};
