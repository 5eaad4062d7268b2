#pragma once
// Speech playback on a PulseAudio stream of the default sink: mono float samples at the rate
// the producer gives, queued here and fed to the server about 100 ms ahead. Pause holds the
// stream on the server and stop removes it there, so both act at once. Samples may be queued from any thread while
// earlier ones play; the stream reports how far playback has got.
//
// Opening a stream never waits on the sound server: `start` hands the connection and the
// stream's set-up to an opener thread of this output (each step with the connection's deadline)
// and returns at once. Samples queued meanwhile wait here and play once the stream is ready; a
// server that refuses or never answers is reported through the start's `failed` handler.

#include <QString>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>

class AudioOutput {
public:
    enum class Error { serverUnavailable, invalidFormat, streamFailed, serverTimedOut };
    static QString description(Error error);

    /// `streamName`: what the sound server shows for this output's streams.
    explicit AudioOutput(QString streamName = QStringLiteral("Read aloud"));
    ~AudioOutput();
    /// The one speech output of the app: every voice plays through it, so a new reading
    /// always ends the sound of the one before.
    static AudioOutput& shared();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    /// Names one opened stream; a producer still holding an older one is ignored.
    using StreamId = quint64;

    /// Called, on the opener's or the sound server's thread, when stream `id` could not be opened
    /// (no server, a server that did not answer in time, a sink that refused the stream). It
    /// never runs for a stream that was stopped or replaced first.
    using FailureHandler = std::function<void(StreamId id, Error error)>;

    /// Ends whatever was playing and opens a new stream for mono float at `sampleRate` on the
    /// default sink (or `sink`), without waiting for the server. Playback begins with the first
    /// queued samples once the stream is ready. Errors known at once (an unusable rate) are
    /// returned; the server's are reported to `failed`.
    std::expected<StreamId, Error> start(int sampleRate, const QString& sink = QString(), FailureHandler failed = {});
    /// A stream is about to be wanted: the opener connects to the sound server now (without
    /// waiting for it here), so the `start` that follows once the producer knows its rate finds
    /// the connection made. Does nothing while a stream is being opened or the server is known.
    void prepare();
    /// Queues samples after those already queued on stream `id` (any thread). Ignored when
    /// that stream is no longer the current one.
    void enqueue(StreamId id, const float* samples, size_t count);
    /// Blocks the producer's thread until stream `id` has at most `framesAhead` samples queued
    /// beyond what has been heard: a paused stream keeps it waiting. True when there is room;
    /// false once `id` is no longer the current stream or `cancelled` turns true.
    bool waitForRoom(StreamId id, qint64 framesAhead, const std::atomic<bool>& cancelled);
    /// No more samples follow on stream `id`: `drained` runs on the sound server's thread once
    /// every queued sample has been heard. It never runs for a stream that is stopped first.
    void finish(StreamId id, std::function<void()> drained);
    /// Holds playback where it is (the queued audio stays) and continues it.
    void pause();
    void resume();
    /// Silences the stream at once and drops what is queued.
    void stop();
    /// The same, only while stream `id` is the current one.
    void stop(StreamId id);

    /// `handler` runs, on the sound server's thread, when the current stream is moved to another
    /// output device (the default sink changed, or the user moved it). Returns a token for
    /// `removeOutputChangedHandler`.
    int addOutputChangedHandler(std::function<void(StreamId)> handler);
    void removeOutputChangedHandler(int token);

    /// A stream is current (being opened, or open).
    bool isStarted() const;
    bool isPaused() const;
    int sampleRate() const;
    /// Samples heard so far on the current stream, samples queued in total, and samples handed
    /// to the sound server so far.
    qint64 playedFrames() const;
    qint64 queuedFrames() const;
    qint64 writtenFrames() const;

private:
    struct Impl;
    std::shared_ptr<Impl> d; // the opener thread holds it too, until it has seen the end
};
