#pragma once
// Recording the test services' null sink through its monitor (the default source), and the
// reference speech of `espeak-ng -w` at the same rate, for the tests that hear the system voice.

#include "Platform/AudioFile.h"
#include "Platform/AudioInput.h"
#include "Speech/EspeakSynthesizer.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <mutex>
#include <vector>

namespace SinkRecording {

using namespace std::chrono_literals;

inline constexpr double kRate = 16000; // the null sink's rate

class Recorder {
public:
    bool start()
    {
        auto format = input.inputFormat();
        if (!format || format->sampleRate != kRate)
            return false;
        if (!input.start(*format, [this](const float* s, size_t n) {
                std::lock_guard lock(mutex);
                samples.insert(samples.end(), s, s + n);
            }, 160))
            return false;
        // The monitor delivers its first data a little after the stream opens.
        return TestSupport::waitFor([this] { return count() > 1600; }, 5s);
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }
    std::vector<float> since(size_t from)
    {
        std::lock_guard lock(mutex);
        return from < samples.size() ? std::vector<float>(samples.begin() + std::ptrdiff_t(from), samples.end()) : std::vector<float>{};
    }
    AudioInput input;

private:
    std::mutex mutex;
    std::vector<float> samples;
};

inline std::vector<float> espeakReference(const QString& text, const QString& voice)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ref.wav");
    QProcess p;
    p.start("espeak-ng", {"-v", voice, "-s", QString::number(EspeakSynthesizer::defaultWordsPerMinute), "-w", path, text});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    auto audio = AudioFile::readMono(path);
    if (!audio)
        return {};
    return AudioFile::resample(audio->samples, audio->sampleRate, kRate);
}

}
