#include "Meetings/MeetingTranscription.h"

#include "Base/DebugConsole.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Platform/SettingsStore.h"
#include "Models/SettingsTable.h"
#include "TextProcessing/TranscriptCleanup.h"

#include <algorithm>

namespace MeetingTranscription {

namespace {
void log(const QString& message, DebugConsole::LogLevel level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Meetings"));
}

DiarizedTranscript transcriptOf(QList<DiarizedSegment> segments, QList<Speaker> speakers, const QString& audioPath, double duration)
{
    DiarizedTranscript t;
    t.segments = std::move(segments);
    t.speakers = std::move(speakers);
    t.audioSourcePath = audioPath;
    t.durationSeconds = duration;
    return t;
}
}

bool parakeetOnDisk()
{
    return ParakeetSTTEngine::shared().isLoaded() || !ParakeetSTTEngine::modelFilePath(ParakeetSTTEngine::ParakeetModelVersion::v3).isEmpty();
}

QString recognizerName()
{
    const QString selected = SettingsStore::shared().value(Settings::selectedSTTModel);
    if (selected.startsWith(QLatin1String("whisper-")) && WhisperSTTEngine::shared().isLoaded())
        return QStringLiteral("Whisper");
    return parakeetOnDisk() ? ParakeetSTTEngine::engineName() : systemRecognizerName();
}

namespace {
void recognizeWithSystem(std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done)
{
    SystemSpeechRecognizer::shared().transcribeSamples(std::move(samples), kSampleRate, [done](std::expected<QString, SystemSpeechRecognizer::Error> r) {
        r ? done(*r) : done(std::unexpected(SystemSpeechRecognizer::description(r.error())));
    });
}
}

void recognizeWithSelectedEngine(std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done)
{
    const QString selected = SettingsStore::shared().value(Settings::selectedSTTModel);
    if (selected.startsWith(QLatin1String("whisper-")) && WhisperSTTEngine::shared().isLoaded()) {
        WhisperSTTEngine::shared().transcribeSamples(std::move(samples), 16000, [done](WhisperSTTEngine::Result<QString> r) {
            r ? done(*r) : done(std::unexpected(r.error().description()));
        });
        return;
    }
    // Without Parakeet's model on disk nothing is downloaded for a meeting: the system
    // recognizer hears it.
    if (!parakeetOnDisk()) {
        recognizeWithSystem(std::move(samples), std::move(done));
        return;
    }
    auto& parakeet = ParakeetSTTEngine::shared();
    auto run = [done](std::vector<float> s) {
        ParakeetSTTEngine::shared().transcribeSamples(std::move(s), 16000, ParakeetSTTEngine::AudioSourceType::microphone,
                                                      [done](ParakeetSTTEngine::Result<QString> r) {
                                                          r ? done(*r) : done(std::unexpected(r.error().description()));
                                                      });
    };
    if (parakeet.isLoaded()) {
        run(std::move(samples));
        return;
    }
    parakeet.loadModel(ParakeetSTTEngine::ParakeetModelVersion::v3, {},
                       [run, samples = std::move(samples), done](ParakeetSTTEngine::Result<void> loaded) mutable {
                           if (!loaded) {
                               log(QStringLiteral("Parakeet did not load (%1); the system recognizer hears the meeting").arg(loaded.error().description()),
                                   DebugConsole::LogLevel::warning);
                               recognizeWithSystem(std::move(samples), done);
                           } else {
                               run(std::move(samples));
                           }
                       });
}

void transcribeFileWithParakeet(const QString& path, std::function<void(std::expected<QString, QString>)> done)
{
    auto system = [path, done](const QString& why) {
        if (!why.isEmpty())
            log(QStringLiteral("Parakeet could not transcribe the meeting (%1); the system recognizer does").arg(why), DebugConsole::LogLevel::warning);
        SystemSpeechRecognizer::shared().transcribe(path, [done](std::expected<QString, SystemSpeechRecognizer::Error> r) {
            r ? done(*r) : done(std::unexpected(SystemSpeechRecognizer::description(r.error())));
        });
    };
    if (!parakeetOnDisk()) {
        system(QString());
        return;
    }
    ParakeetSTTEngine::shared().transcribe(path, [done, system](ParakeetSTTEngine::Result<QString> r) {
        r ? done(*r) : system(r.error().description());
    });
}

void transcribeFileTimed(const QString& path, WholeFileDone done)
{
    auto timed = [done](QList<TimedSegment> segments) { done(WholeFileText{std::move(segments), true}); };
    const QString selected = SettingsStore::shared().value(Settings::selectedSTTModel);
    if (selected.startsWith(QLatin1String("whisper-")) && WhisperSTTEngine::shared().isLoaded()) {
        WhisperSTTEngine::shared().transcribeWithSegments(path, [done, timed](std::expected<QList<TimedSegment>, WhisperSTTEngine::WhisperError> r) {
            r ? timed(*r) : done(std::unexpected(r.error().description()));
        });
        return;
    }
    if (!parakeetOnDisk()) {
        // The system recognizer: its text has no times.
        transcribeFileWithParakeet(path, [done](std::expected<QString, QString> text) {
            text ? done(WholeFileText{{TimedSegment{*text, 0, 0, {}}}, false}) : done(std::unexpected(text.error()));
        });
        return;
    }
    ParakeetSTTEngine::shared().transcribeWithSegments(path, [timed, path, done](ParakeetSTTEngine::Result<QList<TimedSegment>> r) {
        if (r) {
            timed(*r);
            return;
        }
        log(QStringLiteral("Parakeet could not transcribe the meeting (%1); the system recognizer does").arg(r.error().description()),
            DebugConsole::LogLevel::warning);
        SystemSpeechRecognizer::shared().transcribe(path, [done](std::expected<QString, SystemSpeechRecognizer::Error> t) {
            t ? done(WholeFileText{{TimedSegment{*t, 0, 0, {}}}, false}) : done(std::unexpected(SystemSpeechRecognizer::description(t.error())));
        });
    });
}

QList<TimedText> piecesBySpeaker(const QList<TimedSegment>& segments, const QList<SpeakerSegment>& speakers)
{
    // The speaker of a moment: the first speaker segment holding it (as by midpoint), else none.
    auto speakerAt = [&speakers](double t) -> QString {
        for (const SpeakerSegment& s : speakers)
            if (s.startTime <= t && t <= s.endTime)
                return s.speakerId;
        return {};
    };
    QList<TimedText> pieces;
    for (const TimedSegment& segment : segments) {
        QStringList heard;
        for (const TimedWord& w : segment.words)
            heard << speakerAt((w.startTime + w.endTime) * 0.5);
        heard.removeAll(QString());
        if (heard.removeDuplicates(), heard.size() < 2) {
            pieces << TimedText{segment.text, segment.start, segment.end, 1.0};
            continue;
        }
        // Cut where the speaker changes; a word in a gap stays with the words before it.
        TimedText open;
        QString openSpeaker;
        for (const TimedWord& w : segment.words) {
            const QString who = speakerAt((w.startTime + w.endTime) * 0.5);
            if (!open.text.isEmpty() && !who.isEmpty() && who != openSpeaker) {
                pieces << open;
                open = TimedText{};
            }
            if (open.text.isEmpty()) {
                open.startTime = w.startTime;
                open.text = w.word.trimmed();
            } else {
                open.text += QLatin1Char(' ') + w.word.trimmed();
            }
            open.endTime = w.endTime;
            if (!who.isEmpty())
                openSpeaker = who;
        }
        if (!open.text.isEmpty())
            pieces << open;
    }
    return pieces;
}

QHash<QString, Speaker> speakerTable(const QList<SpeakerSegment>& segments)
{
    QHash<QString, Speaker> table;
    for (const SpeakerSegment& s : segments)
        if (!table.contains(s.speakerId))
            table.insert(s.speakerId, Speaker(s.speakerId, std::nullopt, int(table.size())));
    return table;
}

QList<Speaker> sortedSpeakers(const QHash<QString, Speaker>& table)
{
    QList<Speaker> out = table.values();
    std::sort(out.begin(), out.end(), [](const Speaker& a, const Speaker& b) { return a.id < b.id; });
    return out;
}

Speaker defaultSpeaker()
{
    Speaker s;
    s.id = QStringLiteral("speaker_0");
    s.displayName = QStringLiteral("Speaker");
    s.color = QStringLiteral("#3B82F6");
    return s;
}

void transcribeSpeakerSegments(std::shared_ptr<const std::vector<float>> audio, const QList<SpeakerSegment>& segments,
                               const QString& audioPath, const Recognize& recognize, const Progress& progress,
                               std::function<void(DiarizedTranscript)> done)
{
    struct Run {
        std::shared_ptr<const std::vector<float>> audio;
        QList<SpeakerSegment> segments;
        QHash<QString, Speaker> table;
        QString audioPath;
        Recognize recognize;
        Progress progress;
        std::function<void(DiarizedTranscript)> done;
        QList<DiarizedSegment> out;
        qsizetype next = 0;
    };
    auto run = std::make_shared<Run>(Run{std::move(audio), segments, speakerTable(segments), audioPath, recognize, progress, std::move(done), {}, 0});
    auto report = [run](const QString& message, double fraction) {
        if (run->progress)
            run->progress(message, fraction);
    };
    // One segment at a time; the next starts once the previous one's text is in.
    auto step = std::make_shared<std::function<void()>>();
    *step = [run, report, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        const auto n = run->segments.size();
        while (run->next < n) {
            const qsizetype i = run->next++;
            const SpeakerSegment& seg = run->segments[i];
            report(QStringLiteral("Transcribing speaker ") + seg.speakerId + QStringLiteral("..."), double(i) / double(n));
            const auto& audio = *run->audio;
            const auto s = size_t(std::max(0.0, seg.startTime * kSampleRate));
            const size_t e = std::min(audio.size(), size_t(std::max(0.0, seg.endTime * kSampleRate)));
            if (e <= s || e - s <= kMinStretchSamples)
                continue;
            std::vector<float> stretch(audio.begin() + std::ptrdiff_t(s), audio.begin() + std::ptrdiff_t(e));
            auto self = weakStep.lock();
            run->recognize(std::move(stretch), [run, i, self](std::expected<QString, QString> text) {
                const SpeakerSegment& seg = run->segments[i];
                if (!text) {
                    log(QStringLiteral("Failed to transcribe segment: ") + text.error(), DebugConsole::LogLevel::warning);
                } else if (const QString trimmed = text->trimmed(); !trimmed.isEmpty()) {
                    DiarizedSegment d;
                    d.speaker = run->table.value(seg.speakerId);
                    d.text = trimmed;
                    d.startTime = seg.startTime;
                    d.endTime = seg.endTime;
                    d.confidence = 1.0;
                    run->out << d;
                }
                (*self)();
            });
            return;
        }
        report(QStringLiteral("Speaker transcription complete"), 1.0);
        auto done = std::move(run->done);
        run->done = nullptr;
        if (done)
            done(transcriptOf(run->out, sortedSpeakers(run->table), run->audioPath, run->segments.isEmpty() ? 0 : run->segments.last().endTime));
    };
    // The chain keeps itself alive through the pending completion; the last step lets it go.
    auto start = step;
    (*start)();
}

DiarizedTranscript assignSpeakersByMidpoint(const QList<TimedText>& timed, const QList<SpeakerSegment>& speakers, const QString& audioPath)
{
    const auto table = speakerTable(speakers);
    const QList<Speaker> sorted = sortedSpeakers(table);
    QList<DiarizedSegment> out;
    for (const TimedText& t : timed) {
        const double m = (t.startTime + t.endTime) * 0.5;
        std::optional<Speaker> who;
        for (const SpeakerSegment& s : speakers)
            if (s.startTime <= m && m <= s.endTime) {
                who = table.value(s.speakerId);
                break;
            }
        if (!who)
            who = sorted.isEmpty() ? Speaker(QStringLiteral("speaker_0"), std::nullopt, 0) : sorted.first();
        DiarizedSegment d;
        d.speaker = *who;
        d.text = t.text;
        d.startTime = t.startTime;
        d.endTime = t.endTime;
        d.confidence = t.confidence;
        out << d;
    }
    return transcriptOf(out, sorted, audioPath, timed.isEmpty() ? 0 : timed.last().endTime);
}

DiarizedTranscript singleSpeakerTranscript(const QList<TimedText>& timed, const QString& audioPath)
{
    QList<DiarizedSegment> out;
    for (const TimedText& t : timed) {
        DiarizedSegment d;
        d.speaker = defaultSpeaker();
        d.text = t.text;
        d.startTime = t.startTime;
        d.endTime = t.endTime;
        d.confidence = t.confidence;
        out << d;
    }
    return transcriptOf(out, {defaultSpeaker()}, audioPath, timed.isEmpty() ? 0 : timed.last().endTime);
}

DiarizedTranscript applyTextCleanup(const DiarizedTranscript& transcript, const std::function<QString(const QString&)>& corrections,
                                    bool removeFillers)
{
    DiarizedTranscript out = transcript;
    int changed = 0;
    for (DiarizedSegment& s : out.segments) {
        QString t = corrections ? corrections(s.text) : s.text;
        if (removeFillers)
            t = TranscriptCleanup::stripFillerWords(t);
        if (t != s.text) {
            s.text = t;
            ++changed;
        }
    }
    // The texts are the meeting's words: the log counts the segments only.
    if (changed > 0)
        log(QStringLiteral("Applied text cleanup to %1 segments").arg(changed), DebugConsole::LogLevel::debug);
    return out;
}

DiarizedTranscript mergeIntoTurns(const DiarizedTranscript& transcript, double maxGap)
{
    if (transcript.segments.size() < 2)
        return transcript;
    QList<DiarizedSegment> turns;
    std::optional<DiarizedSegment> open;
    for (const DiarizedSegment& s : transcript.segments) {
        if (!open) {
            open = s;
        } else if (s.speaker.id == open->speaker.id && s.startTime - open->endTime < maxGap) {
            open->text += QLatin1Char(' ') + s.text;
            open->endTime = s.endTime;
            open->confidence = (open->confidence + s.confidence) * 0.5;
        } else {
            turns << *open;
            open = s;
        }
    }
    turns << *open;
    log(QStringLiteral("Merged %1 segments into %2 turns").arg(transcript.segments.size()).arg(turns.size()), DebugConsole::LogLevel::info);
    DiarizedTranscript out = transcriptOf(turns, transcript.speakers, transcript.audioSourcePath.value_or(QString()), transcript.durationSeconds);
    out.audioSourcePath = transcript.audioSourcePath;
    return out;
}
}
