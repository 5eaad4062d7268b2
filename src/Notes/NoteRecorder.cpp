#include "Notes/NoteRecorder.h"

#include "Platform/Clock.h"
#include "Base/DebugConsole.h"
#include "Meetings/MeetingRecorder.h"
#include "Platform/AppPaths.h"
#include "Platform/AudioInput.h"
#include "Platform/SharedRegistry.h"
#include "Store/Meeting.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <vector>

namespace {
class MicrophoneSource : public NoteRecorder::AudioSource {
public:
    std::expected<Format, QString> format() override
    {
        auto f = m_input.inputFormat();
        if (!f)
            return std::unexpected(AudioInput::description(f.error()));
        m_sourceName = f->sourceName;
        return Format{f->sampleRate, f->channels};
    }
    std::expected<void, QString> start(const Format& format, Frames frames) override
    {
        AudioInput::Format f{format.sampleRate, format.channels, m_sourceName};
        auto started = m_input.startFrames(f, std::move(frames), NoteRecorder::kBlockFrames, QStringLiteral("Note recording"));
        if (!started)
            return std::unexpected(AudioInput::description(started.error()));
        return {};
    }
    void stop() override { m_input.stop(); }

private:
    AudioInput m_input;
    QString m_sourceName;
};
}

struct NoteRecorder::Writer {
    SNDFILE* file = nullptr;
    std::vector<float> mono;
    ~Writer()
    {
        if (file)
            sf_close(file);
    }
};

std::unique_ptr<NoteRecorder::AudioSource> NoteRecorder::microphone() { return std::make_unique<MicrophoneSource>(); }

NoteRecorder::NoteRecorder(std::unique_ptr<AudioSource> source, Clock& clock, QString folder, QObject* parent)
    : QObject(parent), m_source(source ? std::move(source) : microphone()), m_clock(clock), m_folder(std::move(folder))
{
}

NoteRecorder::~NoteRecorder()
{
    if (m_isRecording)
        m_source->stop();
    m_clock.cancel(m_timer);
}

NoteRecorder& NoteRecorder::shared() { return SharedRegistry::get<NoteRecorder>(); }

float NoteRecorder::meanAbsoluteLevel(const float* interleaved, size_t frames, int channels)
{
    if (!interleaved || frames == 0 || channels <= 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < frames; ++i)
        sum += std::abs(interleaved[i * size_t(channels)]);
    return float(sum / double(frames));
}

std::expected<QString, QString> NoteRecorder::startRecording()
{
    if (m_isRecording && m_outputPath)
        return *m_outputPath;
    const QString setupFailed = MeetingRecorder::description(MeetingRecorder::Error::audioEngineSetupFailed);
    auto folder = AppPaths::ensurePrivateFolder(m_folder.isEmpty() ? Meeting::recordingsDirectory() : m_folder);
    if (!folder)
        return std::unexpected(folder.error());
    const QString path = *folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    m_outputPath = path;

    auto format = m_source->format();
    if (!format)
        return std::unexpected(setupFailed + QStringLiteral(": ") + format.error());
    if (!(format->sampleRate > 0) || format->channels <= 0)
        return std::unexpected(setupFailed);

    // The file is made owner-only before a single sample reaches it.
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(QStringLiteral("Could not create the recording file: ") + QString::fromLocal8Bit(std::strerror(errno)));
    SF_INFO info{};
    info.samplerate = int(std::lround(format->sampleRate));
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    auto writer = std::make_unique<Writer>();
    writer->file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!writer->file) {
        const QString reason = QString::fromUtf8(sf_strerror(nullptr));
        ::close(fd);
        QFile::remove(path);
        return std::unexpected(QStringLiteral("Could not create the recording file: ") + reason);
    }
    sf_command(writer->file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    {
        std::lock_guard lock(m_writerMutex);
        m_writer = std::move(writer);
    }
    auto started = m_source->start(*format, [this](const float* interleaved, size_t frames, int channels) {
        handleFrames(interleaved, frames, channels);
    });
    if (!started) {
        {
            std::lock_guard lock(m_writerMutex);
            m_writer.reset();
        }
        QFile::remove(path);
        return std::unexpected(setupFailed + QStringLiteral(": ") + started.error());
    }
    m_isPaused = false;
    m_pausedDuration = 0;
    m_startSeconds = m_clock.monotonicSeconds();
    m_recordingDuration = 0;
    emit recordingDurationChanged();
    m_timer = m_clock.repeating(std::chrono::milliseconds(100), [this] { tick(); });
    setRecording(true);
    DebugConsole::shared().log(QStringLiteral("[NoteRecorder] Recording %1 at %2 Hz").arg(QFileInfo(path).fileName()).arg(info.samplerate),
                               DebugConsole::LogLevel::info, QStringLiteral("Notes"));
    return path;
}

std::optional<QString> NoteRecorder::stopRecording()
{
    if (!m_isRecording)
        return std::nullopt;
    m_source->stop();
    {
        std::lock_guard lock(m_writerMutex);
        m_writer.reset(); // closes the file
    }
    m_clock.cancel(m_timer);
    m_timer = 0;
    m_isPaused = false;
    setRecording(false);
    std::optional<QString> path = m_outputPath;
    m_outputPath.reset();
    return path;
}

void NoteRecorder::handleFrames(const float* interleaved, size_t frames, int channels)
{
    const float level = meanAbsoluteLevel(interleaved, frames, channels);
    {
        std::lock_guard lock(m_writerMutex);
        if (!m_writer || m_isPaused)
            return;
        m_writer->mono.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            m_writer->mono[i] = interleaved[i * size_t(channels)];
        sf_writef_float(m_writer->file, m_writer->mono.data(), sf_count_t(frames)); // a failed write loses this block only
    }
    QMetaObject::invokeMethod(this, [this, level] {
        if (!m_isRecording || m_isPaused)
            return;
        m_micLevel = level;
        emit micLevelChanged();
    }, Qt::QueuedConnection);
}

void NoteRecorder::tick()
{
    if (!m_isRecording || m_isPaused)
        return;
    m_recordingDuration = m_pausedDuration + (m_clock.monotonicSeconds() - m_startSeconds);
    emit recordingDurationChanged();
}

void NoteRecorder::setRecording(bool on)
{
    if (m_isRecording == on)
        return;
    m_isRecording = on;
    emit isRecordingChanged();
}

#include "moc_NoteRecorder.cpp"
