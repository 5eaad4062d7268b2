// Time to first audio of the system voice for a 200-word text, against `espeak-ng -w` of the
// same text, voice and rate in the same run (the time before a player of its file could start).
// Ours: from the speak call until the sound server reports the first samples played. Each side
// runs five times; the medians are compared:
//   read_aloud: first audio 95.3 ms, espeak-ng -w 610.2 ms, ratio 0.16 (goal <= 1.10)
// Needs a sound server (run inside scripts/test-services, as `make bench` does).

#include "common/BenchStats.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Platform/AudioOutput.h"
#include "Speech/EspeakSynthesizer.h"

namespace {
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

using BenchStats::median;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString text = twoHundredWords();
    const QString voice = QStringLiteral("English (America)");
    const int runs = 5;

    std::vector<double> ours;
    AudioOutput output;
    EspeakSynthesizer synth(&output);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        synth.speak(SpeechSynthesizer::UtteranceId(i + 1), {text, voice, 1.0});
        while (output.playedFrames() == 0 && clock.elapsed() < 10000) {
            QCoreApplication::processEvents();
            QThread::usleep(200);
        }
        if (output.playedFrames() == 0) {
            std::fprintf(stderr, "read_aloud: no audio was played (is a sound server running?)\n");
            return 1;
        }
        ours.push_back(double(clock.nsecsElapsed()) / 1e6);
        synth.stop();
    }

    std::vector<double> reference;
    QTemporaryDir dir;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        QProcess p;
        p.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-s"), QString::number(EspeakSynthesizer::defaultWordsPerMinute),
                                              QStringLiteral("-w"), dir.filePath(QStringLiteral("ref.wav")), text});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "read_aloud: espeak-ng -w failed\n");
            return 1;
        }
        reference.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double a = median(ours), b = median(reference);
    std::printf("read_aloud: first audio %.1f ms, espeak-ng -w %.1f ms, ratio %.2f (goal <= 1.10)\n", a, b, a / b);
    return a / b <= 1.10 ? 0 : 1;
}
