// The audio export of the reader engine: the sections' texts joined into one, synthesised once
// with the chosen voice and written whole as one 16-bit PCM WAV file. A Kokoro voice renders
// with the Kokoro engine (24 kHz) while its model is on disk; without it, and for the voices
// Linux cannot render, the system voice (espeak-ng) speaks.

#include "Documents/Reading/DocumentReaderEngine.h"

#include "Base/DebugConsole.h"
#include "Platform/AudioFile.h"
#include "Platform/PrivateFile.h"
#include "Platform/TextUnits.h"
#include "Speech/EspeakSynthesizer.h"
#include "Speech/KokoroTTSEngine.h"
#include "Speech/VoiceCloneTTSEngine.h"
#include "Platform/WorkPool.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QSysInfo>
#include <QtConcurrent>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The system voice's export, made straight into the WAV file as espeak-ng hands over its
// blocks: its own 16-bit samples go into the file as they come (a float copy of every block and
// the conversion back took a twentieth of the export), and the disk writes them out while the
// rest is made. Neither the whole text's samples nor the file is ever held in memory (an hour of
// speech is 160 MB), and the flush at the end has little left to do.
struct Synthesis {
    QString failure; // "write:" and the reason when the file could not be written
    qint64 bytes = 0;
};

constexpr qsizetype wavHeaderBytes = 44;

Synthesis synthesizeInto(const QString& text, const std::optional<QString>& voiceIdentifier, const QString& destination)
{
    const auto rate = EspeakSynthesizer::outputRate();
    if (!rate)
        return {rate.error()};
    auto file = PrivateFile::Stream::open(destination);
    if (!file)
        return {QStringLiteral("write:") + file.error()};
    // The header's sizes are filled in at the end.
    const QByteArray header = DocumentReaderEngine::makeWAVData({}, *rate, 1);
    file->append(header.constData(), header.size());
    SpeechSynthesizer::Utterance utterance;
    utterance.text = text;
    // An installed voice by its identifier; otherwise the US English voice. espeak-ng looks the
    // voice up by its name and falls back to US English itself (EspeakSynthesizer::synthesize):
    // listing its voices first read every voice file it has, which took longer than the export.
    utterance.voiceIdentifier = voiceIdentifier;
    bool audible = false;
    bool writeFailed = false; // the synthesis stops, and the commit says why
    std::vector<char> swapped;
    const auto made = EspeakSynthesizer::synthesizePcm16(utterance, [&](const qint16* block, size_t count) {
        audible = audible || std::any_of(block, block + count, [](qint16 s) { return s != 0; });
        const char* bytes = reinterpret_cast<const char*>(block);
        if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
            swapped.resize(count * 2);
            for (size_t i = 0; i < count; ++i)
                qToLittleEndian<qint16>(block[i], swapped.data() + 2 * i);
            bytes = swapped.data();
        }
        writeFailed = !file->append(bytes, qsizetype(count) * 2);
        return !writeFailed;
    });
    if (!made)
        return {made.error()};
    // No samples for a non-empty text is a failure, not a silent file.
    if (!audible && !writeFailed)
        return {QStringLiteral("The voice produced no audio")};
    char size[4];
    const quint32 dataBytes = quint32(file->size() - wavHeaderBytes);
    qToLittleEndian<quint32>(dataBytes + 36, size);
    file->overwrite(4, size, 4);
    qToLittleEndian<quint32>(dataBytes, size);
    file->overwrite(40, size, 4);
    const qint64 bytes = file->size();
    if (const auto written = file->commit(); !written)
        return {QStringLiteral("write:") + written.error()};
    return {QString(), bytes};
}

} // namespace

QByteArray DocumentReaderEngine::pcm16(const std::vector<float>& samples)
{
    QByteArray pcm(qsizetype(samples.size() * 2), Qt::Uninitialized);
    pcm16(samples.data(), samples.size(), pcm.data());
    return pcm;
}

void DocumentReaderEngine::pcm16(const float* samples, size_t count, char* out)
{
    for (size_t i = 0; i < count; ++i) {
        const double scaled = std::clamp(double(samples[i]) * 32767.0, -32768.0, 32767.0);
        qToLittleEndian<qint16>(qint16(std::trunc(std::isnan(scaled) ? 0.0 : scaled)), out + 2 * i);
    }
}

