// Two document timings against the reference tools in the same run (medians of three runs):
//   import: PDFParser on a 300-page PDF against `pdftotext` of the same file (goal <= 1.30);
//   export: the audio export of a 200-word text against `espeak-ng -w` of it (goal <= 1.10).
// The PDF is made here with QPdfWriter (offscreen). A run under load on the shared machine:
//   documents import: 300-page PDF 1550.3 ms, pdftotext 1375.2 ms, ratio 1.13 (goal <= 1.30)
//   documents export: 200 words 125.9 ms, espeak-ng -w 186.6 ms, ratio 0.67 (goal <= 1.10)

#include "common/BenchStats.h"
#include <QEventLoop>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Documents/Parsing/DocumentParsers.h"
#include "Documents/Reading/DocumentReaderEngine.h"
#include "Speech/EspeakSynthesizer.h"

namespace {

using BenchStats::median;

template <typename F>
double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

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

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pdf = makePdf(dir.filePath("book.pdf"));
    int status = 0;

    std::vector<double> ours, reference;
    for (int i = 0; i < 3; ++i) {
        bool ok = true;
        ours.push_back(timeMs([&] { ok = PDFParser().parse(pdf).has_value(); }));
        if (!ok) {
            std::fprintf(stderr, "documents: the PDF did not import\n");
            return 1;
        }
        if (!run(QStringLiteral("pdftotext"), {pdf, dir.filePath("book.txt")})) {
            std::fprintf(stderr, "documents: pdftotext failed\n");
            return 1;
        }
        reference.push_back(timeMs([&] { run(QStringLiteral("pdftotext"), {pdf, dir.filePath("book.txt")}); }));
    }
    double a = median(ours), b = median(reference);
    std::printf("documents import: 300-page PDF %.1f ms, pdftotext %.1f ms, ratio %.2f (goal <= 1.30)\n", a, b, a / b);
    status |= a / b <= 1.30 ? 0 : 1;

    QStringList words;
    const QStringList sentence = QStringLiteral("The export renders every section of the document into one file for listening later on").split(' ');
    while (words.size() < 200)
        words << sentence;
    ParsedDocument document;
    DocumentSection section;
    section.content = words.mid(0, 200).join(' ') + QLatin1Char('.');
    document.sections = {section};
    const QString voice = QStringLiteral("English (America)");
    DocumentReaderEngine engine(nullptr, DocumentReadingSettings());
    ours.clear();
    reference.clear();
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        ours.push_back(timeMs([&] {
            QEventLoop loop;
            engine.exportAudio(document, std::nullopt, dir.filePath("ours.wav"), std::nullopt, [&](const DocumentReaderEngine::ExportResult& r) {
                ok = r.has_value();
                loop.quit();
            });
            loop.exec();
        }));
        if (!ok) {
            std::fprintf(stderr, "documents: the export failed\n");
            return 1;
        }
        reference.push_back(timeMs([&] {
            run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-s"), QString::number(EspeakSynthesizer::defaultWordsPerMinute),
                                              QStringLiteral("-w"), dir.filePath("ref.wav"), section.content});
        }));
    }
    a = median(ours);
    b = median(reference);
    std::printf("documents export: 200 words %.1f ms, espeak-ng -w %.1f ms, ratio %.2f (goal <= 1.10)\n", a, b, a / b);
    status |= a / b <= 1.10 ? 0 : 1;
    return status;
}
