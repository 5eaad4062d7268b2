#include "DiarizationTestModels.h"

#include "Platform/AudioDecoder.h"
#include "Platform/AudioFile.h"
#include "Speech/SileroVADProcessor.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace DiarizationTestModels {

namespace {
constexpr double kRate = 16000;
constexpr int kFrame = 320; // 20 ms
}

std::vector<float> script(const std::vector<Turn>& turns)
{
    std::vector<float> out;
    for (const Turn& t : turns)
        out.insert(out.end(), size_t(std::llround(t.seconds * kRate)), 0.3f * float(t.voice));
    return out;
}

int voiceOf(float sample)
{
    return int(std::lround(std::fabs(sample) / 0.3f));
}

std::vector<float> embeddingOf(int voice)
{
    std::vector<float> e(256, 0.0f);
    e[size_t(voice) * 10] = 1.0f;
    e[size_t(voice) * 10 + 1] = 0.2f;
    return e;
}

void Gate::enter()
{
    std::unique_lock lock(m_mutex);
    ++m_entered;
    // A test that never releases fails on its own wait, not here.
    m_changed.wait_for(lock, std::chrono::seconds(120), [this] { return m_open; });
}

void Gate::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_changed.notify_all();
}

int Gate::entered() const
{
    std::lock_guard lock(m_mutex);
    return m_entered;
}

QString writeScript(const std::vector<Turn>& turns, const QString& name)
{
    const QString path = TestSupport::homeFolder() + QLatin1Char('/') + name;
    return AudioFile::writePcm16Wav(path, script(turns), 16000) ? path : QString();
}

std::expected<SegmentationFrames, QString> ScriptedModels::segment(const std::vector<float>& window)
{
    SegmentationFrames f;
    f.frames = int(window.size() / kFrame);
    f.speakers = 3;
    f.frameStep = kFrame / kRate;
    f.activity.assign(size_t(f.frames) * 3, 0.0f);
    f.confidence.assign(size_t(f.frames), 0.9f);
    std::vector<int> slotOfVoice(4, -1);
    int nextSlot = 0;
    for (int i = 0; i < f.frames; ++i) {
        const int voice = voiceOf(window[size_t(i) * kFrame + kFrame / 2]);
        if (voice == 0)
            continue;
        if (slotOfVoice[size_t(voice)] < 0)
            slotOfVoice[size_t(voice)] = nextSlot++;
        if (slotOfVoice[size_t(voice)] < 3)
            f.activity[size_t(i) * 3 + size_t(slotOfVoice[size_t(voice)])] = 1.0f;
    }
    return f;
}

std::expected<std::vector<float>, QString> ScriptedModels::embed(const std::vector<float>& samples)
{
    ++embedCalls;
    std::vector<int> count(4, 0);
    for (const float s : samples)
        ++count[size_t(std::min(3, voiceOf(s)))];
    int best = 1;
    for (int v = 2; v <= 3; ++v)
        if (count[size_t(v)] > count[size_t(best)])
            best = v;
    return embeddingOf(best);
}

std::expected<QList<SpeechRegion>, QString> ScriptedVoiceActivity::segmentStream(const SampleReader& read)
{
    QList<SpeechRegion> regions;
    std::optional<size_t> start;
    std::vector<float> block(4096);
    size_t at = 0;
    for (size_t n = block.size(); n == block.size(); at += n) {
        n = read(block.data(), block.size());
        for (size_t i = 0; i <= n; ++i) {
            const bool speech = i < n && voiceOf(block[i]) != 0;
            if (speech && !start)
                start = at + i;
            if (!speech && start && (i < n || n < block.size())) {
                regions.append({double(*start) / kRate, double(at + i) / kRate});
                start.reset();
            }
        }
    }
    return regions;
}

namespace {
constexpr size_t kPitchFrame = 320; // 20 ms
constexpr double kPitchBoundary = 135.0;
constexpr int kCarryFrames = 10; // unvoiced sounds keep the voice heard in the last 200 ms
constexpr int kMinVoiceFrames = 5; // 100 ms

double rms(const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}
}

double PitchModels::pitchAt(const std::vector<float>& samples, size_t centre)
{
    const size_t half = 320;
    if (centre < half || centre + half > samples.size())
        return 0;
    const size_t from = centre - half, to = centre + half;
    if (rms(samples, from, to) < 0.02)
        return 0;
    // The normalised autocorrelation over 70 to 400 Hz; the shortest lag near the best one.
    std::vector<double> r(230, 0.0);
    double best = 0;
    for (size_t lag = 40; lag < r.size(); ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = from; i + lag < to; ++i) {
            ab += double(samples[i]) * samples[i + lag];
            aa += double(samples[i]) * samples[i];
            bb += double(samples[i + lag]) * samples[i + lag];
        }
        r[lag] = ab / std::sqrt(aa * bb + 1e-12);
        best = std::max(best, r[lag]);
    }
    if (best < 0.5)
        return 0;
    for (size_t lag = 40; lag < r.size(); ++lag)
        if (r[lag] >= 0.9 * best)
            return kRate / double(lag);
    return 0;
}

