#include "Speech/AudioPlaybackHelper.h"

#include "Platform/SettingsStore.h"

#include <QFile>
#include <mutex>

#include <textcat.h>

namespace {

// The n-gram classifier is loaded once and shared; its classify call keeps per-handle state,
// so calls are serialised.
struct LanguageGuesser {
    void* handle = nullptr;
    std::mutex lock;

    LanguageGuesser()
    {
        const char* const candidates[] = {"/usr/share/libexttextcat/fpdb.conf"};
        for (const char* conf : candidates) {
            if (!QFile::exists(QString::fromLatin1(conf)))
                continue;
            handle = special_textcat_Init(conf, "/usr/share/libexttextcat/");
            if (handle)
                break;
        }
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

bool AudioPlaybackHelper::removeFillerWords()
{
    return SettingsStore::shared().boolOr(QStringLiteral("removeFillerWords"), true);
}

QString AudioPlaybackHelper::recognizeLanguage(const QString& text)
{
    const QString sample = text.left(400);
    const QString language = guesser().classify(sample.toUtf8());
    return language.isEmpty() ? QStringLiteral("en") : language;
}

QString AudioPlaybackHelper::selectedLanguage(const QString& text)
{
    const QString setting = SettingsStore::shared().stringOr(QStringLiteral("selectedLanguage"), QStringLiteral("en-US"));
    if (setting != QLatin1String("auto") && !setting.isEmpty())
        return setting;
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 8)
        return QStringLiteral("en");
    return recognizeLanguage(trimmed);
}
