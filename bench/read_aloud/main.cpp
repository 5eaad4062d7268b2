// Time to first audio of the system voice for a 200-word text: until its first 2048 samples
// (4 KiB of 16-bit audio) are written to the sound server, on a playback stream of the default
// sink, the same work on both sides, in two ways:
//   cold: a fresh process of ours (this program with --cold-child: Qt, the speech output, the
//         synthesizer, the speak call the app makes) against a fresh bare program of espeak-ng's
//         library and the sound server's library (bare_reference.c: espeak-ng started, a
//         pa_simple playback stream opened, each block written as it is made) that starts Qt
//         first, as every Qt program does (Qt Core loaded, its application object made: about
//         7 ms of a 25 ms figure on this machine, work the plain C program does not do; that
//         one is shown beside it for scale). The headline.
//   warm: our loaded synthesizer's speak call in this process (its speech stream, worker thread
//         and queue) against espeak-ng's library called warm in this process, writing each block
//         to a playback stream of its own that it opens on a connection made beforehand.
// Same voice (en-us), rate (175 words per minute), pitch and volume on both sides. Before the
// timings both sides make the whole text once and must give the same samples, or the run fails.
// Each figure is the median of 15 turns (cold) or 31 (warm), the side that goes first changing
// each turn. Ours is seen from the thread that asked, polling every 50 us with a timer slack of
// 1 us (the default 50 us slack let a poll see the samples up to 0.1 ms late, a twentieth of the
// warm figure), while the bare side is timed where it writes. Beside
// each, where the time goes on both sides (medians), and, for scale, `espeak-ng --stdout` to its
// first 4 KiB on a pipe. Needs a sound server (run inside scripts/test-services, as `make bench`
// does).
//   bench_read_aloud --cold-child SPAWN_NS   one cold run of ours (stages on standard error)

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

#include <espeak-ng/speak_lib.h>
#include <pulse/pulseaudio.h>

#include "Platform/AudioOutput.h"
#include "Speech/EspeakSynthesizer.h"

namespace {

constexpr qint64 firstAudioSamples = 2048; // 4 KiB of 16-bit audio
constexpr int turns = 15;     // cold: three fresh processes a turn
constexpr int warmTurns = 31; // a few milliseconds each
const char* const voice = "en-us";

QString twoHundredWords()
{
    const QStringList sentence = QStringLiteral(
        "Reading aloud should start quickly so that the listener hears the first words of a long text "
        "while the rest of it is still being prepared by the speech synthesizer in the background").split(' ');
    QStringList words;
    while (words.size() < 200)
        words << sentence;
    words = words.mid(0, 200);
    return words.join(' ') + QLatin1Char('.');
}

SpeechSynthesizer::Utterance utterance(const QString& text)
{
    SpeechSynthesizer::Utterance u;
    u.text = text;
    u.voiceIdentifier = QString::fromLatin1(voice);
    u.rate = 1.0;
    return u;
}

QStringList espeakArguments(const QString& text)
{
    return {QStringLiteral("-v"), QString::fromLatin1(voice), QStringLiteral("-s"), QString::number(EspeakSynthesizer::defaultWordsPerMinute),
            QStringLiteral("--stdout"), text};
}

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

/// Ours, cold: the app's speak call in this fresh process; one byte on standard output once the
/// first audio is written to the sound server, then the process ends. Its stages go to standard
/// error first, in milliseconds: from the spawn to main, Qt's application object, the speak
/// call's return, the first 2048 samples written.
int coldChild(qint64 spawnedNs)
{
    const qint64 atMain = monotonicNs();
    int argc = 1;
    char name[] = "bench_read_aloud";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const qint64 atQt = monotonicNs();
    ::prctl(PR_SET_TIMERSLACK, 1000UL);
    AudioOutput output;
    EspeakSynthesizer synth(&output);
    synth.speak(1, utterance(twoHundredWords()));
    const qint64 atSpoken = monotonicNs();
    QElapsedTimer clock;
    clock.start();
    while (output.writtenFrames() < firstAudioSamples && clock.elapsed() < 30000)
        QThread::usleep(50);
    if (output.writtenFrames() < firstAudioSamples)
        return 1;
    const qint64 atFirst = monotonicNs();
    std::fprintf(stderr, "stages: start %.2f qt %.2f speak %.2f first %.2f\n", double(atMain - spawnedNs) / 1e6, double(atQt - atMain) / 1e6,
                 double(atSpoken - atQt) / 1e6, double(atFirst - atSpoken) / 1e6);
    std::fflush(stderr);
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "A", 1);
    ::_exit(0); // the rest of the reading is not measured
}

