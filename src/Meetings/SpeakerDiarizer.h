#pragma once
// Our speaker diarizers over `SpeakerModels`:
// - `OfflineDiarizer` cuts a recording into model windows, finds each window's local speakers,
//   embeds every local speaker's own speech and clusters the embeddings across the recording
//   (`SpeakerClustering`), so one voice keeps one id ("speaker_0", "speaker_1", ... in order of
//   first appearance) over the whole file.
// - `StreamingSpeakerDiarizer` labels one chunk at a time against a `SpeakerRegistry` that
//   remembers voices from chunk to chunk (and the known voices seeded before a meeting).
// - `SpeechTimeMap` joins the speech regions of a recording into one speech-only signal and
//   maps times on it back to the recording, so a voice-activity-assisted run clusters every
//   region together.
// All times are seconds; audio is mono 16 kHz.

#include "Meetings/SpeakerClustering.h"
#include "Meetings/SpeakerModels.h"

#include <QList>
#include <QString>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

struct DiarizerSegment {
    QString speakerId;
    float start = 0;
    float end = 0;
    float quality = 0;
    bool operator==(const DiarizerSegment&) const = default;
};

/// A signal read in order: up to `count` next samples into `out`, fewer only at its end (0
/// there). A long recording is diarized from one without ever being held whole.
using SampleReader = std::function<size_t(float* out, size_t count)>;
/// A reader of `samples` (which must outlive it).
SampleReader readerOf(const std::vector<float>& samples);

/// One local speaker of one model window.
struct LocalTrack {
    size_t windowStart = 0;                 ///< sample where the window begins
    std::vector<std::pair<int, int>> runs;  ///< frames where the speaker talks, end exclusive
    double frameStep = 0;
    int activeFrames = 0;
    double speechSeconds = 0;               ///< of the audio the embedding was made from
    float quality = 0;                      ///< mean confidence of the active frames
    std::vector<float> embedding;           ///< empty when too little audio to embed
};

namespace SpeakerDiarization {
/// The local speakers of every window of `samples`, in window order. A stop request ends it
/// before the next window with the failure "Diarization cancelled".
std::expected<std::vector<LocalTrack>, QString> localTracks(SpeakerModels& models, const std::vector<float>& samples,
                                                            const std::stop_token& stop = {});
/// The same over a signal read a window at a time; `sampleCount` is set to the samples read.
std::expected<std::vector<LocalTrack>, QString> localTracks(SpeakerModels& models, const SampleReader& read, size_t& sampleCount,
                                                            const std::stop_token& stop = {});
/// The tracks' runs as segments named `ids[i]` (tracks with an empty id are left out), cut at
/// `durationSeconds`, shifted by `offset`; runs of one speaker less than `minGap` apart are
/// joined. Sorted by start time.
std::vector<DiarizerSegment> segments(const std::vector<LocalTrack>& tracks, const std::vector<QString>& ids, double durationSeconds,
                                      double offset, double minGap);
}

class OfflineDiarizer {
public:
    struct Settings {
        SpeakerClustering::Settings clustering;
        /// Shorter voices join the nearest cluster afterwards when within the threshold of it
        /// (always, with an exact count or at the cluster limit); the others cluster apart.
        double minEmbeddingSeconds = 1.0;
        double minGapSeconds = 0.3;
        std::stop_token stop; ///< checked between model windows
    };
    OfflineDiarizer(SpeakerModels& models, Settings settings) : m_models(models), m_settings(settings) {}
    std::expected<std::vector<DiarizerSegment>, QString> process(const std::vector<float>& samples);
    /// The same over a signal read a model window at a time: only the windows' voices (their
    /// runs and embeddings) are kept for the clustering.
    std::expected<std::vector<DiarizerSegment>, QString> process(const SampleReader& read);

private:
    SpeakerModels& m_models;
    Settings m_settings;
};

class SpeakerRegistry {
public:
    struct Entry {
        QString id;
        QString name;
        std::vector<float> embedding; ///< unit length
        double duration = 0;
        bool permanent = false;
    };
    /// `threshold`: the largest cosine distance at which an embedding matches a speaker.
    explicit SpeakerRegistry(float threshold = 0.75f, double minUpdateSeconds = 2.0) : m_threshold(threshold), m_minUpdate(minUpdateSeconds) {}

    /// Matches the embedding to the closest speaker within the threshold (its embedding moves
    /// towards this one when the sample lasts at least the update minimum) or adds a speaker.
    QString assign(const std::vector<float>& embedding, double duration, float confidence, const QString& name = QString());
    /// Adds a speaker of its own, whatever it resembles (for voices known before a meeting).
    QString add(const std::vector<float>& embedding, double duration, const QString& name);
    std::optional<QString> match(const std::vector<float>& embedding) const;
    QStringList ids() const;
    void markPermanent(const QString& id);
    /// Forgets the speakers (all, or all but the permanent ones); new ids count up again
    /// after the ones that stay.
    void reset(bool keepPermanent);
    const QList<Entry>& speakers() const { return m_speakers; }

private:
    QString nextId();
    QList<Entry> m_speakers;
    float m_threshold;
    double m_minUpdate;
    int m_counter = 0;
};

class StreamingSpeakerDiarizer {
public:
    struct Settings {
        float threshold = 0.75f;
        double minSpeechSeconds = 1.0;   ///< shorter voices are only matched, never added
        double minUpdateSeconds = 2.0;
        double minSilenceGap = 0.3;
        int minActiveFrames = 10;
    };
    StreamingSpeakerDiarizer(SpeakerModels& models, Settings settings)
        : m_models(models), m_settings(settings), m_registry(settings.threshold, settings.minUpdateSeconds) {}
    /// Segments of one chunk, on the recording's time line (`startTime` added).
    std::expected<std::vector<DiarizerSegment>, QString> process(const std::vector<float>& samples, double startTime);
    SpeakerRegistry& registry() { return m_registry; }
    SpeakerModels& models() { return m_models; }

private:
    SpeakerModels& m_models;
    Settings m_settings;
    SpeakerRegistry m_registry;
};

struct SpeechRegion {
    double start = 0;
    double end = 0;
    bool operator==(const SpeechRegion&) const = default;
};

class SpeechTimeMap {
public:
    struct Piece {
        size_t sourceStart = 0;
        size_t length = 0;
        size_t joinedStart = 0;
        bool operator==(const Piece&) const = default;
    };
    /// The regions that hold more than `minSamples` samples once cut to the audio (overlaps
    /// with the previous region removed), in order.
    static SpeechTimeMap fromRegions(const QList<SpeechRegion>& regions, size_t sampleCount, size_t minSamples = 16000);
    const std::vector<Piece>& pieces() const { return m_pieces; }
    size_t joinedLength() const { return m_pieces.empty() ? 0 : m_pieces.back().joinedStart + m_pieces.back().length; }
    std::vector<float> gather(const std::vector<float>& samples) const;
    /// The joined signal read from the recording's reader (the samples between the pieces are
    /// read and dropped); the map must outlive it.
    SampleReader joinedReader(SampleReader source) const;
    /// Segments of the joined signal on the recording's time line; a segment across a join is
    /// split into one segment per piece.
    std::vector<DiarizerSegment> toSource(const std::vector<DiarizerSegment>& joined) const;

private:
    std::vector<Piece> m_pieces;
};
