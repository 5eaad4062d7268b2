#include "Speech/AudioPlaybackHelper.h"

#include "Platform/SettingsStore.h"
#include "TextProcessing/LanguageGuess.h"

bool AudioPlaybackHelper::removeFillerWords()
{
    return SettingsStore::shared().boolOr(QStringLiteral("removeFillerWords"), true);
}

QString AudioPlaybackHelper::recognizeLanguage(const QString& text)
{
    return LanguageGuess::recognize(text);
}

QString AudioPlaybackHelper::selectedLanguage(const QString& text)
{
    return LanguageGuess::effectiveLanguage(LanguageGuess::selectedLanguageSetting(), text);
}
