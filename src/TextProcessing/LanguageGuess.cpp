#include "TextProcessing/LanguageGuess.h"

#include "Platform/SettingsStore.h"
#include "TextProcessing/SettingsTable.h"

#include <QFile>
#include <QTemporaryFile>
#include <mutex>

#include <textcat.h>

namespace {

// The n-gram classifier is loaded once and shared; its classify call keeps per-handle state,
// so calls are serialised.
struct LanguageGuesser {
    void* handle = nullptr;
    std::mutex lock;
    QTemporaryFile m_conf;

    LanguageGuesser()
    {
        // The system list holds some 180 profiles, among them close relatives of English such
        // as Scots and Manx that short English dictations fall into. Only the widely written
        // languages a dictation is likely to be in are candidates.
        static const char* const candidates[] = {
            "en", "de", "fr", "es", "it", "pt", "nl", "sv", "da", "nb", "fi", "pl", "cs", "sk", "hu", "ro", "hr",
            "sl", "bg", "el", "tr", "ru", "uk", "he", "ar", "fa", "hi", "bn", "ur", "ja", "ko", "zh-Hans", "zh-Hant",
            "vi", "th", "id", "ms", "ca", "lt", "lv", "et", "ta", "te", "sr-Latn", "sr-Cyrl", "is", "ga", "cy"};
        const QString folder = QStringLiteral("/usr/share/libexttextcat/");
        QByteArray conf;
        for (const char* name : candidates) {
            const QString file = QString::fromLatin1(name) + QStringLiteral(".lm");
            if (QFile::exists(folder + file))
                conf += file.toUtf8() + "\t" + QByteArray(name) + "--utf8\n";
        }
        if (conf.isEmpty() || !m_conf.open())
            return;
        m_conf.write(conf);
        m_conf.flush();
        handle = special_textcat_Init(QFile::encodeName(m_conf.fileName()).constData(), QFile::encodeName(folder).constData());
    }
    ~LanguageGuesser()
    {
        if (handle)
            textcat_Done(handle);
    }

    QString classify(const QByteArray& utf8)
    {
        if (!handle)
            return {};
        std::lock_guard guard(lock);
        const char* result = textcat_Classify(handle, utf8.constData(), size_t(utf8.size()));
        if (!result)
            return {};
        // "[en--utf8][de--utf8]" for one or more candidates, or a status word such as
        // "SHORT" or "UNKNOWN".
        const QString answer = QString::fromLatin1(result);
        if (!answer.startsWith(QLatin1Char('[')))
            return {};
        const qsizetype end = answer.indexOf(QLatin1Char(']'));
        QString name = answer.mid(1, end - 1);
        const qsizetype suffix = name.indexOf(QLatin1String("--"));
        if (suffix >= 0)
            name.truncate(suffix);
        return name;
    }
};

LanguageGuesser& guesser()
{
    static LanguageGuesser instance;
    return instance;
}

}

QString LanguageGuess::selectedLanguageSetting()
{
    return SettingsStore::shared().value(Settings::selectedLanguageForText);
}

QString LanguageGuess::recognize(const QString& text)
{
    const QString sample = text.left(400);
    const QString language = guesser().classify(sample.toUtf8());
    return language.isEmpty() ? QStringLiteral("en") : language;
}

QString LanguageGuess::effectiveLanguage(const QString& setting, const QString& text)
{
    if (setting != QLatin1String("auto") && !setting.isEmpty())
        return setting;
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 8)
        return QStringLiteral("en");
    return recognize(trimmed);
}
