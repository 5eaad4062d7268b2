// Two document timings, each a fresh process on both sides (cold against cold), against the
// reference tools in the same run (medians of three runs, taken in turns):
//   import: the whole import a user waits for, in a fresh process of ours (this program with
//           --import-child: the document library parses the 300-page PDF off the main thread,
//           tags it, writes it to its store and lists it) against `pdftotext` of the same file.
//           Both texts must hold the same words in the same order. Goal <= 1.30.
//   export: the audio export of a 200-word document in a fresh process of ours (the program
//           bench_documents_export, export_child.cxx: the reader engine's export to a WAV file)
//           against `espeak-ng -w` of the same text, voice and rate. Both files must hold the same
//           audio; each file is on the disk when its side's time ends. Goal <= 1.10. The median
//           of 21 turns' ratios, the side going first changing each turn, with where our
//           process's time goes beside it. espeak-ng's program makes a test stream on the sound
//           server when it starts, which ours does not (EspeakAudioDevice.cpp); it writes its file
//           at once and has it flushed after, where ours has the disk write it while it is made.
// The PDF is made here with QPdfWriter (offscreen); `bench_documents --write-pdf PATH` writes it
// alone, and `bench_documents --import-child PDF OUT` imports it once (for a profiler).

#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "ExportedText.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "Documents/Library/DocumentManager.h"
#include "Speech/EspeakSynthesizer.h"

namespace {

using BenchStats::median;
constexpr int runs = 3;

QString makePdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    for (int page = 0; page < 300; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(40, 40, QStringLiteral("CHAPTER %1: A PAGE OF TEXT").arg(page + 1));
        for (int line = 0; line < 50; ++line)
            painter.drawText(40, 60 + line * 13, QStringLiteral("Line %1 of page %2 holds a few ordinary words to be read aloud later.").arg(line).arg(page));
    }
    return path;
}

/// Nanoseconds on the monotonic clock, the same in parent and child.
qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

/// Milliseconds of a whole process, start to exit; -1 when it failed. An argument "@spawn" is
/// replaced by the monotonic clock's nanoseconds when the process is started.
double processMs(const QString& program, QStringList arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    for (QString& a : arguments)
        if (a == u"@spawn")
            a = QString::number(monotonicNs());
    p.start(program, arguments);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "documents: %s %s failed\n", qPrintable(program), qPrintable(arguments.join(' ').left(80)));
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

/// The words of a text, in order.
QStringList words(const QString& text) { return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts); }

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The 16-bit samples of a mono PCM WAV file (its "data" chunk).
std::vector<qint16> wavSamples(const QString& path)
{
    const QByteArray wav = readFile(path);
    const qsizetype at = wav.indexOf("data");
    if (at < 0 || at + 8 > wav.size())
        return {};
    std::vector<qint16> samples(size_t((wav.size() - at - 8) / 2));
    std::memcpy(samples.data(), wav.constData() + at + 8, samples.size() * 2);
    return samples;
}

// ---- the children: one fresh process of ours each ----------------------------------------------

/// The stages of one import, in milliseconds since the parent started the child's process.
struct ImportStages {
    static constexpr const char* names[] = {"process start to main", "library opened", "parsed", "tagged", "stored and listed"};
    static constexpr int count = 5;
    double at[count] = {};
};

