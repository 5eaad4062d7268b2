#pragma once
// The settings of text processing: the dictation language, the cleanup switches, the
// personalization texts and the per-app processing collections (see Platform/Setting.h).

#include "Platform/Setting.h"

#include <QByteArray>
#include <QStringList>

namespace Settings {
// ---- language -------------------------------------------------------------------------------------
/// The language of dictation: a code ("en", "en-US", "de", ...) or "auto" (guessed per text).
/// Readers differ on an absent value: the app state reads "en"; the text processing, the read-
/// aloud text, the dictation engine's inputs and the Dictation tab read "en-US"; the streaming
/// recognizer and the Language tab read "auto".
inline const Setting<QString> selectedLanguage{"selectedLanguage", "en"};
inline const Setting<QString> selectedLanguageForText = selectedLanguage.withDefault("en-US");
inline const Setting<QString> selectedLanguageForRecognizer = selectedLanguage.withDefault("auto");

// ---- cleanup of transcripts -------------------------------------------------------------------------
inline const Setting<bool> autoPunctuation{"autoPunctuation", true};
inline const Setting<bool> autoCapitalization{"autoCapitalization", true};
inline const Setting<bool> removeFillerWords{"removeFillerWords", true};
/// Spoken numbers, dates and amounts become digits.
inline const Setting<bool> writeNumbersAsDigits{"writeNumbersAsDigits", true};

// ---- personalization ------------------------------------------------------------------------------
inline const Setting<bool> textProcessingEnabled{"textProcessingEnabled", false};
inline const Setting<bool> showProcessingPreview{"showProcessingPreview", false};
inline const Setting<bool> autoProcessByApp{"autoProcessByApp", true};
/// The user's name, what they say about themselves and their writing style.
inline const Setting<QString> userName{"userName", QString()};
inline const Setting<QString> globalUserContext{"globalUserContext", QString()};
inline const Setting<QString> aiCustomInstructions{"aiCustomInstructions", QString()};
/// The last dictations kept as writing samples: the text of a JSON array of strings (an earlier
/// build stored a string list, still read).
inline const Setting<QString> recentDictationSamples{"recentDictationSamples", QString()};
inline const Setting<QStringList> recentDictationSamplesAsList = recentDictationSamples.withType(QStringList());

// The per-app and per-address collections, each compact JSON. A collection that does not read
// whole is copied to "<key>.unreadable" before the next save (`unreadableCopy`).
inline const Setting<QByteArray> categoryProcessingSettings{"CategoryProcessingSettings", QByteArray()};
inline const Setting<QByteArray> appProcessingOverrides{"AppProcessingOverrides", QByteArray()};
inline const Setting<QByteArray> disabledProcessingApps{"DisabledProcessingApps", QByteArray()};
inline const Setting<QByteArray> customAppAssignments{"CustomAppAssignments", QByteArray()};
inline const Setting<QByteArray> customApps{"CustomApps", QByteArray()};
inline const Setting<QByteArray> urlPatternSettings{"URLPatternSettings", QByteArray()};
inline const Setting<QByteArray> urlProcessingOverrides{"URLProcessingOverrides", QByteArray()};
inline Setting<QByteArray> unreadableCopy(const Setting<QByteArray>& of) { return of.sibling(".unreadable", QByteArray()); }
}