std::expected<SegmentationFrames, QString> PitchModels::segment(const std::vector<float>& window)
{
    SegmentationFrames f;
    f.frames = int(window.size() / kPitchFrame);
    f.speakers = 3;
    f.frameStep = double(kPitchFrame) / kRate;
    f.activity.assign(size_t(f.frames) * 3, 0.0f);
    f.confidence.assign(size_t(f.frames), 0.9f);
    // Each frame's voice: 1 low, 2 high, 0 none.
    std::vector<int> voice(size_t(f.frames), 0);
    int last = 0, sinceVoiced = kCarryFrames + 1;
    for (int i = 0; i < f.frames; ++i) {
        const size_t start = size_t(i) * kPitchFrame;
        const bool sounding = rms(window, start, start + kPitchFrame) >= 0.02;
        const double pitch = pitchAt(window, start + kPitchFrame / 2);
        if (pitch > 0) {
            last = pitch < kPitchBoundary ? 1 : 2;
            sinceVoiced = 0;
        } else {
            ++sinceVoiced;
        }
        if (sounding && sinceVoiced <= kCarryFrames)
            voice[size_t(i)] = last;
    }
    // Two frames of a stray octave do not change the voice: a majority over five frames.
    std::vector<int> smoothed = voice;
    for (int i = 0; i < f.frames; ++i) {
        if (voice[size_t(i)] == 0)
            continue;
        int low = 0, high = 0;
        for (int j = std::max(0, i - 2); j <= std::min(f.frames - 1, i + 2); ++j) {
            if (voice[size_t(j)] == 1)
                ++low;
            else if (voice[size_t(j)] == 2)
                ++high;
        }
        smoothed[size_t(i)] = low >= high ? 1 : 2;
    }
    // A voice heard for less than 100 ms right beside the other one is that other voice's
    // onset or an octave slip (the autocorrelation jumps an octave at a voice's first
    // periods); a segmentation model does not hear a speaker change in it either.
    struct Run {
        int voice, from, to;
    };
    std::vector<Run> runs;
    for (int i = 0; i < f.frames;) {
        int j = i;
        while (j < f.frames && smoothed[size_t(j)] == smoothed[size_t(i)])
            ++j;
        runs.push_back({smoothed[size_t(i)], i, j});
        i = j;
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        Run& run = runs[k];
        if (run.voice == 0 || run.to - run.from >= kMinVoiceFrames)
            continue;
        const Run* before = k > 0 && runs[k - 1].voice != 0 ? &runs[k - 1] : nullptr;
        const Run* after = k + 1 < runs.size() && runs[k + 1].voice != 0 ? &runs[k + 1] : nullptr;
        const Run* into = !before ? after : !after ? before : (after->to - after->from > before->to - before->from ? after : before);
        if (!into)
            continue;
        for (int i = run.from; i < run.to; ++i)
            smoothed[size_t(i)] = into->voice;
        run.voice = into->voice;
    }
    std::vector<int> slotOfVoice(3, -1);
    int nextSlot = 0;
    for (int i = 0; i < f.frames; ++i) {
        const int v = smoothed[size_t(i)];
        if (v == 0)
            continue;
        if (slotOfVoice[size_t(v)] < 0)
            slotOfVoice[size_t(v)] = nextSlot++;
        f.activity[size_t(i) * 3 + size_t(slotOfVoice[size_t(v)])] = 1.0f;
    }
    return f;
}

std::expected<std::vector<float>, QString> PitchModels::embed(const std::vector<float>& samples)
{
    std::vector<double> pitches;
    for (size_t centre = 320; centre + 320 <= samples.size(); centre += kPitchFrame)
        if (const double p = pitchAt(samples, centre); p > 0)
            pitches.push_back(p);
    std::vector<float> e(256, 0.0f);
    if (pitches.empty()) {
        e[2] = 1.0f; // no voice heard: a class of its own
        return e;
    }
    std::nth_element(pitches.begin(), pitches.begin() + std::ptrdiff_t(pitches.size() / 2), pitches.end());
    const double median = pitches[pitches.size() / 2];
    e[0] = float(1.0 / (1.0 + std::exp((median - kPitchBoundary) / 8.0)));
    e[1] = float(1.0 / (1.0 + std::exp((kPitchBoundary - median) / 8.0)));
    return e;
}

bool writeRandomModels(const QString& folder, QString* error)
{
    QDir().mkpath(folder);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_TEST_FIXTURES "/meetings/make_diarization_models.py"), folder});
    p.waitForFinished(120000);
    if (p.exitCode() != 0 && error)
        *error = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString twoVoiceSpeech(const QStringList& sentences, std::vector<double>* borders, double pauseSeconds)
{
    const QString folder = TestSupport::homeFolder() + QStringLiteral("/speech");
    QDir().mkpath(folder);
    std::vector<float> all;
    for (int i = 0; i < sentences.size(); ++i) {
        const QString part = folder + QStringLiteral("/part%1.wav").arg(i);
        QProcess p;
        p.start(QStringLiteral("flite"), {QStringLiteral("-voice"), i % 2 == 0 ? QStringLiteral("kal16") : QStringLiteral("slt"),
                                          QStringLiteral("-t"), sentences[i], QStringLiteral("-o"), part});
        p.waitForFinished(60000);
        auto decoded = AudioDecoder::decode(part, 16000, 1);
        if (!decoded)
            return {};
        all.insert(all.end(), decoded->samples.begin(), decoded->samples.end());
        all.insert(all.end(), size_t(pauseSeconds * kRate), 0.0f); // the pause between turns
        if (borders)
            borders->push_back(double(all.size()) / kRate);
    }
    const QString path = folder + QStringLiteral("/conversation.wav");
    if (!AudioFile::writePcm16Wav(path, all, 16000))
        return {};
    return path;
}
}
