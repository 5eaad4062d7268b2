#include "UI/Settings/LanguageSettingsTab.h"

#include "Platform/SettingsStore.h"
#include "Models/SettingsTable.h"
#include "TextProcessing/SettingsTable.h"

namespace {

QList<LanguageSettingsPlaceholder::Language> rows(std::initializer_list<const char*> pairs)
{
    QList<LanguageSettingsPlaceholder::Language> out;
    for (auto it = pairs.begin(); it != pairs.end(); it += 2)
        out.append({QString::fromLatin1(*it), QString::fromLatin1(*(it + 1))});
    return out;
}
}

QString LanguageSettingsPlaceholder::engineFamily(const QString& modelId)
{
    if (modelId.contains(QLatin1String("parakeet")))
        return QStringLiteral("parakeet");
    if (modelId.contains(QLatin1String("nemotron-streaming-ml")))
        return QStringLiteral("nemotron-ml");
    if (modelId.contains(QLatin1String("nemotron")))
        return QStringLiteral("nemotron");
    if (modelId.contains(QLatin1String("whisper")))
        return QStringLiteral("whisper");
    return QStringLiteral("parakeet");
}

const QList<LanguageSettingsPlaceholder::Language>& LanguageSettingsPlaceholder::supportedLanguages(const QString& family)
{
    static const QList<Language> european = rows({"auto", "Auto-detect", "en", "English", "es", "Spanish", "fr", "French", "de", "German",
                                                  "it", "Italian", "pt", "Portuguese", "nl", "Dutch", "pl", "Polish", "ro", "Romanian",
                                                  "cs", "Czech", "sk", "Slovak", "bg", "Bulgarian", "hr", "Croatian", "sl", "Slovenian",
                                                  "hu", "Hungarian", "fi", "Finnish", "sv", "Swedish", "da", "Danish", "et", "Estonian",
                                                  "lv", "Latvian", "lt", "Lithuanian", "el", "Greek", "mt", "Maltese", "ru", "Russian",
                                                  "uk", "Ukrainian"});
    static const QList<Language> english = rows({"en", "English"});
    static const QList<Language> streaming = rows({"auto", "Auto-detect", "en", "English", "es", "Spanish", "fr", "French", "it", "Italian",
                                                   "pt", "Portuguese", "de", "German", "zh", "Chinese", "ja", "Japanese"});
    static const QList<Language> whisper = rows({
        "auto", "Auto-detect", "af", "Afrikaans", "am", "Amharic", "ar", "Arabic", "as", "Assamese", "az", "Azerbaijani", "ba", "Bashkir",
        "be", "Belarusian", "bg", "Bulgarian", "bn", "Bengali", "bo", "Tibetan", "br", "Breton", "bs", "Bosnian", "ca", "Catalan",
        "cs", "Czech", "cy", "Welsh", "da", "Danish", "de", "German", "el", "Greek", "en", "English", "es", "Spanish", "et", "Estonian",
        "eu", "Basque", "fa", "Persian", "fi", "Finnish", "fo", "Faroese", "fr", "French", "gl", "Galician", "gu", "Gujarati",
        "ha", "Hausa", "haw", "Hawaiian", "he", "Hebrew", "hi", "Hindi", "hr", "Croatian", "ht", "Haitian Creole", "hu", "Hungarian",
        "hy", "Armenian", "id", "Indonesian", "is", "Icelandic", "it", "Italian", "ja", "Japanese", "jw", "Javanese", "ka", "Georgian",
        "kk", "Kazakh", "km", "Khmer", "kn", "Kannada", "ko", "Korean", "la", "Latin", "lb", "Luxembourgish", "ln", "Lingala",
        "lo", "Lao", "lt", "Lithuanian", "lv", "Latvian", "mg", "Malagasy", "mi", "Maori", "mk", "Macedonian", "ml", "Malayalam",
        "mn", "Mongolian", "mr", "Marathi", "ms", "Malay", "mt", "Maltese", "my", "Myanmar", "ne", "Nepali", "nl", "Dutch",
        "nn", "Nynorsk", "no", "Norwegian", "oc", "Occitan", "pa", "Punjabi", "pl", "Polish", "ps", "Pashto", "pt", "Portuguese",
        "ro", "Romanian", "ru", "Russian", "sa", "Sanskrit", "sd", "Sindhi", "si", "Sinhala", "sk", "Slovak", "sl", "Slovenian",
        "sn", "Shona", "so", "Somali", "sq", "Albanian", "sr", "Serbian", "su", "Sundanese", "sv", "Swedish", "sw", "Swahili",
        "ta", "Tamil", "te", "Telugu", "tg", "Tajik", "th", "Thai", "tk", "Turkmen", "tl", "Tagalog", "tr", "Turkish", "tt", "Tatar",
        "uk", "Ukrainian", "ur", "Urdu", "uz", "Uzbek", "vi", "Vietnamese", "yi", "Yiddish", "yo", "Yoruba", "yue", "Cantonese",
        "zh", "Chinese"});
    if (family == QLatin1String("nemotron"))
        return english;
    if (family == QLatin1String("nemotron-ml"))
        return streaming;
    if (family == QLatin1String("whisper"))
        return whisper;
    return european;
}

