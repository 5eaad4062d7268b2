// Dictations in quick succession: a dictation started while the last one is still being
// recognised or delivered is recorded from its own key press, and waits its turn. Its target is
// the app in front at its press, asked then; its context is read when its turn comes (after the
// text before it has gone in, so the spacing sees that text).

#include "Dictation/DictationEngine.h"
#include "Dictation/DictationEngineShared.h"

#include <QGuiApplication>
#include <QPointer>

using Level = DebugConsole::LogLevel;

void DictationEngine::askTargetBehind()
{
    auto waiting = m_recordingBehind;
    waiting->inThisApp = QGuiApplication::applicationState() == Qt::ApplicationActive;
    waiting->ownField = ownFieldAtPress();
    waiting->mode = m_inputs().transcriptionMode;
    QPointer<DictationEngine> self(this);
    auto known = [self, waiting](Workspace::FrontAnswer front) {
        if (self && !front)
            self->log(QStringLiteral("The display did not say in time which app is in front"), Level::warning);
        waiting->front = front.value_or(std::nullopt);
        waiting->frontKnown = true;
        if (auto then = std::exchange(waiting->whenKnown, nullptr))
            then();
    };
    if (!m_workspace)
        known(Workspace::FrontAnswer(std::optional<Workspace::RunningApplication>{}));
    else
        m_workspace->askFrontmostApplication(this, m_clock, frontAppDeadline, known);
}

void DictationEngine::queueRecordingBehind(Done done)
{
    auto waiting = std::exchange(m_recordingBehind, nullptr);
    waiting->samples = closeRecorder();
    waiting->sampleRate = m_sampleRate;
    waiting->done = std::move(done);
    m_waiting.push_back(waiting);
    log(QStringLiteral("Dictation recorded (%1 s) while the last one is in delivery; it goes in next (%2 waiting)")
            .arg(m_sampleRate > 0 ? double(waiting->samples.size()) / m_sampleRate : 0.0, 0, 'f', 1)
            .arg(m_waiting.size()),
        Level::info);
    startNextWaiting();
}

void DictationEngine::startNextWaiting()
{
    if (m_delivering || m_waiting.empty())
        return;
    auto next = m_waiting.front();
    m_waiting.pop_front();
    m_delivering = true;
    m_mode = next->mode;
    setCurrentTranscript(QString());
    setFinalTranscript(QString());
    setError(std::nullopt);
    const quint64 generation = awaitTarget();
    QPointer<DictationEngine> self(this);
    auto known = [self, next, generation] {
        if (self && generation == self->m_targetGeneration)
            self->targetKnown(next->front, next->inThisApp, next->ownField);
    };
    if (next->frontKnown)
        known();
    else
        next->whenKnown = known;
    log(QStringLiteral("Recognising the dictation that waited (%1 still waiting)").arg(m_waiting.size()), Level::info);
    transcribeSamples(std::move(next->samples), next->sampleRate, [self, done = std::move(next->done)] {
        if (self)
            self->afterRecognition(done);
    });
}
