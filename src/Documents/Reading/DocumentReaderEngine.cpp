#include "Documents/Reading/DocumentReaderEngine.h"

#include "Base/DebugConsole.h"
#include "Platform/Clock.h"
#include "Speech/ReadAloudEngine.h"

#include <QPointer>
#include <algorithm>
#include <QUuid>

using namespace std::chrono_literals;

namespace {
const QString kCategory = QStringLiteral("DocumentReader");
}

QString DocumentExportError::errorDescription() const
{
    switch (m_kind) {
    case Kind::modelNotDownloaded: return QStringLiteral("Please download the ") + m_payload + QStringLiteral(" model first");
    case Kind::audioGenerationFailed: return QStringLiteral("Audio generation failed: ") + m_payload;
    case Kind::fileWriteFailed: return QStringLiteral("Failed to save audio file: ") + m_payload;
    case Kind::noSectionsToExport: return QStringLiteral("No sections available to export");
    }
    return {};
}

DocumentReaderEngine::DocumentReaderEngine(ReadAloudEngine* readAloud, DocumentReadingSettings settings, Clock* clock, UserVoices voices,
                                           QObject* parent)
    : QObject(parent), m_readAloud(readAloud), m_settings(std::move(settings)), m_clock(clock ? *clock : Clock::shared()),
      m_voices(std::move(voices)), m_debug(DebugConsole::shared())
{
    log(QStringLiteral("DocumentReaderEngine initialized"), int(DebugConsole::LogLevel::debug));
}

ReadAloudEngine& DocumentReaderEngine::readAloudEngine() const
{
    if (!m_readAloud) {
        m_ownReadAloud = std::make_unique<ReadAloudEngine>();
        m_readAloud = m_ownReadAloud.get();
    }
    return *m_readAloud;
}

DocumentReaderEngine::~DocumentReaderEngine()
{
    if (m_pendingTimer)
        m_clock.cancel(m_pendingTimer);
}

void DocumentReaderEngine::log(const QString& message, int level) const
{
    m_debug.log(message, DebugConsole::LogLevel(level), kCategory);
}

std::optional<qint64> DocumentReaderEngine::currentDocumentPosition() const
{
    if (m_run == 0 || !m_document || m_currentSectionIndex < 0 || m_currentSectionIndex >= m_sectionsToRead.size())
        return std::nullopt;
    const QUuid id = m_sectionsToRead[m_currentSectionIndex].id;
    for (qsizetype i = 0; i < m_document->sections.size(); ++i)
        if (m_document->sections[i].id == id)
            return i;
    return std::nullopt;
}

void DocumentReaderEngine::read(const ParsedDocument& document, qint64 fromSection, const std::optional<VoiceOption>& voice)
{
    // Titles are the user's text: the log names the document by its size only.
    log(QStringLiteral("read() called for a document of %1 sections from section %2").arg(document.sections.size()).arg(fromSection),
        int(DebugConsole::LogLevel::info));
    if (!m_isStopping) {
        startReading(document, fromSection, voice);
        return;
    }
    log(QStringLiteral("Waiting for stop to complete before starting"), int(DebugConsole::LogLevel::info));
    waitForStop(0, document, fromSection, voice);
}

void DocumentReaderEngine::waitForStop(int polls, const ParsedDocument& document, qint64 fromSection, const std::optional<VoiceOption>& voice)
{
    if (m_isStopping && polls < 20) {
        QPointer<DocumentReaderEngine> self(this);
        m_clock.singleShot(100ms, [self, polls, document, fromSection, voice] {
            if (self)
                self->waitForStop(polls + 1, document, fromSection, voice);
        });
        return;
    }
    if (m_isStopping) {
        log(QStringLiteral("Stop took too long, forcing start"), int(DebugConsole::LogLevel::warning));
        m_isStopping = false;
        changed();
    }
    startReading(document, fromSection, voice);
}

void DocumentReaderEngine::startReading(const ParsedDocument& document, qint64 fromSection, const std::optional<VoiceOption>& voice)
{
    m_document = document;
    QSet<SectionType> skippedTypes;
    if (m_settings.skipTableOfContents)
        skippedTypes.insert(SectionType::tableOfContents);
    if (m_settings.skipFootnotes)
        skippedTypes.insert(SectionType::footnote);
    if (m_settings.skipCode)
        skippedTypes.insert(SectionType::code);
    if (m_settings.skipReferences)
        skippedTypes.insert(SectionType::reference);
    if (m_settings.skipBibliography)
        skippedTypes.insert(SectionType::bibliography);
    QSet<TagType> skippedTags;
    if (m_settings.skipReferences)
        skippedTags.insert(TagType::references);
    if (m_settings.skipBibliography)
        skippedTags.insert(TagType::bibliography);
    if (m_settings.skipIndex)
        skippedTags.insert(TagType::index);
    m_sectionsToRead.clear();
    for (qsizetype i = 0; i < document.sections.size(); ++i) {
        const DocumentSection& s = document.sections[i];
        const bool taggedAway = std::any_of(s.tags.cbegin(), s.tags.cend(), [&](const DocumentTag& t) { return skippedTags.contains(t.type); });
        if (s.shouldSkipTTS || skippedTypes.contains(s.type) || taggedAway || i < fromSection)
            continue;
        m_sectionsToRead.append(s);
    }
    if (m_sectionsToRead.isEmpty()) {
        log(QStringLiteral("No sections to read after filtering"), int(DebugConsole::LogLevel::warning));
        return;
    }
    log(QStringLiteral("Starting reading with %1 sections").arg(m_sectionsToRead.size()), int(DebugConsole::LogLevel::info));
    ++m_run;
    m_cancelled = false;
    m_runVoice = voice;
    m_isReading = true;
    m_isPaused = false;
    m_currentSectionIndex = 0;
    m_progress = 0;
    changed();
    runSection(m_run, 0);
}

