#pragma once
// The live subtitle engine on a fake clock, with captured blocks pushed by the test, a scripted
// voice-activity model (or the energy gate) and a recogniser the test answers; used by the
// engine's tests and by the Live page's.

#include "Speech/SileroVADProcessor.h"
#include "Subtitles/LiveSubtitleEngine.h"
#include "Subtitles/SubtitleStorage.h"
#include "FakeClock.h"
#include "TestSupport.h"

#include <QDir>
#include <cmath>
#include <memory>
#include <optional>

struct FakeCapture : SystemAudioCapture {
    std::optional<Failure> failure;
    FrameHandler* handler;
    bool* running;
    FakeCapture(FrameHandler* h, bool* r, std::optional<Failure> f) : failure(f), handler(h), running(r) {}
    void start(FrameHandler h, Started started) override
    {
        if (failure)
            return started(std::unexpected(*failure));
        *handler = std::move(h);
        *running = true;
        started({});
    }
    void stop() override
    {
        *running = false;
        *handler = {};
    }
};

struct FakeRecognizer : SpeechPieceRecognizer {
    bool ready = true;
    std::optional<QString> prepareError;
    int prepares = 0;
    std::vector<std::pair<std::vector<float>, Completion>> requests;
    QString name() const override { return QStringLiteral("Test"); }
    bool isReady() const override { return ready; }
    void prepare(std::function<void(std::expected<void, QString>)> done, LoadProgress) override
    {
        ++prepares;
        if (prepareError)
            done(std::unexpected(*prepareError));
        else
            done({});
    }
    void recognizeSamples(std::vector<float> samples, Completion done) override { requests.emplace_back(std::move(samples), std::move(done)); }
    void recognizeFile(const QString&, Completion done) override { done(Pieces{}); }
    void answer(size_t index, const QString& text) { requests.at(index).second(Pieces{{text, 0, 1, {}}}); }
};

/// Speech when a window holds anything louder than 0.05, else silence.
struct LoudnessModel : VoiceActivityModel {
    std::expected<float, QString> window(const float* s, State&) override
    {
        float peak = 0;
        for (int i = 0; i < VoiceActivity::windowSamples; ++i)
            peak = std::max(peak, std::abs(s[i]));
        return peak > 0.05f ? 0.95f : 0.02f;
    }
};

/// The engine with those collaborators; `silero` chooses the scripted detector over the energy gate.
struct Live {
    FakeClock clock;
    SubtitleStorage storage;
    std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>();
    std::unique_ptr<SileroVADProcessor> vad;
    SystemAudioCapture::FrameHandler handler;
    bool capturing = false;
    std::optional<SystemAudioCapture::Failure> captureFailure;
    std::unique_ptr<LiveSubtitleEngine> engine;

    explicit Live(bool silero, const QString& store = QStringLiteral("live-store")) : storage(QDir(TestSupport::homeFolder()).filePath(store))
    {
        if (silero)
            vad = std::make_unique<SileroVADProcessor>(SileroVADConfig{}, [] {
                return std::expected<std::unique_ptr<VoiceActivityModel>, QString>(std::make_unique<LoudnessModel>());
            });
        else
            vad = std::make_unique<SileroVADProcessor>(SileroVADConfig{}, []() -> std::expected<std::unique_ptr<VoiceActivityModel>, QString> {
                return std::unexpected(QStringLiteral("no model here"));
            });
        LiveSubtitleDependencies c;
        c.makeCapture = [this] { return std::make_unique<FakeCapture>(&handler, &capturing, captureFailure); };
        c.vad = vad.get();
        c.recognizer = recognizer;
        c.storage = &storage;
        c.clock = &clock;
        c.removeFillerWords = [] { return true; };
        engine = std::make_unique<LiveSubtitleEngine>(LiveSubtitleConfig{}, c);
    }

    /// `seconds` of 48 kHz stereo sound at `amplitude` from the capture, then the clock moves on.
    void play(double seconds, float amplitude)
    {
        const size_t frames = size_t(seconds * 48000);
        std::vector<float> block(1024 * 2);
        for (size_t done = 0; done < frames; done += 1024) {
            for (size_t i = 0; i < 1024; ++i) {
                const float v = amplitude * float(std::sin(double(done + i) * 0.07));
                block[2 * i] = v;
                block[2 * i + 1] = v;
            }
            if (handler)
                handler(block.data(), 1024, 2);
        }
        clock.advanceSeconds(seconds);
    }
    /// Plays until the recogniser has `count` requests (the Silero gate answers off the thread).
    bool speakUntilRequests(size_t count, float amplitude = 0.3f)
    {
        for (int i = 0; i < 40 && recognizer->requests.size() < count; ++i) {
            play(0.1, amplitude);
            TestSupport::waitFor([&] { return recognizer->requests.size() >= count; }, std::chrono::milliseconds(50));
        }
        return recognizer->requests.size() >= count;
    }
};
