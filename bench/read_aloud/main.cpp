// Time to first audio of the system voice for a 200-word text, the same thing measured on both
// sides, in two ways:
//   cold: a fresh process of ours (this program with --cold-child: Qt, the speech output, the
//         synthesizer, the speak call the app makes) until its first 4 KiB of audio (2048
//         samples) are queued to the sound server, against a fresh `espeak-ng --stdout` until
//         its first 4 KiB of audio reach its standard output (its stdio buffer holds that much
//         before the first write). The headline.
//   warm: our loaded synthesizer's speak call in this process (a new speech stream, the worker
//         thread, the first blocks queued) until 2048 samples are queued, against espeak-ng's
//         library called warm in this process (espeak_Synth until its callback has had 2048
//         samples).
// Same voice (en-us), rate (175 words per minute), pitch and volume on both sides. Before the
// timings both sides make the whole text once and must give the same samples, or the run fails.
// Each figure is the median of five runs per side, taken in turns. Needs a sound server (run
// inside scripts/test-services, as `make bench` does).

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include <espeak-ng/speak_lib.h>

#include "Platform/AudioOutput.h"
#include "Speech/EspeakSynthesizer.h"

namespace {

constexpr qint64 firstAudioSamples = 2048; // 4 KiB of 16-bit audio
constexpr int runs = 5;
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

/// Ours, cold: the app's speak call in this fresh process; one byte on standard output once the
/// first audio is queued to the sound server, then the process ends.
int coldChild(const QString& text)
{
    AudioOutput output;
    EspeakSynthesizer synth(&output);
    synth.speak(1, utterance(text));
    QElapsedTimer clock;
    clock.start();
    while (output.queuedFrames() < firstAudioSamples && clock.elapsed() < 30000)
        QThread::usleep(100);
    if (output.queuedFrames() < firstAudioSamples)
        return 1;
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "A", 1);
    ::_exit(0); // the rest of the reading is not measured
}

/// Milliseconds from starting a process until `bytes` bytes have come on its standard output.
double firstBytesMs(const QString& program, const QStringList& arguments, qint64 bytes)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(program, arguments);
    qint64 got = 0;
    while (got < bytes && p.waitForReadyRead(30000))
        got += p.readAllStandardOutput().size();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    p.kill();
    p.waitForFinished(10000);
    return got >= bytes ? ms : -1;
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

/// espeak-ng's library called warm, on this thread: until its callback has had the first audio.
qint64 g_librarySamples = 0;
int libraryCallback(short*, int count, espeak_EVENT*)
{
    g_librarySamples += std::max(count, 0);
    return g_librarySamples >= firstAudioSamples ? 1 : 0;
}

double libraryWarmMs(const QByteArray& text)
{
    QElapsedTimer clock;
    clock.start();
    espeak_SetSynthCallback(&libraryCallback);
    espeak_SetVoiceByName(voice);
    espeak_SetParameter(espeakRATE, EspeakSynthesizer::defaultWordsPerMinute, 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    g_librarySamples = 0;
    espeak_Synth(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return g_librarySamples >= firstAudioSamples ? ms : -1;
}

using BenchStats::median;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString text = twoHundredWords();
    if (app.arguments().contains(QStringLiteral("--cold-child")))
        return coldChild(text);

    // The same work: both sides make the same samples of the whole text (the tool's file ends
    // with a pause of its own).
    const std::vector<qint16> ours = ourSamples(text), reference = referenceSamples(text);
    if (!BenchResult::sameOrFail("read_aloud", BenchResult::sameSound(ours, reference),
                                 QStringLiteral("%1 samples").arg(ours.size()), QStringLiteral("%1 samples (espeak-ng --stdout)").arg(reference.size())))
        return 1;
    std::printf("read_aloud: both sides make the same %zu samples of the 200-word text\n", ours.size());

    std::vector<double> oursCold, referenceCold, oursWarm, libraryWarm;
    const QString self = QCoreApplication::applicationFilePath();
    for (int i = 0; i < runs; ++i) {
        oursCold.push_back(firstBytesMs(self, {QStringLiteral("--cold-child")}, 1));
        referenceCold.push_back(firstBytesMs(QStringLiteral("espeak-ng"), espeakArguments(text), 44 + 2 * firstAudioSamples));
        if (oursCold.back() < 0 || referenceCold.back() < 0) {
            std::fprintf(stderr, "read_aloud: a cold run gave no audio (is a sound server running?)\n");
            return 1;
        }
    }

    AudioOutput output;
    EspeakSynthesizer synth(&output);
    const QByteArray utf8 = text.toUtf8();
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        synth.speak(SpeechSynthesizer::UtteranceId(i + 1), utterance(text));
        while (output.queuedFrames() < firstAudioSamples && clock.elapsed() < 10000)
            QThread::usleep(100);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (output.queuedFrames() < firstAudioSamples) {
            std::fprintf(stderr, "read_aloud: no audio was queued (is a sound server running?)\n");
            return 1;
        }
        synth.stop();
        EspeakSynthesizer::outputRate(); // waits until the stopped synthesis has let go of espeak-ng
        const double library = libraryWarmMs(utf8);
        if (i == 0)
            continue; // the first speak loads the voice and opens the sound server connection
        oursWarm.push_back(ms);
        libraryWarm.push_back(library);
    }

    BenchResult::record(BenchResult::time(QStringLiteral("read_aloud cold"), median(oursCold), median(referenceCold), 1.10,
                                          QStringLiteral("fresh process to the first 4 KiB of audio: ours (Qt, speech output, speak) queued "
                                                         "to the sound server vs espeak-ng --stdout on its output; median of %1")
                                              .arg(runs)));
    BenchResult::record(BenchResult::time(QStringLiteral("read_aloud warm"), median(oursWarm), median(libraryWarm), 1.10,
                                          QStringLiteral("loaded, in process, to the first 2048 samples: our speak (new stream, worker, "
                                                         "queue) vs espeak_Synth's callback; median of %1")
                                              .arg(runs)));
    return 0;
}
