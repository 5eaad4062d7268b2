#pragma once
// Microphone capture from the default PulseAudio source (PipeWire's pulse server works the
// same). Samples arrive as float32 at the device's own rate, first channel only, in blocks
// delivered on the capture thread (never the main thread). `startFrames` delivers whole
// interleaved frames instead, in any format the server converts to (the meeting recorder
// asks for 48 kHz stereo from the microphone and from the sink monitor "@DEFAULT_MONITOR@").

#include <QPointer>
#include <QString>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>

class AudioInput {
public:
    enum class Error { serverUnavailable, noSource, invalidFormat, streamFailed };
    static QString description(Error error);

    struct Format {
        double sampleRate = 0;
        int channels = 0;
        QString sourceName;
    };
    /// Called on the capture thread with the first channel's samples of one block.
    using BlockHandler = std::function<void(const float* samples, size_t count)>;
    /// Called on the capture thread with `frames` interleaved frames of `channels` samples.
    using FrameHandler = std::function<void(const float* interleaved, size_t frames, int channels)>;
    /// Called once, on the sound server's thread, when the recording ends without `stop` or
    /// leaves its source: the source was removed (a microphone unplugged, a module unloaded; the
    /// server then moves the stream to another source or ends it), the stream was moved to
    /// another device, or the server went away.
    using LostHandler = std::function<void()>;

    AudioInput();
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    /// The default source and its native format. `source` overrides the default source.
    std::expected<Format, Error> inputFormat(const QString& source = QString());
    /// Starts recording the source in `format` (as returned by inputFormat) in blocks of about
    /// `blockFrames` frames. Returns when the stream records.
    std::expected<void, Error> start(const Format& format, BlockHandler handler, int blockFrames = 1024);
    /// As `start`, delivering every channel; `streamName` is what the sound server shows.
    std::expected<void, Error> startFrames(const Format& format, FrameHandler handler, int blockFrames, const QString& streamName);
    /// Stops recording; no block handler call runs after it returns.
    void stop();

    /// A recording to open without waiting on the sound server (which may take each step's whole
    /// deadline, `PulseConnection::answerTimeout`, when it is stuck).
    struct Opening {
        QString source;        ///< empty: the default source
        double sampleRate = 0; ///< 0: the source's own
        int channels = 0;      ///< 0: the source's own
        int blockFrames = 1024;
        QString streamName;
    };
    /// What went wrong: finding the source and its format, or opening the stream on it.
    struct OpenFailure {
        enum class Stage { source, stream };
        Stage stage = Stage::source;
        Error error = Error::serverUnavailable;
    };
    struct Opened {
        std::unique_ptr<AudioInput> input; ///< recording, its frames held back until `admit`
        Format source;                     ///< the source's own format and name
        Format recorded;                   ///< what the frames are
    };
    using OpenOutcome = std::expected<Opened, OpenFailure>;
    /// Finds the source and opens the stream on the app's work pool, then hands the outcome to
    /// `then` on `receiver`'s thread. Frames reach `handler` (on the capture thread) only once the
    /// receiver has called `admit` on the input it was given, so a receiver that drops an input it
    /// no longer wants never hears from it; when the receiver is gone, the input is closed.
    static void openInBackground(QObject* receiver, Opening opening, FrameHandler handler, std::function<void(OpenOutcome)> then);
    /// Lets the frames of a recording opened by `openInBackground` reach its handler.
    void admit();
    /// Where a lost recording is reported (set before or while recording).
    void setLostHandler(LostHandler handler);
    bool isRunning() const;

private:
    std::expected<void, Error> open(const Format& format, int blockFrames, const QString& streamName);
    struct Impl;
    std::unique_ptr<Impl> d;
};
