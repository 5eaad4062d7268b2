#pragma once
// A dictation engine's surroundings in the dictation bench: the recording handed over as soon
// as the dictation starts, the text caught where it is handed to typing or pasting.

#include "common/BenchWait.h"
#include "Dictation/DictationEngine.h"

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

namespace DictationBench {

struct StoredRecorder : DictationEngine::Recorder {
    double sampleRate() const override { return 16000; }
    void stop() override {}
};

class Dictation {
public:
    /// `samples` at 16 kHz; recordings and transcripts go into `folder`.
    Dictation(const QString& folder, std::vector<float> samples, DictationEngine::Recognizers recognizers)
        : m_folder(folder), m_samples(std::move(samples)), m_recognizers(std::move(recognizers))
    {
    }

    /// The engine's dependencies, which refer to this object.
    DictationEngine::Dependencies dependencies()
    {
        DictationEngine::Delivery delivery;
        delivery.activate = [](const Workspace::RunningApplication&) { return true; };
        delivery.precedingText = [](const auto&, int) { return std::optional<QString>(QString()); };
        delivery.typeText = [this](const QString& t) { handOver(t, false); };
        delivery.pasteText = [this](const QString& t) { handOver(t, true); };
        DictationEngine::Dependencies deps;
        deps.recognizers = m_recognizers;
        deps.delivery = delivery;
        deps.temporaryFolder = m_folder;
        deps.transcriptsFolder = m_folder + QStringLiteral("/Transcripts");
        deps.recorder = [this](DictationEngine::SampleHandler handler)
            -> std::expected<std::unique_ptr<DictationEngine::Recorder>, DictationEngine::DictationError> {
            for (size_t at = 0; at < m_samples.size(); at += 1024)
                handler(m_samples.data() + at, std::min<size_t>(1024, m_samples.size() - at));
            return std::make_unique<StoredRecorder>();
        };
        return deps;
    }

    /// One dictation of the recording: the milliseconds from the stop (the key release) to the
    /// text handed over (the history and writing-sample saves come after).
    double dictate(DictationEngine& engine)
    {
        bool started = false, stopped = false;
        engine.startListening([&] { started = true; });
        BenchWait::until([&] { return started; });
        Workspace::RunningApplication target;
        target.bundleIdentifier = "bench.target";
        target.localizedName = "Target";
        engine.setInjectionTarget(target, true);
        m_clock.start();
        engine.stopListening([&] { stopped = true; });
        BenchWait::until([&] { return stopped; });
        return m_handedOverMs;
    }

    QString delivered;
    bool pasted = false;

private:
    void handOver(const QString& text, bool paste)
    {
        m_handedOverMs = double(m_clock.nsecsElapsed()) / 1e6;
        delivered = text;
        pasted = paste;
    }

    QString m_folder;
    std::vector<float> m_samples;
    DictationEngine::Recognizers m_recognizers;
    QElapsedTimer m_clock;
    double m_handedOverMs = 0;
};

/// The long dictation against whisper-cli (long.cpp): records its figure; the exit status.
int longDictation(const QString& folder, int seconds);

}
