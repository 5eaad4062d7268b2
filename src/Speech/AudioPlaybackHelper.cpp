#include "Speech/AudioPlaybackHelper.h"

#include "Platform/AppPaths.h"
#include "Platform/AudioFile.h"
#include "Platform/AudioOutput.h"
#include "Platform/SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>
#include <QtEndian>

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

QString AudioPlaybackHelper::Failure::description() const
{
    switch (error) {
    case AudioHelperError::fileNotFound: return QStringLiteral("Audio file not found: ") + detail;
    case AudioHelperError::formatCreationFailed: return QStringLiteral("Could not create audio format");
    case AudioHelperError::bufferCreationFailed: return QStringLiteral("Could not create audio buffer");
    case AudioHelperError::writeFailed: return QStringLiteral("Could not write the audio file: ") + detail;
    case AudioHelperError::playbackFailed: return QStringLiteral("Audio playback failed: ") + detail;
    }
    return {};
}

QString AudioPlaybackHelper::temporaryWAVURL(const QString& prefix)
{
    // The app's own temporary folder (0700): generated speech never lands in the shared one.
    const QString folder = AppPaths::cacheFolder() + QStringLiteral("/tmp");
    if (AppPaths::ensureFolder(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return folder + QLatin1Char('/') + prefix + QLatin1Char('_') + uuid + QStringLiteral(".wav");
}

namespace {
void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
}

std::expected<void, AudioPlaybackHelper::Failure> AudioPlaybackHelper::writeWAV(const std::vector<float>& samples, int sampleRate, const QString& path)
{
    if (sampleRate <= 0)
        return std::unexpected(Failure{AudioHelperError::formatCreationFailed, {}});
    const quint64 dataBytes = quint64(samples.size()) * 4;
    if (samples.size() > 0xFFFFFFFFull || dataBytes > 0xFFFFFFFFull - 58)
        return std::unexpected(Failure{AudioHelperError::bufferCreationFailed, {}});
    QByteArray header;
    header.append("RIFF");
    put32(header, quint32(4 + 26 + 12 + 8 + dataBytes));
    header.append("WAVE");
    header.append("fmt ");
    put32(header, 18);
    put16(header, 3); // IEEE float
    put16(header, 1);
    put32(header, quint32(sampleRate));
    put32(header, quint32(sampleRate) * 4);
    put16(header, 4);
    put16(header, 32);
    put16(header, 0);
    header.append("fact");
    put32(header, 4);
    put32(header, quint32(samples.size()));
    header.append("data");
    put32(header, quint32(dataBytes));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(Failure{AudioHelperError::writeFailed, file.errorString()});
    file.write(header);
    for (const float sample : samples) {
        char b[4];
        qToLittleEndian(sample, b);
        file.write(b, 4);
    }
    if (!file.commit())
        return std::unexpected(Failure{AudioHelperError::writeFailed, file.errorString()});
    return {};
}

namespace {
// The shared file player, on the main thread.
struct FilePlayer {
    AudioOutput::StreamId stream = 0;
    bool playing = false;
    bool paused = false;
    std::function<void(std::optional<AudioPlaybackHelper::Failure>)> done;

    void end()
    {
        playing = false;
        paused = false;
        auto finished = std::move(done);
        done = nullptr;
        if (finished)
            finished(std::nullopt);
    }
};
FilePlayer& filePlayer()
{
    static FilePlayer player;
    return player;
}
}

void AudioPlaybackHelper::playFile(const QString& path, std::function<void(std::optional<Failure>)> done)
{
    auto fail = [&done](Failure failure) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, failure] { if (done) done(failure); }, Qt::QueuedConnection);
    };
    if (!QFileInfo::exists(path))
        return fail({AudioHelperError::fileNotFound, path});
    const auto audio = AudioFile::readMono(path);
    if (!audio)
        return fail({AudioHelperError::playbackFailed, audio.error()});
    AudioOutput& output = AudioOutput::shared();
    const auto stream = output.start(int(audio->sampleRate));
    if (!stream)
        return fail({AudioHelperError::playbackFailed, AudioOutput::description(stream.error())});
    FilePlayer& player = filePlayer();
    // A file still playing is replaced; its caller learns that it ended.
    if (player.playing)
        player.end();
    player.stream = *stream;
    player.playing = true;
    player.paused = false;
    player.done = std::move(done);
    output.enqueue(*stream, audio->samples.data(), audio->samples.size());
    const AudioOutput::StreamId id = *stream;
    output.finish(id, [id] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [id] {
            FilePlayer& p = filePlayer();
            if (p.playing && p.stream == id) {
                AudioOutput::shared().stop(id);
                p.end();
            }
        }, Qt::QueuedConnection);
    });
}

void AudioPlaybackHelper::pause()
{
    FilePlayer& player = filePlayer();
    if (player.playing)
        AudioOutput::shared().pause();
    player.paused = true;
}

void AudioPlaybackHelper::resume()
{
    FilePlayer& player = filePlayer();
    if (player.playing)
        AudioOutput::shared().resume();
    player.paused = false;
}

void AudioPlaybackHelper::stopPlayback()
{
    FilePlayer& player = filePlayer();
    player.paused = false;
    if (!player.playing)
        return;
    AudioOutput::shared().stop(player.stream);
    player.end();
}

bool AudioPlaybackHelper::isPaused() { return filePlayer().paused; }
