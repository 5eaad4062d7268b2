#pragma once
// Who spoke when, for the whole app. Wraps our diarizers on ONNX Runtime (`OfflineDiarizer`,
// `StreamingSpeakerDiarizer`) with the loading of audio files (first channel, 16 kHz,
// peak-normalised), a voice-activity-assisted mode (the speech regions are joined and
// diarized together, so one voice keeps one id across regions), the streaming mode the
// meeting recorder feeds every 10 s with its registry of voices, and the building of a
// speaker-attributed transcript from timed words.
//
// The models (a speaker-segmentation and a speaker-embedding export) live in
// `modelFolder()`; they are opened on first use, and a missing file is named in the error.
// Main thread only; the file operations block while they run.

#include "App/Base/DebugConsole.h"
#include "Dictation/TimedSegment.h"
#include "Meetings/DiarizedTranscript.h"
#include "Meetings/SpeakerDiarizer.h"
#include "Meetings/StreamingDiarizer.h"
#include "Models/ManagedModel.h"
#include "Models/ModelMemoryManager.h"

#include <QObject>
#include <QPointer>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

/// Finds the speech in a recording (mono 16 kHz): regions in time order.
class VoiceActivityDetector {
public:
    virtual ~VoiceActivityDetector() = default;
    virtual std::expected<QList<SpeechRegion>, QString> segmentAudio(const std::vector<float>& samples) = 0;
};

class SileroVADProcessor;

/// The Silero detector (the shared one unless another is given) behind the port.
class SileroVoiceActivity : public VoiceActivityDetector {
public:
    explicit SileroVoiceActivity(SileroVADProcessor* vad = nullptr) : m_vad(vad) {}
    std::expected<QList<SpeechRegion>, QString> segmentAudio(const std::vector<float>& samples) override;

private:
    SileroVADProcessor* m_vad;
};

class DiarizationEngine : public QObject, public StreamingDiarizer, public ManagedModel {
    Q_OBJECT
public:
    enum class DiarizationError { diarizationFailed, audioLoadFailed, modelNotLoaded, speechToolkitNotAvailable, unsupportedPlatform };
    struct Failure {
        DiarizationError error = DiarizationError::diarizationFailed;
        QString detail;
    };
    static QString description(DiarizationError error, const QString& detail = QString());
    static QString description(const Failure& failure) { return description(failure.error, failure.detail); }

    using ModelLoader = std::function<std::expected<std::unique_ptr<SpeakerModels>, QString>()>;
    struct Environment {
        ModelLoader models;                                  ///< empty: the ONNX models of modelFolder()
        std::function<VoiceActivityDetector*()> voiceActivity; ///< empty: the shared Silero detector
        bool registerWithMemoryManager = false; ///< the shared engine registers
    };

    struct KnownSpeaker {
        QString id;
        QString name;
        std::vector<float> embedding;
    };

    DiarizationEngine();
    explicit DiarizationEngine(Environment env, QObject* parent = nullptr);
    ~DiarizationEngine() override;
    static DiarizationEngine& shared();
    /// Where the diarization models are kept.
    static QString modelFolder();
    /// Opens the ONNX models of `folder`.
    static ModelLoader onnxModels(const QString& folder);

    bool isLoaded() const override { return m_isLoaded; }
    bool isStreamingLoaded() const override { return m_streaming != nullptr; }
    bool isDiarizing() const { return m_isDiarizing; }
    double loadingProgress() const { return m_loadingProgress; }

    /// Makes the shared offline diarizer ready; its models are opened at the first diarization.
    void loadModel();
    void unloadModel() override;

    std::expected<QList<SpeakerSegment>, Failure> diarize(const QString& path);
    std::expected<QList<SpeakerSegment>, Failure> diarizeWithExpectedSpeakers(const QString& path, int expectedSpeakers);
    std::expected<QList<SpeakerSegment>, Failure> diarizeWithVAD(const QString& path);

    /// Mono 16 kHz samples of the file's first channel, peak-normalised.
    std::expected<std::vector<float>, Failure> loadAudioSamples(const QString& path);
    /// Normalises in place, logging what it did.
    void normalizeAudio(std::vector<float>& samples);

    /// Each word goes to the first segment that holds its midpoint; runs of one speaker's
    /// words make one segment.
    DiarizedTranscript createDiarizedTranscript(const QList<TimedWord>& words, const QList<SpeakerSegment>& segments,
                                                const std::optional<QString>& audioSourcePath) const;

    // Streaming (the meeting recorder's live labels).
    std::expected<void, Failure> loadStreamingModelNow();
    void loadStreamingModel(std::function<void(std::expected<void, QString>)> done) override;
    void initializeStreamingWithKnownSpeakers(const QList<KnownSpeaker>& speakers);
    /// Forgets the voices met so far; the known voices seeded before the meeting stay.
    void resetStreamingState() override;
    std::expected<QList<SpeakerSegment>, QString> processStreamingChunk(const std::vector<float>& samples, double startTime) override;
    QList<KnownSpeaker> streamingSpeakers() const;

    static QList<SpeakerSegment> toSpeakerSegments(const std::vector<DiarizerSegment>& segments);

signals:
    void stateChanged();

private:
    std::expected<SpeakerModels*, QString> offlineModels();
    std::expected<QList<SpeakerSegment>, Failure> run(const QString& path, const QString& failurePrefix,
                                                      const std::function<std::expected<std::vector<DiarizerSegment>, QString>(std::vector<float>&)>& body);
    void markUsed();
    void log(const QString& message, DebugConsole::LogLevel level) const;
    void setDiarizing(bool on);

    Environment m_env;
    QPointer<ModelMemoryManager> m_memoryManager;
    bool m_isLoaded = false;
    bool m_isDiarizing = false;
    double m_loadingProgress = 0;
    std::unique_ptr<SpeakerModels> m_offlineModels;
    std::unique_ptr<SpeakerModels> m_streamingModels;
    std::unique_ptr<StreamingSpeakerDiarizer> m_streaming;
    std::unique_ptr<VoiceActivityDetector> m_silero;
};