QString LanguageSettingsPlaceholder::engineDescription(const QString& family)
{
    if (family == QLatin1String("nemotron"))
        return QStringLiteral("Nemotron 0.6B (English) — cache-aware streaming, sub-100ms latency");
    if (family == QLatin1String("nemotron-ml"))
        return QStringLiteral("Nemotron 3.5 (Multilingual) — cache-aware streaming with automatic language detection");
    if (family == QLatin1String("whisper"))
        return QStringLiteral("Whisper supports 99+ languages");
    return QStringLiteral("Parakeet V3 supports 25 European languages");
}

QString LanguageSettingsPlaceholder::validatedLanguage(const QString& modelId, const QString& current)
{
    const QList<Language>& list = supportedLanguages(engineFamily(modelId));
    for (const Language& l : list)
        if (l.first == current)
            return current;
    // Reset to a language the list offers ("auto" everywhere but the English-only list).
    return list.first().first;
}

LanguageSettingsPlaceholder::LanguageSettingsPlaceholder(const SettingsContext& context, QWidget* parent)
    : SettingsForm(context.settings, QStringLiteral("Language"), parent), m_store(context.settings)
{
    QVBoxLayout* language = section(QStringLiteral("Transcription Language"));
    m_language = new QComboBox(language->parentWidget());
    m_language->setObjectName(Settings::selectedLanguageForRecognizer.key);
    m_language->setAccessibleName(QStringLiteral("Language"));
    row(language, QStringLiteral("Language"))->addWidget(m_language);
    m_note = caption(language, QString());
    m_note->setObjectName(QStringLiteral("engineDescription"));
    connect(m_language, &QComboBox::activated, this,
            [this](int index) { m_store.set(Settings::selectedLanguageForRecognizer, m_language->itemData(index).toString()); });
    m_model = m_store.value(Settings::selectedSTTModel);
    rebuildLanguages();
    connect(&m_store, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == Settings::selectedSTTModel.key)
            modelChanged();
        else if (key == Settings::selectedLanguageForRecognizer.key)
            rebuildLanguages();
    });

    QVBoxLayout* text = section(QStringLiteral("Text Processing"));
    toggle(text, QStringLiteral("Auto-punctuation"), Settings::autoPunctuation);
    toggle(text, QStringLiteral("Auto-capitalization"), Settings::autoCapitalization);
    toggle(text, QStringLiteral("Remove filler words (um, uh, hmm)"), Settings::removeFillerWords);
    finish();
}

void LanguageSettingsPlaceholder::rebuildLanguages()
{
    const QString family = engineFamily(m_model);
    const QSignalBlocker block(m_language);
    m_language->clear();
    for (const Language& l : supportedLanguages(family))
        m_language->addItem(l.second, l.first);
    m_language->setCurrentIndex(indexOfData(m_language, m_store.value(Settings::selectedLanguageForRecognizer)));
    m_note->setText(engineDescription(family));
}

void LanguageSettingsPlaceholder::modelChanged()
{
    const QString model = m_store.value(Settings::selectedSTTModel);
    if (model == m_model)
        return;
    m_model = model;
    const QString current = m_store.value(Settings::selectedLanguageForRecognizer);
    const QString kept = validatedLanguage(model, current);
    if (kept != current)
        m_store.set(Settings::selectedLanguageForRecognizer, kept);
    rebuildLanguages();
}

#include "moc_LanguageSettingsTab.cpp"