void DocumentReaderEngine::runSection(quint64 run, qint64 index)
{
    if (!isCurrent(run)) {
        log(QStringLiteral("Reading task cancelled at section %1").arg(index), int(DebugConsole::LogLevel::info));
        return endStep(run, true);
    }
    const qint64 n = m_sectionsToRead.size();
    if (index >= n)
        return endStep(run, false);
    const DocumentSection section = m_sectionsToRead[index];
    m_currentSectionIndex = index;
    m_currentSection = section;
    m_progress = double(index) / double(n);
    changed();
    log(QStringLiteral("Reading section %1/%2: %3").arg(index + 1).arg(n).arg(section.title ? QStringLiteral("titled") : QStringLiteral("untitled")),
        int(DebugConsole::LogLevel::debug));

    std::optional<QString> identifier = section.voiceOverride;
    if (!identifier && (section.type == SectionType::title || section.type == SectionType::chapter || section.type == SectionType::heading))
        identifier = m_settings.headingVoice;
    if (!identifier && section.type == SectionType::quote)
        identifier = m_settings.quoteVoice;
    if (!identifier)
        identifier = m_settings.defaultVoice;
    const std::optional<VoiceOption> voice = identifier ? resolveVoice(*identifier) : m_runVoice;

    // The read-aloud engine raises its reading flag at once and keeps it (or its generating
    // flag) up until the text was spoken or stopped; the polls follow those flags.
    readAloudEngine().speak(section.content, voice, true);
    poll(run, index);
}

void DocumentReaderEngine::poll(quint64 run, qint64 index)
{
    if (!isCurrent(run)) {
        log(QStringLiteral("Reading stopped or cancelled after section %1").arg(index), int(DebugConsole::LogLevel::info));
        return endStep(run, true);
    }
    const qint64 n = m_sectionsToRead.size();
    m_isGenerating = readAloudEngine().isGenerating();
    m_progress = double(index) / double(n) + readAloudEngine().progress() / double(n);
    changed();
    if (!readAloudEngine().isReading() && !readAloudEngine().isGenerating())
        return afterSpeech(run, index);
    schedule(run, 100ms, [this, run, index] { poll(run, index); });
}

void DocumentReaderEngine::afterSpeech(quint64 run, qint64 index)
{
    m_isGenerating = false;
    changed();
    if (!isCurrent(run) || !m_isReading) {
        log(QStringLiteral("Reading stopped or cancelled after section %1").arg(index), int(DebugConsole::LogLevel::info));
        return endStep(run, true);
    }
    const DocumentSection& section = m_sectionsToRead[index];
    const bool heading = section.type == SectionType::chapter || section.type == SectionType::heading;
    const double pause = heading ? m_settings.pauseAfterHeadings : m_settings.pauseBetweenSections;
    if (pause > 0 && std::isfinite(pause) && pause < 3600)
        schedule(run, std::chrono::milliseconds(qint64(pause * 1000.0)), [this, run, index] { runSection(run, index + 1); });
    else
        runSection(run, index + 1);
}

void DocumentReaderEngine::schedule(quint64 run, std::chrono::milliseconds delay, std::function<void()> step)
{
    (void)run;
    m_pendingStep = std::move(step);
    QPointer<DocumentReaderEngine> self(this);
    m_pendingTimer = m_clock.singleShot(delay, [self] {
        if (!self)
            return;
        self->m_pendingTimer = 0;
        auto step = std::move(self->m_pendingStep);
        self->m_pendingStep = nullptr;
        if (step)
            step();
    });
}

void DocumentReaderEngine::endStep(quint64 run, bool cancelled)
{
    log(QStringLiteral("Reading completed"), int(DebugConsole::LogLevel::info));
    // Only the current run that read to its end changes the state: a stopped run already left
    // the engine idle, and a newer run owns the flags now.
    if (cancelled || run != m_run || m_cancelled)
        return;
    m_progress = 1.0;
    m_isReading = false;
    m_isPaused = false;
    m_isGenerating = false;
    m_currentSection.reset();
    changed();
}

void DocumentReaderEngine::pause()
{
    log(QStringLiteral("pause() called"), int(DebugConsole::LogLevel::info));
    readAloudEngine().pause();
    m_isPaused = true;
    changed();
}

