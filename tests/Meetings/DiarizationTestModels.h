#pragma once
// Test speech for the diarization tests: scripted audio where each "voice" is a steady level
// (0.3, 0.6 or 0.9), read by scripted models that stand in for the diarization models (which
// no package here ships): the segmentation double hears a voice wherever its level sounds and
// numbers the local speakers of each window in order of appearance, as the real model does;
// the embedding double returns the voice's known embedding from a table. Also the tiny random
// ONNX models and two-voice flite speech.

#include "Meetings/DiarizationEngine.h"
#include "Speech/SileroVADProcessor.h"

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace DiarizationTestModels {

struct Turn {
    int voice; ///< 0 silence, 1..3 voices A, B, C
    double seconds;
};
std::vector<float> script(const std::vector<Turn>& turns);
/// The voice (0..3) a level belongs to.
int voiceOf(float sample);
/// Voice n's embedding (256 values, its own axis with a little of the next).
std::vector<float> embeddingOf(int voice);

class ScriptedModels : public SpeakerModels {
public:
    explicit ScriptedModels(int windowSamples = 32000) : m_window(windowSamples) {}
    int windowSamples() const override { return m_window; }
    int embeddingSize() const override { return 256; }
    std::expected<SegmentationFrames, QString> segment(const std::vector<float>& window) override;
    std::expected<std::vector<float>, QString> embed(const std::vector<float>& samples) override;
    int embedCalls = 0;

private:
    int m_window;
};

/// Holds every model window of a run on its worker thread until released, counting them.
class Gate {
public:
    void enter();
    void release();
    int entered() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_entered = 0;
};

/// The scripted models, each window waiting at `gate` first.
class GatedModels : public ScriptedModels {
public:
    explicit GatedModels(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    std::expected<SegmentationFrames, QString> segment(const std::vector<float>& window) override
    {
        m_gate->enter();
        return ScriptedModels::segment(window);
    }

private:
    std::shared_ptr<Gate> m_gate;
};

/// A 16 kHz WAV of the scripted turns in the test's home folder.
QString writeScript(const std::vector<Turn>& turns, const QString& name = QStringLiteral("scripted.wav"));

/// Speech regions wherever the scripted audio is not silent.
class ScriptedVoiceActivity : public VoiceActivityDetector {
public:
    std::expected<QList<SpeechRegion>, QString> segmentStream(const SampleReader& read) override;
};

/// The real Silero model of the tests behind the engine's voice-activity port.
class SileroActivity : public SileroVoiceActivity {
public:
    SileroActivity() : SileroVoiceActivity(&m_model) {}

private:
    SileroVADProcessor m_model{{}, SileroVADProcessor::loaderFor(QStringLiteral(QUORVEL_SILERO_TEST_MODEL))};
};

/// Speaker models that tell real voices apart by their pitch, standing in for the real models
/// (which no package ships) on real speech: flite's kal16 speaks near 95 Hz, slt near 185 Hz.
/// The segmentation hears a voice in every 20 ms frame that sounds: voiced frames below 135 Hz
/// are the low voice, above it the high one, unvoiced sounds keep the voice just heard; local
/// speakers are numbered in order of appearance. The embedding is the pitch class of the median
/// pitch of what it is given.
class PitchModels : public SpeakerModels {
public:
    int windowSamples() const override { return 160000; }
    int embeddingSize() const override { return 256; }
    std::expected<SegmentationFrames, QString> segment(const std::vector<float>& window) override;
    std::expected<std::vector<float>, QString> embed(const std::vector<float>& samples) override;
    /// The pitch (Hz) of the 40 ms around sample `centre`; 0 when silent or unvoiced.
    static double pitchAt(const std::vector<float>& samples, size_t centre);
};

/// Writes the tiny random segmentation and embedding models into `folder`.
bool writeRandomModels(const QString& folder, QString* error);
/// A 16 kHz WAV of flite's kal16 and slt voices taking turns with the given sentences
/// (kal16 first), `pauseSeconds` of silence after each; the turn borders in seconds (each at
/// the end of its pause) go to `borders`.
QString twoVoiceSpeech(const QStringList& sentences, std::vector<double>* borders, double pauseSeconds = 0.5);
}
