// Memory while a long text is read aloud: a 500,000-character text given to the app's reading
// path (the read-aloud engine with the system voice, playing through the speech output into
// the default sink) in a fresh process of ours, against the same text spoken by the espeak-ng
// program into a pipe (`espeak-ng --stdout`, its samples read and dropped). Each side runs for
// the same time; the figure is the peak resident memory (VmHWM):
//   ours       what the reading adds to our process's peak over its idle (Qt, the speech
//              output and the engine made, the voices listed, nothing spoken yet);
//   reference  espeak-ng's whole peak.
// Goals: ours within 1.5x of the reference, and under 150 MB above idle. Needs a sound server
// (run inside scripts/test-services, as `make bench` does).
//   bench_read_aloud_memory [SECONDS]               each side reads SECONDS (default 20)
//   bench_read_aloud_memory --child SECONDS FILE    our side: prints "idle PEAK_KB" at the end

#include "common/BenchResult.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <csignal>
#include <unistd.h>

#include "Platform/AudioOutput.h"
#include "Speech/EspeakSynthesizer.h"
#include "Speech/ReadAloudEngine.h"

namespace {

constexpr qsizetype textLength = 500000;

QString longText()
{
    const QString sentence = QStringLiteral("A long text is read aloud from its first sentence to its last, at the pace of the listener. ");
    QString text;
    text.reserve(textLength + sentence.size());
    while (text.size() < textLength)
        text += sentence;
    text.truncate(textLength);
    return text;
}

// A field of /proc/PID/status in kB, or -1.
qint64 statusKB(qint64 pid, const char* field)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int child(double seconds, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    ReadAloudEngine engine;
    if (!engine.unavailableReason().isEmpty()) {
        std::fprintf(stderr, "cannot read aloud: %s\n", qPrintable(engine.unavailableReason()));
        return 2;
    }
    engine.synthesizer().installedVoices();
    AudioOutput::shared().prepare();
    QCoreApplication::processEvents();
    const qint64 idle = statusKB(0, "VmRSS:");
    engine.speak(text, std::nullopt, false);
    QTimer::singleShot(qint64(seconds * 1000), qApp, &QCoreApplication::quit);
    qApp->exec();
    const qint64 played = AudioOutput::shared().playedFrames();
    const qint64 peak = statusKB(0, "VmHWM:");
    engine.stop();
    std::printf("%lld %lld %lld\n", (long long)idle, (long long)peak, (long long)played);
    std::fflush(stdout);
    if (played <= 0) {
        std::fprintf(stderr, "nothing was played\n");
        return 3;
    }
    return 0;
}

// espeak-ng speaking the text into a pipe that is read and dropped for `seconds`; its peak in kB.
qint64 reference(double seconds, const QString& path, qint64* bytes)
{
    QProcess espeak;
    espeak.setProcessChannelMode(QProcess::SeparateChannels);
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                                QString::number(EspeakSynthesizer::defaultWordsPerMinute), QStringLiteral("--stdout"),
                                                QStringLiteral("-f"), path});
    if (!espeak.waitForStarted(10000))
        return -1;
    QElapsedTimer clock;
    clock.start();
    qint64 peak = -1;
    *bytes = 0;
    while (clock.elapsed() < qint64(seconds * 1000) && espeak.state() == QProcess::Running) {
        espeak.waitForReadyRead(100);
        *bytes += espeak.readAllStandardOutput().size();
        peak = std::max(peak, statusKB(espeak.processId(), "VmHWM:"));
    }
    espeak.kill();
    espeak.waitForFinished(5000);
    return peak;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--child"))
        return child(args[2].toDouble(), args[3]);
    const double seconds = args.size() >= 2 ? args[1].toDouble() : 20.0;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(longText().toUtf8()) <= 0)
        return 2;
    file.close();

    QProcess ours;
    ours.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(seconds), path});
    if (!ours.waitForFinished(int(seconds * 1000) + 120000) || ours.exitCode() != 0) {
        std::fprintf(stderr, "our side failed: %s\n", ours.readAllStandardError().constData());
        return 1;
    }
    // The figures are the last line (the services may log before them).
    const QList<QByteArray> figures = ours.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    if (figures.size() != 3) {
        std::fprintf(stderr, "our side printed no figures\n");
        return 1;
    }
    const double idleMB = figures[0].toDouble() / 1024, peakMB = figures[1].toDouble() / 1024;
    const double playedSeconds = figures[2].toDouble() / 22050;
    qint64 bytes = 0;
    const qint64 referenceKB = reference(seconds, path, &bytes);
    if (referenceKB <= 0 || bytes <= 0) {
        std::fprintf(stderr, "espeak-ng made nothing\n");
        return 1;
    }
    const double referenceMB = double(referenceKB) / 1024, grownMB = peakMB - idleMB;
    std::printf("ours: idle %.1f MB, peak %.1f MB over %.0f s (%.1f s heard); espeak-ng: peak %.1f MB (%.1f s of speech made)\n",
                idleMB, peakMB, seconds, playedSeconds, referenceMB, double(bytes) / 2 / 22050);
    const QString compared = QStringLiteral("a 500,000-character text read aloud for %1 s: our reading path's peak above idle, "
                                            "espeak-ng --stdout into a pipe").arg(seconds);
    BenchResult::record({QStringLiteral("read_aloud_memory peak"), grownMB, referenceMB, QStringLiteral("MB"),
                                    grownMB / referenceMB, 1.5, BenchResult::Goal::atMost, compared});
    BenchResult::record({QStringLiteral("read_aloud_memory above idle"), grownMB, 150, QStringLiteral("MB"), grownMB / 150, 1.0,
                               BenchResult::Goal::atMost, QStringLiteral("our reading path's peak above idle, against 150 MB")});
    return 0;
}
