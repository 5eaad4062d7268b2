// The documents bench's audio export, as a fresh process of its own: the reader engine's export
// of the 200-word document to a WAV file, exactly as the app makes it, in a program that links
// what the export uses (the documents layer and the layers below it) and nothing of the bench's
// own (its PDF writer, the importer). Its stages go to standard error, in milliseconds:
//   stages: start S qt Q export E
// (start: from the spawn, given as the monotonic clock's nanoseconds, to main; qt: the
// application object; export: the export call to its completion; the parent adds the exit).
//   bench_documents_export OUT.wav SPAWN_NS

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <ctime>

#include "Documents/Reading/DocumentReaderEngine.h"
#include "ExportedText.h"

namespace {
qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}

int main(int argc, char** argv)
{
    const qint64 atMain = monotonicNs();
    if (argc != 3)
        return 2;
    const qint64 spawned = QByteArray(argv[2]).toLongLong();
    QCoreApplication app(argc, argv);
    const qint64 atQt = monotonicNs();
    ParsedDocument document;
    DocumentSection section;
    section.content = exportedText();
    document.sections = {section};
    DocumentReaderEngine engine(nullptr, DocumentReadingSettings());
    int status = 1;
    engine.exportAudio(document, std::nullopt, QString::fromLocal8Bit(argv[1]), std::nullopt, [&](const DocumentReaderEngine::ExportResult& r) {
        status = r.has_value() ? 0 : 1;
        QCoreApplication::exit(status);
    });
    QCoreApplication::exec();
    std::fprintf(stderr, "stages: start %.2f qt %.2f export %.2f\n", double(atMain - spawned) / 1e6, double(atQt - atMain) / 1e6,
                 double(monotonicNs() - atQt) / 1e6);
    return status;
}
