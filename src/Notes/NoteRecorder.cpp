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
#include <QPointer>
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
        auto f = m_input->inputFormat();
        if (!f)
            return std::unexpected(AudioInput::description(f.error()));
        m_sourceName = f->sourceName;
        return Format{f->sampleRate, f->channels};
    }
    std::expected<void, QString> start(const Format& format, Frames frames) override
    {
        AudioInput::Format f{format.sampleRate, format.channels, m_sourceName};
        auto started = m_input->startFrames(f, std::move(frames), NoteRecorder::kBlockFrames, QStringLiteral("Note recording"));
        if (!started)
            return std::unexpected(AudioInput::description(started.error()));
        return {};
    }
    void open(Frames frames, Opened opened) override
    {
        stop();
        const quint64 generation = m_generation;
        const AudioInput::Opening opening{QString(), 0, 0, NoteRecorder::kBlockFrames, QStringLiteral("Note recording")};
        AudioInput::openInBackground(&m_context, opening, std::move(frames), [this, generation, opened](AudioInput::OpenOutcome result) {
            if (generation != m_generation)
                return; // stopped meanwhile: the input closes unheard
            if (!result) {
                opened(std::unexpected(AudioInput::description(result.error().error)));
                return;
            }
            m_input = std::move(result->input);
            opened(Format{result->recorded.sampleRate, result->recorded.channels});
            if (generation == m_generation && m_input)
                m_input->admit();
        });
    }
    void stop() override
    {
        ++m_generation;
        m_input->stop();
    }

private:
    std::unique_ptr<AudioInput> m_input = std::make_unique<AudioInput>();
    QString m_sourceName;
    QObject m_context; // where an opening reports; gone with this source
    quint64 m_generation = 0;
};
}

void NoteRecorder::AudioSource::open(Frames frames, Opened opened)
{
    auto f = format();
    if (!f)
        return opened(std::unexpected(f.error()));
    if (!(f->sampleRate > 0) || f->channels <= 0)
        return opened(*f); // the recorder says it is unusable
    // The recorder's file is made in `opened`; the frames only flow after it.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto started = start(*f, [gate, frames = std::move(frames)](const float* interleaved, size_t count, int channels) {
        if (gate->load())
            frames(interleaved, count, channels);
    });
    if (!started)
        return opened(std::unexpected(started.error()));
    opened(*f);
    gate->store(true);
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
    if ((m_isRecording || m_isStarting) && m_outputPath)
        return *m_outputPath;
    auto folder = AppPaths::ensurePrivateFolder(m_folder.isEmpty() ? Meeting::recordingsDirectory() : m_folder);
    if (!folder)
        return std::unexpected(folder.error());
    const QString path = *folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    m_outputPath = path;
    m_isStarting = true;
    const quint64 attempt = ++m_startAttempt;
    // The source may answer at once or later; an answer given at once is this call's result.
    auto answeredAtOnce = std::make_shared<std::optional<std::expected<QString, QString>>>();
    auto starting = std::make_shared<bool>(true);
    QPointer<NoteRecorder> self(this);
    m_source->open([this](const float* interleaved, size_t frames, int channels) { handleFrames(interleaved, frames, channels); },
                   [self, attempt, answeredAtOnce, starting](std::expected<AudioSource::Format, QString> format) {
                       if (!self || attempt != self->m_startAttempt || !self->m_isStarting)
                           return;
                       auto result = self->sourceOpened(format);
                       if (*starting)
                           *answeredAtOnce = result;
                       else if (!result)
                           emit self->recordingFailed(result.error());
                   });
    *starting = false;
    if (*answeredAtOnce)
        return **answeredAtOnce;
    return path;
}

std::expected<QString, QString> NoteRecorder::sourceOpened(const std::expected<AudioSource::Format, QString>& format)
{
    m_isStarting = false;
    const QString setupFailed = MeetingRecorder::description(MeetingRecorder::Error::audioEngineSetupFailed);
    const QString path = m_outputPath.value_or(QString());
    auto failed = [&](const QString& why) -> std::expected<QString, QString> {
        m_source->stop();
        m_outputPath.reset();
        return std::unexpected(why);
    };
    if (!format)
        return failed(setupFailed + QStringLiteral(": ") + format.error());
    if (!(format->sampleRate > 0) || format->channels <= 0)
        return failed(setupFailed);

    // The file is made owner-only before a single sample reaches it.
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(QStringLiteral("Could not create the recording file: ") + QString::fromLocal8Bit(std::strerror(errno)));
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
        return failed(QStringLiteral("Could not create the recording file: ") + reason);
    }
    sf_command(writer->file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    {
        std::lock_guard lock(m_writerMutex);
        m_writer = std::move(writer);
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
    if (m_isStarting) {
        // Stopped before the source answered: nothing was recorded, and its answer is dropped.
        m_isStarting = false;
        ++m_startAttempt;
        m_source->stop();
        m_outputPath.reset();
        return std::nullopt;
    }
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
