#include "Meetings/MeetingTranscription.h"

#include "Base/DebugConsole.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Meetings/StretchReader.h"
#include "Platform/BackgroundWork.h"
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

namespace {
/// One run of `transcribeSpeakerSegments`. The stretches are read on the work pool, one at a
/// time and the next while the one before is heard; they are handed over, heard and reported on
/// the caller's thread, in the segments' order.
class SegmentRun : public std::enable_shared_from_this<SegmentRun> {
public:
    using Done = std::function<void(std::expected<DiarizedTranscript, QString>)>;
    SegmentRun(const QString& audioPath, const QList<SpeakerSegment>& segments, const Recognize& recognize, const Progress& progress,
               Done done, std::stop_token stop)
        : m_audioPath(audioPath), m_segments(segments), m_table(speakerTable(segments)), m_recognize(recognize), m_progress(progress),
          m_done(std::move(done)), m_stop(std::move(stop))
    {
    }

    /// Reads the next stretch worth hearing (none left: only the file is opened, so an unreadable
    /// recording fails the run whatever its segments).
    void fetch()
    {
        const qsizetype n = m_segments.size();
        while (m_toRead < n && stretchSamples(m_segments[m_toRead]) <= kMinStretchSamples)
            ++m_toRead;
        const qsizetype index = m_toRead < n ? m_toRead++ : -1;
        const auto [from, to] = index < 0 ? std::pair<size_t, size_t>{0, 0} : bounds(m_segments[index]);
        BackgroundWork::run<Fetched>(
            m_home.get(),
            [reader = m_reader, path = m_audioPath, index, from, to, stop = m_stop]() -> Fetched {
                if (!*reader) {
                    auto opened = StretchReader::open(path);
                    if (!opened)
                        return {index, std::unexpected(opened.error())};
                    *reader = std::move(*opened);
                }
                if (index < 0)
                    return {index, std::vector<float>{}};
                return {index, (*reader)->read(from, to, stop)};
            },
            [self = shared_from_this()](Fetched fetched) {
                self->m_ahead = std::move(fetched);
                self->advance();
            });
    }

private:
    struct Fetched {
        qsizetype index = -1; ///< the segment whose stretch it is; -1 when none was left to read
        std::expected<std::vector<float>, QString> samples;
    };

    static std::pair<size_t, size_t> bounds(const SpeakerSegment& seg)
    {
        return {size_t(std::max(0.0, seg.startTime * kSampleRate)), size_t(std::max(0.0, seg.endTime * kSampleRate))};
    }
    static size_t stretchSamples(const SpeakerSegment& seg)
    {
        const auto [s, e] = bounds(seg);
        return e > s ? e - s : 0;
    }

    void report(const QString& message, double fraction)
    {
        if (m_progress)
            m_progress(message, fraction);
    }

    /// Hands over the stretch read, once the one before it is heard.
    void advance()
    {
        if (m_recognizing || !m_done)
            return;
        if (m_stop.stop_requested()) {
            finish(std::unexpected(QStringLiteral("Cancelled")));
            return;
        }
        if (!m_ahead)
            return;
        const qsizetype n = m_segments.size();
        // The segments before it were too short to hear.
        for (const qsizetype upTo = m_ahead->index < 0 ? n : m_ahead->index; m_next < upTo; ++m_next)
            report(QStringLiteral("Transcribing speaker ") + m_segments[m_next].speakerId + QStringLiteral("..."), double(m_next) / double(n));
        Fetched fetched = std::move(*m_ahead);
        m_ahead.reset();
        if (!fetched.samples) {
            finish(std::unexpected(fetched.samples.error()));
            return;
        }
        if (fetched.index < 0) {
            report(QStringLiteral("Speaker transcription complete"), 1.0);
            finish(transcriptOf(m_out, sortedSpeakers(m_table), m_audioPath, m_segments.isEmpty() ? 0 : m_segments.last().endTime));
            return;
        }
        const qsizetype i = m_next++;
        report(QStringLiteral("Transcribing speaker ") + m_segments[i].speakerId + QStringLiteral("..."), double(i) / double(n));
        std::vector<float> stretch = std::move(*fetched.samples);
        // A stretch the recording's end cut short is skipped as a short one.
        if (stretch.size() <= kMinStretchSamples) {
            fetch();
            return;
        }
        m_recognizing = true;
        fetch();
        m_recognize(std::move(stretch), [self = shared_from_this(), i](std::expected<QString, QString> text) {
            const SpeakerSegment& seg = self->m_segments[i];
            if (!text) {
                log(QStringLiteral("Failed to transcribe segment: ") + text.error(), DebugConsole::LogLevel::warning);
            } else if (const QString trimmed = text->trimmed(); !trimmed.isEmpty()) {
                DiarizedSegment d;
                d.speaker = self->m_table.value(seg.speakerId);
                d.text = trimmed;
                d.startTime = seg.startTime;
                d.endTime = seg.endTime;
                d.confidence = 1.0;
                self->m_out << d;
            }
            self->m_recognizing = false;
            self->advance();
        });
    }

    void finish(std::expected<DiarizedTranscript, QString> outcome)
    {
        if (auto done = std::exchange(m_done, nullptr))
            done(std::move(outcome));
    }

    QString m_audioPath;
    QList<SpeakerSegment> m_segments;
    QHash<QString, Speaker> m_table;
    Recognize m_recognize;
    Progress m_progress;
    Done m_done;
    std::stop_token m_stop;
    std::unique_ptr<QObject> m_home = std::make_unique<QObject>(); ///< on the caller's thread
    /// Used by one pool task at a time: each is started after the one before has answered.
    std::shared_ptr<std::unique_ptr<StretchReader>> m_reader = std::make_shared<std::unique_ptr<StretchReader>>();
    QList<DiarizedSegment> m_out;
    qsizetype m_next = 0;   ///< the next segment to hand over
    qsizetype m_toRead = 0; ///< the next segment to read
    bool m_recognizing = false;
    std::optional<Fetched> m_ahead;
};
}

void transcribeSpeakerSegments(const QString& audioPath, const QList<SpeakerSegment>& segments, const Recognize& recognize,
                               const Progress& progress, std::function<void(std::expected<DiarizedTranscript, QString>)> done,
                               std::stop_token stop)
{
    // The run keeps itself alive through its pending read or recognition.
    std::make_shared<SegmentRun>(audioPath, segments, recognize, progress, std::move(done), std::move(stop))->fetch();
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