QByteArray DocumentReaderEngine::makeWAVData(const QByteArray& pcm, int sampleRate, int channels)
{
    QByteArray header(44, '\0');
    char* h = header.data();
    auto u32 = [&](int offset, quint32 value) { qToLittleEndian<quint32>(value, h + offset); };
    auto u16 = [&](int offset, quint16 value) { qToLittleEndian<quint16>(value, h + offset); };
    memcpy(h, "RIFF", 4);
    u32(4, quint32(pcm.size()) + 36);
    memcpy(h + 8, "WAVE", 4);
    memcpy(h + 12, "fmt ", 4);
    u32(16, 16);
    u16(20, 1);
    u16(22, quint16(channels));
    u32(24, quint32(sampleRate));
    u32(28, quint32(sampleRate) * quint32(channels) * 2);
    u16(32, quint16(channels * 2));
    u16(34, 16);
    memcpy(h + 36, "data", 4);
    u32(40, quint32(pcm.size()));
    return header + pcm;
}

QString DocumentReaderEngine::exportText(const QList<DocumentSection>& sections)
{
    QStringList parts;
    for (const DocumentSection& s : sections)
        parts.append(s.title ? *s.title + QStringLiteral("\n\n") + s.content : s.content);
    return parts.join(QStringLiteral("\n\n"));
}

void DocumentReaderEngine::exportAudio(const ParsedDocument& document, const std::optional<VoiceOption>& voice, const QString& destination,
                                       const std::optional<QList<DocumentSection>>& sections,
                                       std::function<void(const ExportResult&)> done)
{
    log(QStringLiteral("Starting audio export of a document of %1 sections").arg(document.sections.size()), int(DebugConsole::LogLevel::info));
    m_isExporting = true;
    m_exportProgress = 0;
    m_exportError.reset();
    emit exportStateChanged();
    QList<DocumentSection> chosen;
    if (sections)
        chosen = *sections;
    else
        for (const DocumentSection& s : document.sections)
            if (!s.shouldSkipTTS)
                chosen.append(s);
    if (chosen.isEmpty()) {
        m_isExporting = false;
        emit exportStateChanged();
        if (done)
            done(std::unexpected(DocumentExportError::noSectionsToExport()));
        return;
    }
    const QString text = exportText(chosen);
    log(QStringLiteral("Exporting %1 sections, %2 characters").arg(chosen.size()).arg(TextUnits::graphemeCount(text)), int(DebugConsole::LogLevel::info));
    m_exportProgress = 0.1;
    emit exportStateChanged();
    QPointer<DocumentReaderEngine> self(this);
    generateAudio(text, voice, destination, [self, destination, done](const std::optional<QString>& failure) {
        if (!self)
            return;
        if (failure) {
            const DocumentExportError error = failure->startsWith(QLatin1String("write:"))
                                                  ? DocumentExportError::fileWriteFailed(failure->mid(6))
                                                  : DocumentExportError::audioGenerationFailed(*failure);
            self->log(QStringLiteral("Audio generation failed: ") + error.errorDescription(), int(DebugConsole::LogLevel::error));
            self->m_exportError = error.errorDescription();
            self->m_isExporting = false;
            emit self->exportStateChanged();
            if (done)
                done(std::unexpected(error));
            return;
        }
        self->log(QStringLiteral("Audio exported (%1 bytes)").arg(QFileInfo(destination).size()), int(DebugConsole::LogLevel::success));
        self->m_exportProgress = 1.0;
        self->m_isExporting = false;
        emit self->exportStateChanged();
        if (done)
            done(destination);
    });
}

