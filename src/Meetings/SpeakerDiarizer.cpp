#include "Meetings/SpeakerDiarizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {
constexpr double kRate = 16000.0;
constexpr size_t kMinEmbedSamples = 400; // one filterbank frame

QString speakerName(int n) { return QStringLiteral("speaker_%1").arg(n); }

/// The local speakers of one model window into `tracks`: `chunk` holds a window's samples, the
/// first `valid` of them the signal's from sample `first` on (the rest silence).
std::expected<void, QString> windowTracks(SpeakerModels& models, const std::vector<float>& chunk, size_t first, size_t valid,
                                          std::vector<LocalTrack>& tracks)
{
    auto seg = models.segment(chunk);
    if (!seg)
        return std::unexpected(seg.error());
    const SegmentationFrames& frames = *seg;
    const auto sampleOf = [&](int frame) { return std::min(valid, size_t(std::llround(frame * frames.frameStep * kRate))); };
    for (int s = 0; s < frames.speakers; ++s) {
        LocalTrack track;
        track.windowStart = first;
        track.frameStep = frames.frameStep;
        std::vector<float> own, any;
        double confidence = 0;
        int runStart = -1;
        for (int f = 0; f <= frames.frames; ++f) {
            const bool on = f < frames.frames && frames.active(f, s);
            if (on) {
                ++track.activeFrames;
                confidence += frames.confidence[size_t(f)];
                bool alone = true;
                for (int o = 0; o < frames.speakers; ++o)
                    alone = alone && (o == s || !frames.active(f, o));
                const size_t a = sampleOf(f), b = sampleOf(f + 1);
                std::vector<float>& into = alone ? own : any;
                if (a < b)
                    into.insert(into.end(), chunk.begin() + std::ptrdiff_t(a), chunk.begin() + std::ptrdiff_t(b));
                if (runStart < 0)
                    runStart = f;
            } else if (runStart >= 0) {
                track.runs.emplace_back(runStart, f);
                runStart = -1;
            }
        }
        if (track.activeFrames == 0)
            continue;
        track.quality = float(confidence / track.activeFrames);
        // Speech where the voice talks alone makes the cleanest embedding; overlapped speech
        // is the fallback.
        if (own.size() < kMinEmbedSamples)
            own.insert(own.end(), any.begin(), any.end());
        const std::vector<float>& source = own;
        track.speechSeconds = double(source.size()) / kRate;
        if (source.size() >= kMinEmbedSamples) {
            auto embedding = models.embed(source);
            if (!embedding)
                return std::unexpected(embedding.error());
            track.embedding = std::move(*embedding);
        }
        tracks.push_back(std::move(track));
    }
    return {};
}
}

SampleReader readerOf(const std::vector<float>& samples)
{
    return [&samples, at = size_t(0)](float* out, size_t count) mutable {
        const size_t n = std::min(count, samples.size() - at);
        std::copy_n(samples.begin() + std::ptrdiff_t(at), n, out);
        at += n;
        return n;
    };
}

