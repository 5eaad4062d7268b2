#pragma once
// The player of a note's recording: FFmpeg decodes the file (WAV, M4A, ...) piece by piece, a
// sound-server stream of its own plays it (read-aloud keeps its own), and speeds other than 1x
// go through SoundTouch, which changes the tempo and keeps the pitch.
//
// A feeder thread keeps about a quarter second queued while playing. Pausing, seeking and a new
// speed end the stream and, when playing, start a new one at the position. The position while
// playing is what the sound server reports heard, in the recording's time. At the natural end
// the player stops by itself and goes back to the start.

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <thread>

class AudioOutput;
namespace AudioDecoder {
class Stream;
}

class NotePlayer : public QObject {
    Q_OBJECT
public:
    /// Opens the file; fails with a readable reason when it cannot be decoded. `sink` names the
    /// output device (empty: the default one).
    static std::expected<std::unique_ptr<NotePlayer>, QString> open(const QString& path, const QString& sink = QString());
    ~NotePlayer() override;

    double duration() const { return m_duration; }
    double currentTime() const;
    /// Moves the position (clamped to the recording); playback goes on from there if playing.
    void setCurrentTime(double seconds);
    /// Starts or continues at the position; false when the recording cannot be read there (see
    /// `error`). A sound server that cannot play is reported later by `playbackFailed`.
    bool play();
    /// Holds the position.
    void pause();
    /// Pauses and goes back to the start.
    void stop();
    bool isPlaying() const;
    double rate() const { return m_rate; }
    /// 0.5 to 2.0; the pitch stays.
    void setRate(double rate);
    QString error() const { return m_error; }
    int sampleRate() const;

signals:
    /// Playback reached the end of the recording by itself.
    void finished();
    /// The sound server could not play what `play` started (see `error`); playback has stopped.
    void playbackFailed();

private:
    NotePlayer(std::unique_ptr<AudioDecoder::Stream> stream, QString sink);
    bool startStream();
    void endStream();
    void feed(quint64 streamId, double rate);

    std::unique_ptr<AudioDecoder::Stream> m_stream;
    std::unique_ptr<AudioOutput> m_output;
    QString m_sink;
    QString m_error;
    double m_duration = 0;
    double m_rate = 1.0;
    double m_position = 0;       ///< where playback starts or stands
    bool m_playing = false;
    double m_segmentStart = 0;   ///< the position the current stream began at
    double m_segmentRate = 1.0;
    quint64 m_streamId = 0;
    std::thread m_feeder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopFeeding = false;  ///< guarded by m_mutex
    std::atomic<bool> m_drained{false};
};