struct ColdRun {
    double ms = -1;
    QList<double> stages; ///< as the process printed them
};

/// From starting a process until `bytes` bytes have come on its standard output; the stages it
/// printed on standard error. An argument "@spawn" becomes the monotonic clock's nanoseconds.
ColdRun firstBytes(const QString& program, QStringList arguments, qint64 bytes)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    for (QString& a : arguments)
        if (a == u"@spawn")
            a = QString::number(monotonicNs());
    clock.start();
    p.start(program, arguments);
    qint64 got = 0;
    while (got < bytes && p.waitForReadyRead(30000))
        got += p.readAllStandardOutput().size();
    ColdRun run;
    run.ms = got >= bytes ? double(clock.nsecsElapsed()) / 1e6 : -1;
    p.waitForFinished(10000);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
    for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split('\n'))
        if (line.startsWith(QLatin1String("stages: "))) {
            const QStringList parts = line.mid(8).split(' ', Qt::SkipEmptyParts);
            for (qsizetype i = 1; i < parts.size(); i += 2)
                run.stages << parts[i].toDouble();
        }
    return run;
}

/// The samples of the whole text as espeak-ng's tool writes them (its WAV on standard output).
std::vector<qint16> referenceSamples(const QString& text)
{
    QProcess p;
    p.start(QStringLiteral("espeak-ng"), espeakArguments(text));
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QByteArray wav = p.readAllStandardOutput();
    if (wav.size() < 44)
        return {};
    std::vector<qint16> samples(size_t((wav.size() - 44) / 2));
    std::memcpy(samples.data(), wav.constData() + 44, samples.size() * 2);
    return samples;
}

/// Ours, the whole text, as 16-bit samples (espeak-ng's own values).
std::vector<qint16> ourSamples(const QString& text)
{
    std::vector<qint16> samples;
    const auto made = EspeakSynthesizer::synthesize(utterance(text), [&](const std::vector<float>& block, const auto&) {
        for (float s : block)
            samples.push_back(qint16(std::lround(s * 32768.0f)));
        return true;
    });
    return made ? samples : std::vector<qint16>{};
}

/// The warm reference: espeak-ng's library and a connection of the sound server's library of its
/// own (a threaded main loop), used the plain way: per utterance a new playback stream, waited
/// for, then espeak_Synth writing each block to it.
class BareWarm {
public:
    bool connect()
    {
        m_loop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "bare reference");
        pa_context_set_state_callback(m_context, [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
                                      m_loop);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        pa_threaded_mainloop_lock(m_loop);
        while (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) && pa_context_get_state(m_context) != PA_CONTEXT_READY)
            pa_threaded_mainloop_wait(m_loop);
        const bool ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(m_loop);
        return ready;
    }
    ~BareWarm()
    {
        if (m_loop)
            pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }
    /// Milliseconds until the first 2048 samples are written; `streamMs` gets the stream's part.
    double run(const QByteArray& text, double* streamMs)
    {
        QElapsedTimer clock;
        clock.start();
        const pa_sample_spec format{PA_SAMPLE_S16LE, uint32_t(EspeakSynthesizer::outputRate().value_or(22050)), 1};
        pa_threaded_mainloop_lock(m_loop);
        m_stream = pa_stream_new(m_context, "bare reference", &format, nullptr);
        pa_stream_set_state_callback(m_stream, [](pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
                                     m_loop);
        pa_stream_connect_playback(m_stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr);
        while (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)) && pa_stream_get_state(m_stream) != PA_STREAM_READY)
            pa_threaded_mainloop_wait(m_loop);
        const bool ready = pa_stream_get_state(m_stream) == PA_STREAM_READY;
        pa_threaded_mainloop_unlock(m_loop);
        *streamMs = double(clock.nsecsElapsed()) / 1e6;
        double ms = -1;
        if (ready) {
            s_self = this;
            m_written = 0;
            espeak_SetSynthCallback(&BareWarm::onSynth);
            espeak_SetVoiceByName(voice);
            espeak_SetParameter(espeakRATE, EspeakSynthesizer::defaultWordsPerMinute, 0);
            espeak_SetParameter(espeakPITCH, 50, 0);
            espeak_SetParameter(espeakVOLUME, 100, 0);
            espeak_Synth(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
            if (m_written >= firstAudioSamples)
                ms = double(clock.nsecsElapsed()) / 1e6;
        }
        pa_threaded_mainloop_lock(m_loop);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        pa_threaded_mainloop_unlock(m_loop);
        return ms;
    }