namespace SpeakerDiarization {

std::expected<std::vector<LocalTrack>, QString> localTracks(SpeakerModels& models, const std::vector<float>& samples, const std::stop_token& stop)
{
    size_t count = 0;
    return localTracks(models, readerOf(samples), count, stop);
}

std::expected<std::vector<LocalTrack>, QString> localTracks(SpeakerModels& models, const SampleReader& read, size_t& sampleCount,
                                                            const std::stop_token& stop)
{
    std::vector<LocalTrack> tracks;
    const size_t window = size_t(std::max(16000, models.windowSamples()));
    std::vector<float> chunk(window);
    sampleCount = 0;
    for (;;) {
        if (stop.stop_requested())
            return std::unexpected(QStringLiteral("Diarization cancelled"));
        const size_t valid = read(chunk.data(), window);
        if (valid == 0)
            break;
        std::fill(chunk.begin() + std::ptrdiff_t(valid), chunk.end(), 0.0f);
        if (auto done = windowTracks(models, chunk, sampleCount, valid, tracks); !done)
            return std::unexpected(done.error());
        sampleCount += valid;
        if (valid < window)
            break;
    }
    return tracks;
}

std::vector<DiarizerSegment> segments(const std::vector<LocalTrack>& tracks, const std::vector<QString>& ids, double durationSeconds,
                                      double offset, double minGap)
{
    std::map<QString, std::vector<DiarizerSegment>> bySpeaker;
    for (size_t t = 0; t < tracks.size() && t < ids.size(); ++t) {
        if (ids[t].isEmpty())
            continue;
        const LocalTrack& track = tracks[t];
        const double base = double(track.windowStart) / kRate;
        for (const auto& [a, b] : track.runs) {
            const double start = base + a * track.frameStep;
            const double end = std::min(durationSeconds, base + b * track.frameStep);
            if (end <= start)
                continue;
            bySpeaker[ids[t]].push_back({ids[t], float(start + offset), float(end + offset), track.quality});
        }
    }
    std::vector<DiarizerSegment> out;
    for (auto& [id, list] : bySpeaker) {
        std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
        for (const DiarizerSegment& s : list) {
            if (!out.empty() && out.back().speakerId == id && s.start - out.back().end < minGap) {
                auto& last = out.back();
                last.quality = std::min(last.quality, s.quality);
                last.end = std::max(last.end, s.end);
            } else {
                out.push_back(s);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
    return out;
}
}

std::expected<std::vector<DiarizerSegment>, QString> OfflineDiarizer::process(const std::vector<float>& samples)
{
    return process(readerOf(samples));
}

std::expected<std::vector<DiarizerSegment>, QString> OfflineDiarizer::process(const SampleReader& read)
{
    size_t sampleCount = 0;
    auto tracks = SpeakerDiarization::localTracks(m_models, read, sampleCount, m_settings.stop);
    if (!tracks)
        return std::unexpected(tracks.error());
    std::vector<size_t> main, minor;
    for (size_t t = 0; t < tracks->size(); ++t) {
        const LocalTrack& track = (*tracks)[t];
        if (track.embedding.empty())
            continue;
        (track.speechSeconds >= m_settings.minEmbeddingSeconds ? main : minor).push_back(t);
    }
    if (main.empty())
        main.swap(minor);
    std::vector<std::vector<float>> embeddings;
    for (const size_t t : main)
        embeddings.push_back((*tracks)[t].embedding);
    const std::vector<int> labels = SpeakerClustering::cluster(embeddings, m_settings.clustering);

    std::vector<QString> ids(tracks->size());
    std::map<int, std::vector<float>> centroids;
    for (size_t i = 0; i < main.size(); ++i) {
        ids[main[i]] = speakerName(labels[i]);
        auto& c = centroids[labels[i]];
        const auto unit = SpeakerClustering::unitLength(embeddings[i]);
        if (c.empty())
            c = unit;
        else
            for (size_t k = 0; k < c.size() && k < unit.size(); ++k)
                c[k] += unit[k];
    }
    // A voice too short to cluster on its own joins the nearest voice when it sounds like it.
    // One unlike every voice is another speaker (a short first sentence of a second person),
    // unless the count is fixed or the speakers are at their limit: then the nearest takes it.
    const SpeakerClustering::Settings& clustering = m_settings.clustering;
    const int room = clustering.exactCount ? 0
        : clustering.maxClusters > 0       ? clustering.maxClusters - int(centroids.size())
                                           : std::numeric_limits<int>::max();
    std::vector<size_t> strangers;
    for (const size_t t : minor) {
        int best = -1;
        float bestSim = -2;
        for (const auto& [label, c] : centroids) {
            const float sim = SpeakerClustering::cosineSimilarity(c, (*tracks)[t].embedding);
            if (sim > bestSim) {
                bestSim = sim;
                best = label;
            }
        }
        if (best >= 0 && (room <= 0 || 1 - bestSim < clustering.threshold))
            ids[t] = speakerName(best);
        else
            strangers.push_back(t);
    }
    if (!strangers.empty()) {
        std::vector<std::vector<float>> brief;
        for (const size_t t : strangers)
            brief.push_back((*tracks)[t].embedding);
        SpeakerClustering::Settings among = clustering;
        among.maxClusters = room == std::numeric_limits<int>::max() ? 0 : room;
        const std::vector<int> more = SpeakerClustering::cluster(brief, among);
        const int first = centroids.empty() ? 0 : centroids.rbegin()->first + 1;
        for (size_t i = 0; i < strangers.size(); ++i)
            ids[strangers[i]] = speakerName(first + more[i]);
    }
    // Speaker ids follow the order in which the voices first speak.
    auto result = SpeakerDiarization::segments(*tracks, ids, double(sampleCount) / kRate, 0, m_settings.minGapSeconds);
    std::map<QString, QString> renamed;
    for (auto& s : result) {
        auto it = renamed.find(s.speakerId);
        if (it == renamed.end())
            it = renamed.emplace(s.speakerId, speakerName(int(renamed.size()))).first;
        s.speakerId = it->second;
    }
    return result;
}

// ---- registry ----------------------------------------------------------------------------------

QString SpeakerRegistry::nextId()
{
    QString id;
    do
        id = speakerName(m_counter++);
    while (std::any_of(m_speakers.begin(), m_speakers.end(), [&](const Entry& e) { return e.id == id; }));
    return id;
}

std::optional<QString> SpeakerRegistry::match(const std::vector<float>& embedding) const
{
    std::optional<QString> best;
    float bestDistance = m_threshold;
    for (const Entry& e : m_speakers) {
        const float distance = 1 - SpeakerClustering::cosineSimilarity(e.embedding, embedding);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = e.id;
        }
    }
    return best;
}

QString SpeakerRegistry::assign(const std::vector<float>& embedding, double duration, float confidence, const QString& name)
{
    Q_UNUSED(confidence);
    if (const auto id = match(embedding)) {
        for (Entry& e : m_speakers) {
            if (e.id != *id)
                continue;
            if (duration >= m_minUpdate) {
                const auto unit = SpeakerClustering::unitLength(embedding);
                const double total = e.duration + duration;
                for (size_t k = 0; k < e.embedding.size() && k < unit.size(); ++k)
                    e.embedding[k] = float((e.embedding[k] * e.duration + unit[k] * duration) / total);
                e.embedding = SpeakerClustering::unitLength(e.embedding);
            }
            e.duration += duration;
            return e.id;
        }
    }
    return add(embedding, duration, name);
}

QString SpeakerRegistry::add(const std::vector<float>& embedding, double duration, const QString& name)
{
    Entry e;
    e.id = nextId();
    e.name = name.isEmpty() ? e.id : name;
    e.embedding = SpeakerClustering::unitLength(embedding);
    e.duration = duration;
    m_speakers.append(e);
    return e.id;
}

QStringList SpeakerRegistry::ids() const
{
    QStringList out;
    for (const Entry& e : m_speakers)
        out << e.id;
    return out;
}

void SpeakerRegistry::markPermanent(const QString& id)
{
    for (Entry& e : m_speakers)
        if (e.id == id)
            e.permanent = true;
}

void SpeakerRegistry::reset(bool keepPermanent)
{
    m_speakers.removeIf([&](const Entry& e) { return !(keepPermanent && e.permanent); });
    m_counter = 0; // nextId() steps over the ids that stayed
}

std::expected<std::vector<DiarizerSegment>, QString> StreamingSpeakerDiarizer::process(const std::vector<float>& samples, double startTime)
{
    auto tracks = SpeakerDiarization::localTracks(m_models, samples);
    if (!tracks)
        return std::unexpected(tracks.error());
    std::vector<QString> ids(tracks->size());
    // Voices long enough to stand on their own first, so a short stretch of a voice that is
    // new in this chunk is recognised too.
    for (const bool longOnes : {true, false}) {
        for (size_t t = 0; t < tracks->size(); ++t) {
            const LocalTrack& track = (*tracks)[t];
            if (track.activeFrames < m_settings.minActiveFrames || track.embedding.empty())
                continue;
            if ((track.speechSeconds >= m_settings.minSpeechSeconds) != longOnes)
                continue;
            if (longOnes)
                ids[t] = m_registry.assign(track.embedding, track.speechSeconds, track.quality);
            else if (const auto id = m_registry.match(track.embedding))
                ids[t] = *id;
        }
    }
    return SpeakerDiarization::segments(*tracks, ids, double(samples.size()) / kRate, startTime, m_settings.minSilenceGap);
}

// ---- speech-only time map ----------------------------------------------------------------------

SpeechTimeMap SpeechTimeMap::fromRegions(const QList<SpeechRegion>& regions, size_t sampleCount, size_t minSamples)
{
    SpeechTimeMap map;
    size_t previousEnd = 0;
    size_t joined = 0;
    for (const SpeechRegion& r : regions) {
        if (!(r.start >= 0) || !(r.end > r.start))
            continue;
        size_t first = size_t(r.start * kRate);
        const size_t end = std::min(sampleCount, size_t(std::min(r.end * kRate, double(sampleCount))));
        first = std::max(first, previousEnd);
        if (first >= end || end - first <= minSamples)
            continue;
        map.m_pieces.push_back({first, end - first, joined});
        joined += end - first;
        previousEnd = end;
    }
    return map;
}

std::vector<float> SpeechTimeMap::gather(const std::vector<float>& samples) const
{
    std::vector<float> out(joinedLength());
    out.resize(joinedReader(readerOf(samples))(out.data(), out.size()));
    return out;
}

SampleReader SpeechTimeMap::joinedReader(SampleReader source) const
{
    struct Position {
        size_t piece = 0; ///< the piece being read
        size_t at = 0;    ///< samples of the recording read so far
        std::vector<float> skipped;
    };
    return [this, source = std::move(source), pos = Position{}](float* out, size_t count) mutable {
        size_t done = 0;
        while (done < count && pos.piece < m_pieces.size()) {
            const Piece& p = m_pieces[pos.piece];
            if (pos.at < p.sourceStart) {
                // The silence before the piece is read in blocks and dropped.
                pos.skipped.resize(std::min<size_t>(p.sourceStart - pos.at, 16384));
                const size_t n = source(pos.skipped.data(), pos.skipped.size());
                pos.at += n;
                if (n < pos.skipped.size())
                    break;
                continue;
            }
            const size_t left = p.sourceStart + p.length - pos.at;
            const size_t n = source(out + done, std::min(left, count - done));
            pos.at += n;
            done += n;
            if (n == 0)
                break;
            if (pos.at == p.sourceStart + p.length)
                ++pos.piece;
        }
        return done;
    };
}

std::vector<DiarizerSegment> SpeechTimeMap::toSource(const std::vector<DiarizerSegment>& joined) const
{
    std::vector<DiarizerSegment> out;
    for (const DiarizerSegment& s : joined) {
        const double a = double(s.start) * kRate, b = double(s.end) * kRate;
        for (const Piece& p : m_pieces) {
            const double pa = double(p.joinedStart), pb = double(p.joinedStart + p.length);
            const double lo = std::max(a, pa), hi = std::min(b, pb);
            if (hi <= lo)
                continue;
            const double shift = double(p.sourceStart) - pa;
            out.push_back({s.speakerId, float((lo + shift) / kRate), float((hi + shift) / kRate), s.quality});
        }
    }
    return out;
}
