#include "Speech/AudioPlaybackHelper.h"

#include "Platform/AppPaths.h"
#include "Platform/AudioFile.h"
#include "Platform/AudioOutput.h"
#include "Platform/PrivateFile.h"
#include "Platform/SettingsStore.h"
#include "TextProcessing/SettingsTable.h"
#include "TextProcessing/LanguageGuess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>
#include <QtEndian>

#include <QFile>
#include <QTemporaryFile>
#include <mutex>


bool AudioPlaybackHelper::removeFillerWords()
{
    return SettingsStore::shared().value(Settings::removeFillerWords);
}

QString AudioPlaybackHelper::recognizeLanguage(const QString& text)
{
    return LanguageGuess::recognize(text);
}

QString AudioPlaybackHelper::selectedLanguage(const QString& text)
{
    return LanguageGuess::effectiveLanguage(LanguageGuess::selectedLanguageSetting(), text);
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
    AppPaths::ensurePrivateFolder(folder);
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
    QByteArray bytes = header;
    bytes.reserve(header.size() + qsizetype(dataBytes));
    for (const float sample : samples) {
        char b[4];
        qToLittleEndian(sample, b);
        bytes.append(b, 4);
    }
    if (auto written = PrivateFile::write(path, bytes); !written)
        return std::unexpected(Failure{AudioHelperError::writeFailed, written.error()});
    return {};
}

namespace {
// The shared file player, on the main thread.
struct FilePlayer {
    AudioOutput::StreamId stream = 0;
    bool playing = false;
    bool paused = false;
    std::function<void(std::optional<AudioPlaybackHelper::Failure>)> done;

    void end(std::optional<AudioPlaybackHelper::Failure> failure = std::nullopt)
    {
        playing = false;
        paused = false;
        auto finished = std::move(done);
        done = nullptr;
        if (finished)
            finished(failure);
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
    // The stream is opened off this thread; a sound server that refuses it ends the playback
    // with its reason once that is known.
    const auto stream = output.start(int(audio->sampleRate), QString(), [](AudioOutput::StreamId id, AudioOutput::Error error) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [id, error] {
            FilePlayer& p = filePlayer();
            if (p.playing && p.stream == id)
                p.end(Failure{AudioHelperError::playbackFailed, AudioOutput::description(error)});
        }, Qt::QueuedConnection);
    });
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