private:
    static int onSynth(short* wav, int count, espeak_EVENT*)
    {
        BareWarm* self = s_self;
        if (count > 0) {
            pa_threaded_mainloop_lock(self->m_loop);
            pa_stream_write(self->m_stream, wav, size_t(count) * 2, nullptr, 0, PA_SEEK_RELATIVE);
            pa_threaded_mainloop_unlock(self->m_loop);
            self->m_written += count;
        }
        return self->m_written >= firstAudioSamples ? 1 : 0;
    }
    static inline BareWarm* s_self = nullptr;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    qint64 m_written = 0;
};

using BenchStats::median;

/// The medians of each stage over the runs.
QStringList stageMedians(const std::vector<QList<double>>& runs, const QStringList& names)
{
    QStringList out;
    for (qsizetype s = 0; s < names.size(); ++s) {
        std::vector<double> v;
        for (const auto& r : runs)
            if (s < r.size())
                v.push_back(r[s]);
        out << QStringLiteral("%1 %2").arg(names[s]).arg(median(v), 0, 'f', 2);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--cold-child") == 0)
        return coldChild(QByteArray(argv[2]).toLongLong());
    QCoreApplication app(argc, argv);
    const QString text = twoHundredWords();

    // The same work: both sides make the same samples of the whole text (the tool's file ends
    // with a pause of its own).
    const std::vector<qint16> ours = ourSamples(text), reference = referenceSamples(text);
    if (!BenchResult::sameOrFail("read_aloud", BenchResult::sameSound(ours, reference),
                                 QStringLiteral("%1 samples").arg(ours.size()), QStringLiteral("%1 samples (espeak-ng --stdout)").arg(reference.size())))
        return 1;
    std::printf("read_aloud: both sides make the same %zu samples of the 200-word text\n", ours.size());

    // Cold.
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_read_aloud_bare");
    const QString bareQt = bare + QStringLiteral("_qt");
    std::vector<double> oursCold, bareCold, plainCold, toolCold;
    std::vector<QList<double>> oursStages, bareStages;
    auto runBare = [&](const QString& program) {
        return firstBytes(program, {text, QString::number(EspeakSynthesizer::defaultWordsPerMinute), QStringLiteral("--stages")}, 1);
    };
    for (int i = 0; i < turns; ++i) {
        auto runOurs = [&] { return firstBytes(self, {QStringLiteral("--cold-child"), QStringLiteral("@spawn")}, 1); };
        const bool oursFirst = i % 2 == 0;
        const ColdRun a = oursFirst ? runOurs() : runBare(bareQt);
        const ColdRun b = oursFirst ? runBare(bareQt) : runOurs();
        const ColdRun& o = oursFirst ? a : b;
        const ColdRun& r = oursFirst ? b : a;
        const ColdRun plain = runBare(bare);
        const ColdRun tool = firstBytes(QStringLiteral("espeak-ng"), espeakArguments(text), 44 + 2 * firstAudioSamples);
        if (o.ms < 0 || r.ms < 0 || plain.ms < 0 || tool.ms < 0) {
            std::fprintf(stderr, "read_aloud: a cold run gave no audio (is a sound server running?)\n");
            return 1;
        }
        oursCold.push_back(o.ms);
        bareCold.push_back(r.ms);
        plainCold.push_back(plain.ms);
        toolCold.push_back(tool.ms);
        oursStages.push_back(o.stages);
        bareStages.push_back(r.stages);
    }
    std::printf("read_aloud cold, where the time goes (median ms): ours %.2f: %s; bare with Qt's start %.2f: %s, and the rest the process's "
                "start; for scale the bare C program without Qt %.2f, espeak-ng --stdout to a pipe %.2f\n",
                median(oursCold), qPrintable(stageMedians(oursStages, {"start", "qt", "speak", "first"}).join(", ")), median(bareCold),
                qPrintable(stageMedians(bareStages, {"qt", "espeak", "stream", "first"}).join(", ")), median(plainCold), median(toolCold));

    // Warm.
    ::prctl(PR_SET_TIMERSLACK, 1000UL);
    AudioOutput output;
    EspeakSynthesizer synth(&output);
    BareWarm bareWarm;
    if (!bareWarm.connect()) {
        std::fprintf(stderr, "read_aloud: no sound server answers\n");
        return 1;
    }
    const QByteArray utf8 = text.toUtf8();
    std::vector<double> oursWarm, bareWarmMs;
    std::vector<QList<double>> oursWarmStages, bareWarmStages;
    auto ourWarmRun = [&](SpeechSynthesizer::UtteranceId id, QList<double>* stages) {
        QElapsedTimer clock;
        clock.start();
        synth.speak(id, utterance(text));
        const double spoken = double(clock.nsecsElapsed()) / 1e6;
        double first = -1;
        while (output.writtenFrames() < firstAudioSamples && clock.elapsed() < 10000) {
            if (first < 0 && output.writtenFrames() > 0)
                first = double(clock.nsecsElapsed()) / 1e6;
            QThread::usleep(50);
        }
        const double ms = output.writtenFrames() >= firstAudioSamples ? double(clock.nsecsElapsed()) / 1e6 : -1;
        synth.stop();
        EspeakSynthesizer::outputRate(); // waits until the stopped synthesis has let go of espeak-ng
        *stages = {spoken, (first < 0 ? ms : first) - spoken, ms - (first < 0 ? ms : first)};
        return ms;
    };
    for (int i = 0; i <= warmTurns; ++i) {
        QList<double> stages;
        double streamMs = 0;
        const bool oursFirst = i % 2 == 0;
        double o = -1, r = -1;
        if (oursFirst) {
            o = ourWarmRun(SpeechSynthesizer::UtteranceId(i + 1), &stages);
            r = bareWarm.run(utf8, &streamMs);
        } else {
            r = bareWarm.run(utf8, &streamMs);
            o = ourWarmRun(SpeechSynthesizer::UtteranceId(i + 1), &stages);
        }
        if (o < 0 || r < 0) {
            std::fprintf(stderr, "read_aloud: no audio was written (is a sound server running?)\n");
            return 1;
        }
        if (i == 0)
            continue; // the first speak loads the voice and opens the sound server connection
        oursWarm.push_back(o);
        bareWarmMs.push_back(r);
        oursWarmStages.push_back(stages);
        bareWarmStages.push_back({streamMs, r - streamMs});
    }
    std::printf("read_aloud warm, where the time goes (median ms): ours %.2f: %s; bare %.2f: %s\n", median(oursWarm),
                qPrintable(stageMedians(oursWarmStages, {"speak call", "to the first samples written", "to 2048 written"}).join(", ")),
                median(bareWarmMs), qPrintable(stageMedians(bareWarmStages, {"stream", "synthesis to 2048 written"}).join(", ")));

    BenchResult::record(BenchResult::pairedTime(QStringLiteral("read_aloud cold"), oursCold, bareCold, 1.10,
                                                QStringLiteral("fresh process until the first 2048 samples are written to a playback stream of the "
                                                               "sound server: ours (Qt, speech output, speak) vs a bare program of espeak-ng's and "
                                                               "libpulse's libraries that starts Qt first; median of %1 turns' ratios")
                                                    .arg(turns)));
    BenchResult::record(BenchResult::pairedTime(QStringLiteral("read_aloud warm"), oursWarm, bareWarmMs, 1.10,
                                                QStringLiteral("loaded, in process, until the first 2048 samples are written to a new playback "
                                                               "stream: our speak (stream, worker, queue) vs espeak_Synth writing to a libpulse "
                                                               "stream of its own; median of %1 turns' ratios")
                                                    .arg(warmTurns)));
    return 0;
}
