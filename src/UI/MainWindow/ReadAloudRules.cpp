#include "UI/MainWindow/ReadAloudView.h"

#include <QDateTime>
#include <QLocale>

// ---- pure rules -------------------------------------------------------------------------------

const QStringList& ReadAloudView::availableLanguages()
{
    static const QStringList languages = [] {
        QStringList sorted{QStringLiteral("English"), QStringLiteral("Chinese"),    QStringLiteral("German"),   QStringLiteral("French"),
                           QStringLiteral("Spanish"), QStringLiteral("Italian"),    QStringLiteral("Portuguese"), QStringLiteral("Japanese"),
                           QStringLiteral("Korean"),  QStringLiteral("Russian")};
        sorted.sort();
        return QStringList{QStringLiteral("All")} + sorted;
    }();
    return languages;
}

ReadAloudView::VoiceLists ReadAloudView::filterVoices(const QString& language, bool kokoroDownloaded)
{
    VoiceLists out;
    const bool all = language == QLatin1String("All");
    if (kokoroDownloaded && (all || language.contains(QLatin1String("English"))))
        out.kokoro = VoiceOption::kokoroVoices();
    for (const VoiceOption& voice : VoiceOption::qwen3Voices())
        if (all || voice.name().contains(language))
            out.qwen3.append(voice);
    return out;
}

std::optional<ReadAloudView::EngineInfo> ReadAloudView::engineInfo(const std::optional<VoiceOption>& voice, const VoiceSupport& support)
{
    auto withReason = [](QString text, const std::optional<QString>& unavailable) {
        if (unavailable)
            text += QLatin1Char(' ') + *unavailable;
        return text;
    };
    if (!voice)
        return EngineInfo{QStringLiteral("sparkles"), QStringLiteral("Select an AI voice above to get started with natural-sounding speech.")};
    switch (voice->kind()) {
    case VoiceOption::Kind::system: return std::nullopt;
    case VoiceOption::Kind::kokoro:
        return EngineInfo{QStringLiteral("waveform.circle.fill"),
                          QStringLiteral("Premium neural TTS with natural prosody. Currently English only — more languages coming soon!")};
    case VoiceOption::Kind::qwen3:
        return EngineInfo{QStringLiteral("globe"),
                          withReason(QStringLiteral("Multilingual TTS supporting 10 languages including English, Chinese, French, German, Spanish, and more."),
                                     support.qwen3Unavailable)};
    case VoiceOption::Kind::supertonic3:
        return EngineInfo{QStringLiteral("waveform.path.ecg"),
                          QStringLiteral("Supertonic3 voices are a preview: their full engine comes with a later update of the speech models.")};
    case VoiceOption::Kind::cloned:
        return EngineInfo{QStringLiteral("person.wave.2.fill"),
                          withReason(QStringLiteral("Your cloned voice. Best results with clear, well-paced speech patterns."), support.clonedUnavailable)};
    case VoiceOption::Kind::designed:
        return EngineInfo{QStringLiteral("wand.and.stars"),
                          withReason(QStringLiteral("Custom designed voice. Uses voice description to generate unique speech characteristics."),
                                     support.designedUnavailable)};
    }
    return std::nullopt;
}

QString ReadAloudView::appendDictation(const QString& text, const QString& dictated)
{
    if (text.isEmpty())
        return dictated;
    const bool spaced = text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char('\n'));
    return text + (spaced ? QString() : QStringLiteral(" ")) + dictated;
}

bool ReadAloudView::canExport(const std::optional<VoiceOption>& voice) { return voice && voice->kind() == VoiceOption::Kind::kokoro; }

QString ReadAloudView::defaultExportName(const QDateTime& now, const QLocale& locale)
{
    QString when = locale.toString(now.date(), QStringLiteral("d MMM yyyy")) + QLatin1Char(' ') + locale.toString(now.time(), QLocale::ShortFormat);
    // A file name holds no folder separator, whatever the locale writes.
    when.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("speech_") + when + QStringLiteral(".wav");
}

QString ReadAloudView::errorTitle(const ReadAloudEngine::ReadAloudError& error, const std::optional<VoiceOption>& voice)
{
    const bool cloning = error.kind() == ReadAloudEngine::ReadAloudError::Kind::voiceCloningNotImplemented
        || (voice && voice->kind() == VoiceOption::Kind::cloned && error.kind() == ReadAloudEngine::ReadAloudError::Kind::synthesisError);
    return cloning ? QStringLiteral("Voice Cloning Error") : QStringLiteral("Read Aloud Error");
}

QString ReadAloudView::tipText(const QString& binding)
{
    if (binding.trimmed().isEmpty())
        return QStringLiteral("Tip: Select text anywhere and choose Edit → Read Selection to read it aloud");
    return QStringLiteral("Tip: Select text anywhere and press %1 to read it aloud").arg(binding);
}