void DocumentReaderEngine::resume()
{
    log(QStringLiteral("resume() called"), int(DebugConsole::LogLevel::info));
    readAloudEngine().resume();
    m_isPaused = false;
    changed();
}

void DocumentReaderEngine::stop()
{
    log(QStringLiteral("stop() called"), int(DebugConsole::LogLevel::info));
    m_isStopping = true;
    m_cancelled = true;
    // The stopped run's waiting step runs at once, so it winds down (and logs) without delay.
    if (m_pendingTimer) {
        m_clock.cancel(m_pendingTimer);
        m_pendingTimer = 0;
        if (auto step = std::move(m_pendingStep)) {
            m_pendingStep = nullptr;
            QPointer<DocumentReaderEngine> self(this);
            m_clock.singleShot(0ms, [self, step] {
                if (self)
                    step();
            });
        }
    }
    QPointer<DocumentReaderEngine> self(this);
    m_clock.singleShot(0ms, [self] {
        if (!self)
            return;
        self->readAloudEngine().stop([self] {
            if (!self)
                return;
            self->m_isStopping = false;
            self->log(QStringLiteral("Stop completed, ready to restart"), int(DebugConsole::LogLevel::debug));
            self->changed();
        });
    });
    m_isReading = false;
    m_isPaused = false;
    m_isGenerating = false;
    m_progress = 0;
    m_currentSection.reset();
    changed();
}

void DocumentReaderEngine::skipToSection(qint64 index)
{
    const std::optional<VoiceOption> voice = m_runVoice; // Previous and Next keep the chosen voice
    stop();
    if (!m_document || index < 0 || index >= m_sectionsToRead.size())
        return;
    const QUuid id = m_sectionsToRead[index].id;
    for (qsizetype i = 0; i < m_document->sections.size(); ++i) {
        if (m_document->sections[i].id == id) {
            read(*m_document, i, voice);
            return;
        }
    }
}

std::optional<VoiceOption> DocumentReaderEngine::resolveVoice(const QString& identifier) const
{
    auto rest = [&](const char* prefix) { return identifier.mid(qsizetype(qstrlen(prefix))); };
    if (identifier.startsWith(QLatin1String("kokoro:")))
        return VoiceOption::kokoro(rest("kokoro:"), rest("kokoro:"));
    if (identifier.startsWith(QLatin1String("qwen3:")))
        return VoiceOption::qwen3(rest("qwen3:"), rest("qwen3:"));
    if (identifier.startsWith(QLatin1String("designed:"))) {
        const QUuid id(rest("designed:"));
        if (id.isNull() || !m_voices.designed)
            return std::nullopt;
        for (const DesignedVoice& v : m_voices.designed())
            if (v.id == id)
                return VoiceOption::designed(v);
        return std::nullopt;
    }
    if (identifier.startsWith(QLatin1String("cloned:"))) {
        const QUuid id(rest("cloned:"));
        if (id.isNull() || !m_voices.cloned)
            return std::nullopt;
        for (const ClonedVoice& v : m_voices.cloned())
            if (v.id == id)
                return VoiceOption::cloned(v);
        return std::nullopt;
    }
    if (identifier.startsWith(QLatin1String("system:")))
        return VoiceOption::system(rest("system:"), rest("system:"));
    return std::nullopt;
}

double DocumentReaderEngine::estimatedTimeRemaining() const
{
    const auto secondsOf = [](const DocumentSection& s) { return double(DocumentText::wordCount(s.content)) / 150.0 * 60.0; };
    double seconds = 0;
    for (qint64 i = m_currentSectionIndex + 1; i < m_sectionsToRead.size(); ++i)
        seconds += secondsOf(m_sectionsToRead[i]);
    // The part of the section being read that is still to come counts too: a one-section
    // document a quarter read has three quarters left, not nothing.
    const qint64 n = m_sectionsToRead.size();
    if (m_currentSectionIndex >= 0 && m_currentSectionIndex < n) {
        const double read = std::clamp(m_progress * double(n) - double(m_currentSectionIndex), 0.0, 1.0);
        seconds += (1.0 - read) * secondsOf(m_sectionsToRead[m_currentSectionIndex]);
    }
    return seconds;
}

QString DocumentReaderEngine::formattedTimeRemaining() const
{
    const qint64 t = qint64(estimatedTimeRemaining());
    if (t < 60)
        return QStringLiteral("%1s").arg(t);
    return QStringLiteral("%1m %2s").arg(t / 60).arg(t % 60);
}

DocumentReaderEngine::ReadingStatus DocumentReaderEngine::readingStatus() const
{
    if (!m_isReading && m_progress == 0)
        return ReadingStatus::idle;
    if (!m_isReading && m_progress >= 1)
        return ReadingStatus::finished;
    if (m_isPaused)
        return ReadingStatus::paused;
    if (m_isGenerating)
        return ReadingStatus::generating;
    if (m_isReading)
        return ReadingStatus::reading;
    return ReadingStatus::idle;
}

#include "moc_DocumentReaderEngine.cpp"
