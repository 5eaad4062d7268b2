#include "DiarizationTestModels.h"

#include "Platform/AudioDecoder.h"
#include "Platform/AudioFile.h"
#include "Speech/SileroVADProcessor.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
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

std::expected<QList<SpeechRegion>, QString> ScriptedVoiceActivity::segmentAudio(const std::vector<float>& samples)
{
    QList<SpeechRegion> regions;
    std::optional<size_t> start;
    for (size_t i = 0; i <= samples.size(); ++i) {
        const bool speech = i < samples.size() && voiceOf(samples[i]) != 0;
        if (speech && !start)
            start = i;
        if (!speech && start) {
            regions.append({double(*start) / kRate, double(i) / kRate});
            start.reset();
        }
    }
    return regions;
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