/// Imports `pdf` as the library does and writes the stored document's text to `out`; the times
/// of its stages (ImportStages, from the library's progress) go to `out`.stages.
int importChild(const QString& pdf, const QString& out, qint64 spawnedNs)
{
    ImportStages stages;
    auto mark = [&](int stage) { stages.at[stage] = double(monotonicNs() - spawnedNs) / 1e6; };
    mark(0);
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    int status = 1;
    DocumentManager library;
    mark(1);
    // The library's progress: 0.6 once parsed, 0.8 once tagged, 1.0 once stored.
    QObject::connect(&library, &DocumentManager::importStateChanged, [&] {
        const double p = library.importProgress();
        if (p >= 0.6 && stages.at[2] == 0)
            mark(2);
        if (p >= 0.8 && stages.at[3] == 0)
            mark(3);
    });
    library.importDocument(pdf, [&](const DocumentManager::ImportResult& imported) {
        mark(4);
        QFile times(out + QStringLiteral(".stages"));
        if (times.open(QIODevice::WriteOnly))
            for (double t : stages.at)
                times.write(QByteArray::number(t, 'f', 3) + '\n');
        if (imported && library.documents().size() == 1) {
            QStringList parts;
            for (const DocumentSection& s : imported->sections)
                parts << s.content; // a section's text begins with its heading
            QFile file(out);
            if (file.open(QIODevice::WriteOnly) && file.write(parts.join(QLatin1Char('\n')).toUtf8()) >= 0)
                status = 0;
        } else {
            std::fprintf(stderr, "the import failed: %s\n", imported ? "not listed" : qPrintable(imported.error().errorDescription()));
        }
        QCoreApplication::exit(status);
    });
    QCoreApplication::exec();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList a;
        for (int i = 0; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    if ((args.size() == 4 || args.size() == 5) && args[1] == u"--import-child") {
        QCoreApplication app(argc, argv);
        return importChild(args[2], args[3], args.size() == 5 ? args[4].toLongLong() : monotonicNs());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (args.size() == 3 && args[1] == u"--write-pdf") {
        // The bench's PDF alone, to profile an import of it (--import-child PDF OUT).
        makePdf(args[2]);
        return 0;
    }
    QTemporaryDir dir;
    const QString pdf = makePdf(dir.filePath("book.pdf"));
    const QString self = QCoreApplication::applicationFilePath();
    int status = 0;

    // import
    std::vector<double> ours, reference;
    std::vector<double> stageMs[ImportStages::count + 1]; // each stage's own time, and the exit
    for (int i = 0; i < runs; ++i) {
        ours.push_back(processMs(self, {QStringLiteral("--import-child"), pdf, dir.filePath("ours.txt"), QStringLiteral("@spawn")}));
        reference.push_back(processMs(QStringLiteral("pdftotext"), {pdf, dir.filePath("book.txt")}));
        if (ours.back() < 0 || reference.back() < 0)
            return 1;
        const QList<QByteArray> at = readFile(dir.filePath("ours.txt.stages")).split('\n');
        double previous = 0;
        for (int s = 0; s < ImportStages::count && s < at.size(); ++s) {
            stageMs[s].push_back(at[s].toDouble() - previous);
            previous = at[s].toDouble();
        }
        stageMs[ImportStages::count].push_back(ours.back() - previous);
    }
    std::printf("documents import, where ours goes (median ms):");
    for (int s = 0; s <= ImportStages::count; ++s)
        std::printf("%s %s %.1f", s ? "," : "", s < ImportStages::count ? ImportStages::names[s] : "exit", median(stageMs[s]));
    std::printf("\n");
    const QStringList oursWords = words(QString::fromUtf8(readFile(dir.filePath("ours.txt"))));
    const QStringList referenceWords = words(QString::fromUtf8(readFile(dir.filePath("book.txt"))));
    if (BenchResult::sameOrFail("documents import", !oursWords.isEmpty() && oursWords == referenceWords,
                                QStringLiteral("%1 words: ").arg(oursWords.size()) + oursWords.mid(0, 40).join(' '),
                                QStringLiteral("%1 words: ").arg(referenceWords.size()) + referenceWords.mid(0, 40).join(' '))) {
        std::printf("documents import: the same %lld words on both sides\n", (long long)oursWords.size());
        BenchResult::record(BenchResult::pairedTime(QStringLiteral("documents import"), ours, reference, 1.30,
                                                    QStringLiteral("a 300-page PDF, fresh processes: ours (parse, tag, store, list) vs pdftotext "
                                                                   "to a text file; median of %1 turns' ratios")
                                                        .arg(runs)));
    } else {
        status = 1;
    }

    // export
    const QString text = exportedText();
    const QString exporter = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_documents_export");
    constexpr int exportTurns = 21; // a fifth of a second each; a disk flush can take ten times its usual time
    ours.clear();
    reference.clear();
    std::vector<double> exportStages[4]; // start, qt, export, exit
    std::vector<double> referenceFlush;
    for (int i = 0; i < exportTurns; ++i) {
        auto runOurs = [&] {
            const qint64 spawned = monotonicNs();
            QProcess p;
            p.setProcessChannelMode(QProcess::SeparateChannels);
            p.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer clock;
            clock.start();
            p.start(exporter, {dir.filePath("ours.wav"), QString::number(spawned)});
            if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                std::fprintf(stderr, "documents: the export failed: %s\n", p.readAllStandardError().constData());
                return -1.0;
            }
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            const QString line = QString::fromUtf8(p.readAllStandardError()).split('\n').filter(QStringLiteral("stages: ")).value(0);
            const QStringList parts = line.mid(8).split(' ', Qt::SkipEmptyParts);
            double sum = 0;
            for (int s = 0; s < 3 && 2 * s + 1 < parts.size(); ++s) {
                exportStages[s].push_back(parts[2 * s + 1].toDouble());
                sum += parts[2 * s + 1].toDouble();
            }
            exportStages[3].push_back(ms - sum);
            return ms;
        };
        // Our export's file is on the disk when the process has ended (it is flushed before the
        // exit); espeak-ng's is not until it is flushed too, here, timed as part of its side.
        auto runReference = [&] {
            const double ms = processMs(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                                                      QString::number(EspeakSynthesizer::defaultWordsPerMinute), QStringLiteral("-w"),
                                                                      dir.filePath("ref.wav"), text});
            if (ms < 0)
                return ms;
            QElapsedTimer clock;
            clock.start();
            const int fd = ::open(QFile::encodeName(dir.filePath("ref.wav")).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::fsync(fd) != 0)
                return -1.0;
            ::close(fd);
            const double flush = double(clock.nsecsElapsed()) / 1e6;
            referenceFlush.push_back(flush);
            return ms + flush;
        };
        if (i % 2 == 0) {
            ours.push_back(runOurs());
            reference.push_back(runReference());
        } else {
            reference.push_back(runReference());
            ours.push_back(runOurs());
        }
        if (ours.back() < 0 || reference.back() < 0)
            return 1;
    }
    std::printf("documents export, where ours goes (median ms): start %.1f, qt %.1f, export %.1f, exit (with the file's flush) %.1f; "
                "the reference's flush of its file %.1f\n",
                median(exportStages[0]), median(exportStages[1]), median(exportStages[2]), median(exportStages[3]), median(referenceFlush));
    // Ours writes espeak-ng's own 16-bit samples; one step apart is still taken as the same sound.
    const std::vector<qint16> a = wavSamples(dir.filePath("ours.wav")), b = wavSamples(dir.filePath("ref.wav"));
    const bool same = BenchResult::sameSound(a, b, 1);
    if (BenchResult::sameOrFail("documents export", same, QStringLiteral("%1 samples").arg(a.size()), QStringLiteral("%1 samples").arg(b.size()))) {
        std::printf("documents export: the same %zu samples on both sides\n", a.size());
        BenchResult::record(BenchResult::pairedTime(QStringLiteral("documents export"), ours, reference, 1.10,
                                                    QStringLiteral("200 words to a WAV file, fresh processes: ours (the reader's export) vs "
                                                                   "espeak-ng -w, each file flushed to disk; median of %1 turns' ratios")
                                                        .arg(exportTurns)));
    } else {
        status = 1;
    }
    return status;
}
