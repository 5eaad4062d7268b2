// Document import against pandoc on the same files, in the same run (medians of three runs):
//   a 300-page EPUB (300 chapters of generated text) and a 5 MB Markdown file, each parsed by
//   our parser and converted by `pandoc -t plain --wrap=none`. Both sides must give the same
//   words in the same order (letters and digits, compared case-blind); the bench fails when
//   they differ. Goal: ours / pandoc at most 1.0 for each file; each ratio goes into the
//   benches' results table (a missed goal shows there, it does not fail the bench).
//   Ours parses in this process, as the app's import does; pandoc's time is its whole run.

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>
#include <zip.h>

#include "Documents/Parsing/DocumentParsers.h"

namespace {

using BenchStats::median;

const QStringList kWords = QStringLiteral(
    "river stone valley morning light harbour letter garden window evening quiet travel market winter "
    "summer bridge forest mountain village station answer reason moment silver number paper story "
    "careful gentle simple bright narrow distant").split(QLatin1Char(' '));

/// A sentence of generated words.
QString sentence(QRandomGenerator& random)
{
    QStringList words;
    const int n = 8 + int(random.bounded(10));
    for (int i = 0; i < n; ++i)
        words << kWords[int(random.bounded(kWords.size()))];
    words[0][0] = words[0][0].toUpper();
    return words.join(QLatin1Char(' ')) + QLatin1Char('.');
}

QString paragraph(QRandomGenerator& random)
{
    QStringList sentences;
    const int n = 3 + int(random.bounded(4));
    for (int i = 0; i < n; ++i)
        sentences << sentence(random);
    return sentences.join(QLatin1Char(' '));
}

bool zipFiles(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
            return false;
    }
    return zip_close(archive) == 0;
}

/// 300 chapters, a page each: a heading and about six paragraphs.
QString makeEpub(const QString& folder)
{
    QRandomGenerator random(300);
    QList<QPair<QString, QByteArray>> entries{
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
                                   "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
    };
    QString manifest, spine;
    for (int page = 1; page <= 300; ++page) {
        QString body = QStringLiteral("<h2>Page %1</h2>").arg(page);
        for (int p = 0; p < 6; ++p)
            body += QStringLiteral("<p>%1</p>\n").arg(paragraph(random));
        const QString name = QStringLiteral("page%1.xhtml").arg(page);
        entries.append({QStringLiteral("OEBPS/") + name,
                        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Page %1</title></head>"
                                       "<body>%2</body></html>").arg(page).arg(body).toUtf8()});
        manifest += QStringLiteral("<item id=\"p%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>").arg(page).arg(name);
        spine += QStringLiteral("<itemref idref=\"p%1\"/>").arg(page);
    }
    entries.append({"OEBPS/content.opf",
                    QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
                                   "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">bench</dc:identifier>"
                                   "<dc:title>Generated Book</dc:title><dc:language>en</dc:language></metadata>"
                                   "<manifest>%1</manifest><spine>%2</spine></package>").arg(manifest, spine).toUtf8()});
    const QString path = folder + QStringLiteral("/book.epub");
    return zipFiles(path, entries) ? path : QString();
}

/// About 5 MB: chapters of headings, paragraphs, lists and quotes.
QString makeMarkdown(const QString& folder)
{
    QRandomGenerator random(5);
    QString text;
    for (int chapter = 1; text.size() < 5 * 1024 * 1024; ++chapter) {
        text += QStringLiteral("# Chapter %1\n\n").arg(chapter);
        for (int section = 1; section <= 4; ++section) {
            text += QStringLiteral("## Section %1 of %2\n\n").arg(section).arg(chapter);
            for (int p = 0; p < 5; ++p)
                text += paragraph(random) + QStringLiteral("\n\n");
            text += QStringLiteral("- %1\n- %2\n\n> %3\n\n").arg(sentence(random), sentence(random), sentence(random));
        }
    }
    const QString path = folder + QStringLiteral("/book.md");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text.toUtf8());
    return path;
}

/// The words of a text, lower case, in order.
QStringList words(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    QStringList out;
    for (auto it = word.globalMatch(text); it.hasNext();)
        out << it.next().captured(0).toLower();
    return out;
}

QString documentText(const ParsedDocument& d)
{
    QStringList parts;
    for (const DocumentSection& s : d.sections)
        parts << s.content;
    return parts.join(QLatin1Char('\n'));
}

int compare(const char* name, const QString& file, const QString& folder)
{
    std::vector<double> ours, reference;
    ParsedDocument parsed;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto d = DocumentParserFactory::parser(file)->parse(file);
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!d) {
            std::fprintf(stderr, "parsers: %s did not import: %s\n", name, qPrintable(d.error().errorDescription()));
            return 1;
        }
        parsed = *d;
        QProcess pandoc;
        timer.restart();
        pandoc.start(QStringLiteral("pandoc"), {QStringLiteral("-t"), QStringLiteral("plain"), QStringLiteral("--wrap=none"), file,
                                                QStringLiteral("-o"), folder + QStringLiteral("/out.txt")});
        if (!pandoc.waitForFinished(600000) || pandoc.exitCode() != 0) {
            std::fprintf(stderr, "parsers: pandoc failed on the %s\n", name);
            return 1;
        }
        reference.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    QFile out(folder + QStringLiteral("/out.txt"));
    if (!out.open(QIODevice::ReadOnly))
        return 1;
    const QStringList theirs = words(QString::fromUtf8(out.readAll()));
    const QStringList mine = words(documentText(parsed));
    // Where the two first part: the words from there on, on both sides.
    qsizetype at = 0;
    while (at < mine.size() && at < theirs.size() && mine[at] == theirs[at])
        ++at;
    const auto from = [at](const QStringList& w) {
        return QStringLiteral("%1 words, from word %2: ").arg(w.size()).arg(at) + w.mid(at, 12).join(QLatin1Char(' '));
    };
    if (!BenchResult::sameOrFail("parsers", !mine.isEmpty() && mine == theirs, from(mine), from(theirs)))
        return 1;
    std::printf("parsers %s: the same %lld words on both sides\n", name, static_cast<long long>(mine.size()));
    BenchResult::record(BenchResult::pairedTime(QStringLiteral("parsers %1").arg(QLatin1String(name)), ours, reference, 1.0,
                                                QStringLiteral("the %1 to its text: ours (the document parser, in process) vs pandoc -t plain "
                                                               "--wrap=none to a file; median of 3 turns' ratios")
                                                    .arg(QLatin1String(name))));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty()) {
        std::fprintf(stderr, "parsers: pandoc is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString epub = makeEpub(dir.path());
    const QString markdown = makeMarkdown(dir.path());
    if (epub.isEmpty() || markdown.isEmpty()) {
        std::fprintf(stderr, "parsers: could not write the files\n");
        return 1;
    }
    int status = compare("300-page EPUB", epub, dir.path());
    status |= compare("5 MB Markdown", markdown, dir.path());
    return status;
}
