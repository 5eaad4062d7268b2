#pragma once
// Reads a document aloud one section at a time through the read-aloud engine: the reading
// settings decide which sections are left out, which voice reads each one and how long the
// pauses after them are. Every run has a number; a stopped run's late steps only log, so they
// never touch the state of the run that replaced it, and a stop leaves the engine idle (not
// "finished"). All timing goes through the clock. The same engine renders sections into one
// WAV file (`exportAudio`).

#include "Documents/Model/DocumentModel.h"
#include "Speech/VoiceOption.h"

#include <QObject>
#include <functional>
#include <memory>

class Clock;
class DebugConsole;
class ReadAloudEngine;

/// The errors of an audio export.
class DocumentExportError {
public:
    enum class Kind { modelNotDownloaded, audioGenerationFailed, fileWriteFailed, noSectionsToExport };
    static DocumentExportError modelNotDownloaded(const QString& name) { return {Kind::modelNotDownloaded, name}; }
    static DocumentExportError audioGenerationFailed(const QString& message) { return {Kind::audioGenerationFailed, message}; }
    static DocumentExportError fileWriteFailed(const QString& message) { return {Kind::fileWriteFailed, message}; }
    static DocumentExportError noSectionsToExport() { return {Kind::noSectionsToExport, {}}; }
    Kind kind() const { return m_kind; }
    QString errorDescription() const;
    bool operator==(const DocumentExportError&) const = default;

private:
    DocumentExportError(Kind kind, QString payload) : m_kind(kind), m_payload(std::move(payload)) {}
    Kind m_kind;
    QString m_payload;
};

class DocumentReaderEngine : public QObject {
    Q_OBJECT
public:
    enum class ReadingStatus { idle, generating, reading, paused, finished };
    /// The user's own voices, for "cloned:" and "designed:" identifiers.
    struct UserVoices {
        std::function<QList<ClonedVoice>()> cloned;
        std::function<QList<DesignedVoice>()> designed;
    };
    using ExportResult = std::expected<QString, DocumentExportError>;

    /// `readAloud`: the engine that speaks (the engine makes and owns its own when none, the
    /// first time it reads: an export alone never starts a player or the other voices' engines).
    DocumentReaderEngine(ReadAloudEngine* readAloud, DocumentReadingSettings settings, Clock* clock = nullptr,
                         UserVoices voices = {}, QObject* parent = nullptr);
    ~DocumentReaderEngine() override;

    bool isReading() const { return m_isReading; }
    bool isPaused() const { return m_isPaused; }
    bool isStopping() const { return m_isStopping; }
    bool isGenerating() const { return m_isGenerating; }
    qint64 currentSectionIndex() const { return m_currentSectionIndex; }
    double progress() const { return m_progress; }
    const std::optional<DocumentSection>& currentSection() const { return m_currentSection; }
    bool isExporting() const { return m_isExporting; }
    double exportProgress() const { return m_exportProgress; }
    const std::optional<QString>& exportError() const { return m_exportError; }
    const std::optional<ParsedDocument>& document() const { return m_document; }
    const QList<DocumentSection>& sectionsToRead() const { return m_sectionsToRead; }
    const DocumentReadingSettings& settings() const { return m_settings; }
    /// New settings for the next run (the run in progress keeps its own).
    void setSettings(const DocumentReadingSettings& settings) { m_settings = settings; }
    ReadAloudEngine& readAloudEngine() const;
    /// The position in the document's own sections of the section being (or last) read.
    std::optional<qint64> currentDocumentPosition() const;

    void read(const ParsedDocument& document, qint64 fromSection, const std::optional<VoiceOption>& voice);
    void pause();
    void resume();
    void stop();
    /// Stops, then reads again from entry `index` of `sectionsToRead` with the run's voice.
    void skipToSection(qint64 index);

    std::optional<VoiceOption> resolveVoice(const QString& identifier) const;
    int progressPercentage() const { return int(m_progress * 100); }
    double estimatedTimeRemaining() const;
    QString formattedTimeRemaining() const;
    ReadingStatus readingStatus() const;

    /// Renders the sections (none: those not marked to skip) into one WAV file at
    /// `destination`, written whole. `done` runs on the main thread with the path or the error.
    void exportAudio(const ParsedDocument& document, const std::optional<VoiceOption>& voice, const QString& destination,
                     const std::optional<QList<DocumentSection>>& sections, std::function<void(const ExportResult&)> done);
    /// The 44-byte header of 16-bit PCM followed by the samples.
    static QByteArray makeWAVData(const QByteArray& pcm, int sampleRate, int channels);
    /// Float samples as 16-bit little-endian: times 32767, limited, truncated toward zero.
    static QByteArray pcm16(const std::vector<float>& samples);
    /// The same, `count` samples into `out` (two bytes each).
    static void pcm16(const float* samples, size_t count, char* out);
    /// The joined text of an export: "title\n\ncontent" (or content), joined by blank lines.
    static QString exportText(const QList<DocumentSection>& sections);

signals:
    void stateChanged();
    void exportStateChanged();

private:
    void startReading(const ParsedDocument& document, qint64 fromSection, const std::optional<VoiceOption>& voice);
    void runSection(quint64 run, qint64 index);
    void poll(quint64 run, qint64 index);
    void afterSpeech(quint64 run, qint64 index);
    void endStep(quint64 run, bool cancelled);
    /// Runs `step` after `delay` for `run`; a stop runs it at once so the run winds down.
    void schedule(quint64 run, std::chrono::milliseconds delay, std::function<void()> step);
    void waitForStop(int polls, const ParsedDocument& document, qint64 fromSection, const std::optional<VoiceOption>& voice);
    bool isCurrent(quint64 run) const { return run == m_run && !m_cancelled; }
    void log(const QString& message, int level) const;
    void changed() { emit stateChanged(); }
    void generateAudio(const QString& text, const std::optional<VoiceOption>& voice, const QString& destination,
                       std::function<void(const std::optional<QString>&)> done);
    /// Renders with the Kokoro engine; without its model, with the system voice.
    void generateKokoroToFile(const QString& text, const QString& voiceId, const QString& destination,
                              std::function<void(const std::optional<QString>&)> done);
    void generateSystemTTSToFile(const QString& text, const std::optional<QString>& voiceIdentifier, const QString& destination,
                                 std::function<void(const std::optional<QString>&)> done);

    mutable std::unique_ptr<ReadAloudEngine> m_ownReadAloud;
    mutable ReadAloudEngine* m_readAloud = nullptr;
    DocumentReadingSettings m_settings;
    Clock& m_clock;
    UserVoices m_voices;
    DebugConsole& m_debug;

    bool m_isReading = false, m_isPaused = false, m_isStopping = false, m_isGenerating = false;
    qint64 m_currentSectionIndex = 0;
    double m_progress = 0;
    std::optional<DocumentSection> m_currentSection;
    bool m_isExporting = false;
    double m_exportProgress = 0;
    std::optional<QString> m_exportError;

    std::optional<ParsedDocument> m_document;
    QList<DocumentSection> m_sectionsToRead;
    std::optional<VoiceOption> m_runVoice;
    quint64 m_run = 0;
    bool m_cancelled = false;
    quint64 m_pendingTimer = 0;
    std::function<void()> m_pendingStep;
};