void DocumentReaderEngine::generateAudio(const QString& text, const std::optional<VoiceOption>& voice, const QString& destination,
                                         std::function<void(const std::optional<QString>&)> done)
{
    if (voice && voice->kind() == VoiceOption::Kind::cloned && voice->clonedVoice()) {
        const ClonedVoice& cloned = *voice->clonedVoice();
        const bool full = cloned.preferredEngine == VoiceCloneEngine::chatterboxFull;
        log(QStringLiteral("Generating with cloned voice using %1").arg(full ? QStringLiteral("Chatterbox Full") : QStringLiteral("Chatterbox Turbo")),
            int(DebugConsole::LogLevel::info));
        VoiceCloneTTSEngine::shared().generateToFile(text, cloned,
                                                     full ? VoiceCloneTTSEngine::ChatterboxVariant::full : VoiceCloneTTSEngine::ChatterboxVariant::turbo,
                                                     [done](const std::optional<QString>& failure) {
                                                         done(failure ? failure : std::optional<QString>(QStringLiteral("The cloned voice wrote no file")));
                                                     });
        return;
    }
    if (voice && voice->kind() == VoiceOption::Kind::kokoro)
        return generateKokoroToFile(text, voice->voiceId(), destination, std::move(done));
    const std::optional<QString> identifier =
        voice && voice->kind() == VoiceOption::Kind::system ? std::optional<QString>(voice->identifier()) : std::nullopt;
    generateSystemTTSToFile(text, identifier, destination, std::move(done));
}

void DocumentReaderEngine::generateKokoroToFile(const QString& text, const QString& voiceId, const QString& destination,
                                                std::function<void(const std::optional<QString>&)> done)
{
    log(QStringLiteral("Generating with Kokoro voice %1").arg(voiceId), int(DebugConsole::LogLevel::info));
    QPointer<DocumentReaderEngine> self(this);
    KokoroTTSEngine::shared().exportAudio(text, voiceId, [self, text, destination, done](std::expected<QString, KokoroTTSEngine::KokoroError> rendered) {
        if (!self)
            return;
        if (!rendered) {
            if (rendered.error().kind == KokoroTTSEngine::KokoroError::Kind::modelNotDownloaded) {
                // Without the Kokoro model the document is still exported, in the system voice.
                self->log(QStringLiteral("Kokoro model not downloaded; exporting with the system voice"), int(DebugConsole::LogLevel::warning));
                return self->generateSystemTTSToFile(text, std::nullopt, destination, done);
            }
            return done(rendered.error().description());
        }
        // The engine renders 32-bit float samples into a temporary file; the export is 16-bit PCM.
        const QString rendering = *rendered;
        auto* watcher = new QFutureWatcher<std::optional<QString>>(self);
        QObject::connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, self, [watcher, done] {
            watcher->deleteLater();
            done(watcher->result());
        });
        watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [rendering, destination]() -> std::optional<QString> {
            const auto audio = AudioFile::readMono(rendering);
            QFile::remove(rendering);
            if (!audio)
                return audio.error();
            if (std::all_of(audio->samples.begin(), audio->samples.end(), [](float s) { return s == 0.0f; }))
                return QStringLiteral("The voice produced no audio");
            if (const auto written = AudioFile::writePcm16Wav(destination, audio->samples, int(audio->sampleRate)); !written)
                return QStringLiteral("write:") + written.error();
            return std::nullopt;
        }));
    });
}

void DocumentReaderEngine::generateSystemTTSToFile(const QString& text, const std::optional<QString>& voiceIdentifier, const QString& destination,
                                                   std::function<void(const std::optional<QString>&)> done)
{
    log(QStringLiteral("Generating system TTS to file"), int(DebugConsole::LogLevel::info));
    // The synthesis and the file's write (flushed to disk before it replaces the target) both
    // run off the main thread, which only hears the outcome: one hand-over, not a second one to
    // the main thread for the write and a third to the flusher's thread, each of which waited
    // for a turn of a busy machine's cores.
    struct Outcome {
        std::optional<QString> failure;
        qsizetype bytes = 0;
    };
    auto* watcher = new QFutureWatcher<Outcome>(this);
    QPointer<DocumentReaderEngine> self(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [self, watcher, done] {
        watcher->deleteLater();
        const Outcome outcome = watcher->result();
        if (!outcome.failure && self)
            self->log(QStringLiteral("System TTS exported (%1 bytes)").arg(outcome.bytes), int(DebugConsole::LogLevel::success));
        done(outcome.failure);
    });
    watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [text, voiceIdentifier, destination]() -> Outcome {
        const Synthesis result = synthesizeInto(text, voiceIdentifier, destination);
        if (!result.failure.isEmpty())
            return {result.failure};
        return {std::nullopt, result.bytes};
    }));
}
