#include "Assistant/AgentToolRequests.h"

#include "Assistant/UtilityCommandService.h"
#include "Platform/MediaProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

using Operation = AgentToolRequests::Operation;
using Kind = AgentToolRequests::Kind;

const QSet<QString>& audioFormats()
{
    static const QSet<QString> set = {"mp3", "wav", "m4a", "aac", "flac", "ogg", "opus", "aiff", "wma"};
    return set;
}
const QSet<QString>& videoFormats()
{
    static const QSet<QString> set = {"mp4", "mov", "mkv", "webm", "avi", "m4v", "wmv", "flv"};
    return set;
}
const QSet<QString>& imageFormats()
{
    static const QSet<QString> set = {"png", "jpg", "jpeg", "webp", "bmp", "tiff", "tif", "gif", "heic"};
    return set;
}

QString upper(const QString& format) { return format == QLatin1String("jpeg") ? QStringLiteral("JPG") : format.toUpper(); }

/// FFmpeg reads these as files whatever their names hold.
QString ffmpegFile(const QString& path) { return QStringLiteral("file:") + path; }

QStringList ffmpegArguments(const QString& input, const QStringList& options, const QString& output)
{
    return QStringList{"-hide_banner", "-nostdin", "-n", "-loglevel", "error", "-progress", "pipe:1", "-nostats", "-i", ffmpegFile(input)}
        + options + QStringList{ffmpegFile(output)};
}

struct Step {
    QString extensionId;
    QStringList arguments;
    QString output;
    bool ffmpeg = false;
};

struct Titles {
    QString title, done;
};

Titles titlesOf(const AgentToolRequests::Request& r)
{
    switch (r.operation) {
    case Operation::convert: return {QStringLiteral("Convert to %1").arg(upper(r.format)), QStringLiteral("Converted to %1").arg(upper(r.format))};
    case Operation::makeGif: return {QStringLiteral("Make a GIF"), QStringLiteral("GIF Made")};
    case Operation::compress: return {QStringLiteral("Compress"), QStringLiteral("Compressed")};
    case Operation::extractAudio: return {QStringLiteral("Extract the Audio"), QStringLiteral("Audio Extracted")};
    case Operation::rotate: return {QStringLiteral("Rotate %1°").arg(r.amount), QStringLiteral("Rotated %1°").arg(r.amount)};
    case Operation::resize: return {QStringLiteral("Resize to %1 px").arg(r.amount), QStringLiteral("Resized to %1 px").arg(r.amount)};
    case Operation::border: return {QStringLiteral("Add a %1 px Border").arg(r.amount), QStringLiteral("Border Added")};
    case Operation::extractText: return {QStringLiteral("Extract the Text"), QStringLiteral("Text Extracted")};
    case Operation::extractPage: return {QStringLiteral("Extract Page %1").arg(r.amount), QStringLiteral("Page %1 Extracted").arg(r.amount)};
    }
    return {};
}

/// How one file is handled; none when this request cannot take a file of its kind.
std::optional<Step> stepFor(const AgentToolRequests::Request& r, const QString& input, const QStringList& taken)
{
    const QFileInfo info(input);
    const QString extension = info.suffix().toLower();
    const Kind kind = AgentToolRequests::kindOf(input);
    const auto out = [&](const QString& suffix, const QString& ext) { return AgentToolRequests::freeOutputPath(input, suffix, ext, taken); };
    const auto ffmpeg = [&](const QStringList& options, const QString& output) {
        return Step{QStringLiteral("ffmpeg"), ffmpegArguments(input, options, output), output, true};
    };
    const auto magick = [&](const QStringList& options, const QString& output) {
        return Step{QStringLiteral("imagemagick"), QStringList{input} + options + QStringList{output}, output, false};
    };
    const bool media = kind == Kind::audio || kind == Kind::video;
    switch (r.operation) {
    case Operation::convert: {
        const Kind target = AgentToolRequests::kindOfFormat(r.format);
        const QString suffix = extension == r.format ? QStringLiteral(" (converted)") : QString();
        if (media && target == Kind::audio)
            return ffmpeg(kind == Kind::video ? QStringList{"-vn"} : QStringList{}, out(suffix, r.format));
        if (kind == Kind::video && target == Kind::video)
            return ffmpeg({}, out(suffix, r.format));
        if (kind == Kind::video && r.format == QLatin1String("gif"))
            return stepFor({Operation::makeGif, {}, 0}, input, taken);
        if (kind == Kind::image && (target == Kind::image || target == Kind::pdf))
            return magick({}, out(suffix, r.format));
        if (kind == Kind::pdf && (r.format == QLatin1String("txt") || r.format == QLatin1String("text")))
            return stepFor({Operation::extractText, {}, 0}, input, taken);
        return std::nullopt;
    }
    case Operation::makeGif:
        if (kind != Kind::video)
            return std::nullopt;
        return ffmpeg({"-vf", "fps=10,scale=480:-1:flags=lanczos", "-loop", "0"}, out(QString(), QStringLiteral("gif")));
    case Operation::compress:
        if (kind == Kind::pdf) {
            // Ghostscript reads "%" in the output name as a page number pattern.
            const QString output = out(QStringLiteral(" (compressed)"), QStringLiteral("pdf"));
            QString escaped = output;
            escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
            return Step{QStringLiteral("ghostscript"),
                        {"-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.4", "-dPDFSETTINGS=/ebook", "-dNOPAUSE", "-dQUIET", "-dBATCH",
                         "-dSAFER", "-sOutputFile=" + escaped, input},
                        output, false};
        }
        if (kind == Kind::video)
            return ffmpeg({"-c:v", "libx264", "-crf", "28", "-preset", "medium", "-c:a", "aac", "-b:a", "128k"},
                          out(QStringLiteral(" (compressed)"), QStringLiteral("mp4")));
        if (kind == Kind::audio)
            return ffmpeg({"-vn", "-c:a", "libmp3lame", "-b:a", "96k"}, out(QStringLiteral(" (compressed)"), QStringLiteral("mp3")));
        if (kind == Kind::image)
            return magick({"-strip", "-quality", "75"}, out(QStringLiteral(" (compressed)"), extension == QLatin1String("png") ? extension : QStringLiteral("jpg")));
        return std::nullopt;
    case Operation::extractAudio:
        if (kind != Kind::video)
            return std::nullopt;
        return ffmpeg({"-vn", "-c:a", "aac", "-b:a", "192k"}, out(QString(), QStringLiteral("m4a")));
    case Operation::rotate:
        if (kind != Kind::image)
            return std::nullopt;
        return magick({"-rotate", QString::number(r.amount)}, out(QStringLiteral(" (rotated)"), extension));
    case Operation::resize:
        if (kind != Kind::image)
            return std::nullopt;
        return magick({"-resize", QStringLiteral("%1x").arg(r.amount)}, out(QStringLiteral(" (%1 px)").arg(r.amount), extension));
    case Operation::border:
        if (kind != Kind::image)
            return std::nullopt;
        return magick({"-bordercolor", "white", "-border", QString::number(r.amount)}, out(QStringLiteral(" (border)"), extension));
    case Operation::extractText: {
        if (kind != Kind::pdf)
            return std::nullopt;
        const QString output = out(QString(), QStringLiteral("txt"));
        return Step{QStringLiteral("poppler"), {"-layout", input, output}, output, false};
    }
    case Operation::extractPage: {
        if (kind != Kind::pdf)
            return std::nullopt;
        const QString output = out(QStringLiteral(" (page %1)").arg(r.amount), QStringLiteral("pdf"));
        return Step{QStringLiteral("qpdf"), {input, "--pages", ".", QString::number(r.amount), "--", output}, output, false};
    }
    }
    return std::nullopt;
}

QString kindWord(Kind kind)
{
    switch (kind) {
    case Kind::audio: return QStringLiteral("audio file");
    case Kind::video: return QStringLiteral("video");
    case Kind::image: return QStringLiteral("image");
    case Kind::pdf: return QStringLiteral("PDF");
    case Kind::other: return QStringLiteral("file");
    }
    return QStringLiteral("file");
}

} // namespace

QString AgentToolRun::displayLine() const
{
    QStringList words{AgentToolRequests::shellQuoted(program)};
    for (const QString& a : arguments)
        words << AgentToolRequests::shellQuoted(a);
    return words.join(QLatin1Char(' '));
}

QString AgentToolJob::displayText() const
{
    QStringList lines;
    for (const AgentToolRun& run : runs)
        lines << run.displayLine();
    return lines.join(QLatin1Char('\n'));
}

QString AgentToolRequests::shellQuoted(const QString& word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (!word.isEmpty() && plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

AgentToolRequests::Kind AgentToolRequests::kindOfFormat(const QString& format)
{
    const QString f = format.toLower();
    if (audioFormats().contains(f))
        return Kind::audio;
    if (videoFormats().contains(f))
        return Kind::video;
    if (imageFormats().contains(f))
        return Kind::image;
    if (f == QLatin1String("pdf"))
        return Kind::pdf;
    return Kind::other;
}

AgentToolRequests::Kind AgentToolRequests::kindOf(const QString& path) { return kindOfFormat(QFileInfo(path).suffix()); }

QString AgentToolRequests::freeOutputPath(const QString& input, const QString& suffix, const QString& extension, const QStringList& taken)
{
    const QFileInfo info(input);
    const QDir folder = info.absoluteDir();
    const QString base = info.completeBaseName() + suffix;
    QString candidate = folder.filePath(base + QLatin1Char('.') + extension);
    for (int n = 2; QFileInfo::exists(candidate) || taken.contains(candidate) || candidate == info.absoluteFilePath(); ++n)
        candidate = folder.filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(extension));
    return candidate;
}

QString AgentToolRequests::normalize(const QString& text)
{
    // Dictation punctuates ("m. p. three."): the marks go before the words are read.
    static const QRegularExpression marks(QStringLiteral("[.,!?;:\"]"));
    QString s = UtilityCommandService::digitsForNumberWords(text.toLower().replace(marks, QStringLiteral(" ")).simplified());
    static const QList<std::pair<QRegularExpression, QString>> spoken = {
        {QRegularExpression(QStringLiteral("\\bm ?p ?([34])\\b")), QStringLiteral("mp\\1")},
        {QRegularExpression(QStringLiteral("\\bm ?4 ?a\\b")), QStringLiteral("m4a")},
        {QRegularExpression(QStringLiteral("\\bp ?d ?f\\b")), QStringLiteral("pdf")},
        {QRegularExpression(QStringLiteral("\\b(g ?i ?f|jif)\\b")), QStringLiteral("gif")},
        {QRegularExpression(QStringLiteral("\\bj ?p ?e? ?g\\b")), QStringLiteral("jpg")},
        {QRegularExpression(QStringLiteral("\\bp ?n ?g\\b")), QStringLiteral("png")},
        {QRegularExpression(QStringLiteral("\\b(w ?a ?v|wave)\\b")), QStringLiteral("wav")},
        {QRegularExpression(QStringLiteral("\\bflack\\b")), QStringLiteral("flac")},
        {QRegularExpression(QStringLiteral("\\bweb ?p\\b")), QStringLiteral("webp")},
        {QRegularExpression(QStringLiteral("\\bweb ?m\\b")), QStringLiteral("webm")},
        {QRegularExpression(QStringLiteral("\\bt ?x ?t\\b")), QStringLiteral("txt")},
    };
    for (const auto& [pattern, replacement] : spoken)
        s.replace(pattern, replacement);
    return s;
}

std::optional<AgentToolRequests::Request> AgentToolRequests::parse(const QString& text)
{
    const QString s = normalize(text);
    const auto amount = [&s](const QRegularExpression& re) -> std::optional<int> {
        const auto m = re.match(s);
        if (!m.hasMatch())
            return std::nullopt;
        bool ok = false;
        const int n = m.captured(1).toInt(&ok);
        return ok && n > 0 ? std::optional<int>(n) : std::nullopt;
    };
    static const QRegularExpression convert(QStringLiteral(
        "\\b(?:convert|turn|change|save|export)(?: (?:this|it|that|these|them|the))?"
        "(?: (?:files?|video|audio|image|picture|photo|recording|document|pdf))? (?:to|into|as)(?: an?)? ([a-z0-9]+)\\b"));
    if (const auto m = convert.match(s); m.hasMatch()) {
        const QString format = m.captured(1) == QLatin1String("jpeg") ? QStringLiteral("jpg")
                             : m.captured(1) == QLatin1String("text") ? QStringLiteral("txt")
                                                                      : m.captured(1);
        if (kindOfFormat(format) != Kind::other || format == QLatin1String("txt"))
            return Request{Operation::convert, format, 0};
    }
    if (s.contains(QRegularExpression(QStringLiteral("\\bmake (?:a |an )?gif\\b"))))
        return Request{Operation::makeGif, {}, 0};
    if (s.contains(QRegularExpression(QStringLiteral("\\b(?:compress|shrink)\\b|\\bmake (?:this|it) smaller\\b"))))
        return Request{Operation::compress, {}, 0};
    if (s.contains(QRegularExpression(QStringLiteral("\\b(?:extract|get|pull out) (?:the )?audio\\b"))))
        return Request{Operation::extractAudio, {}, 0};
    if (const auto n = amount(QRegularExpression(QStringLiteral("\\brotate(?: (?:this|it|the (?:image|picture|photo)))?(?: by)? (\\d+)"))))
        return Request{Operation::rotate, {}, *n};
    if (const auto n = amount(QRegularExpression(QStringLiteral("\\bresize(?: (?:this|it|the (?:image|picture|photo)))? to (\\d+)"))))
        return Request{Operation::resize, {}, *n};
    if (const auto n = amount(QRegularExpression(QStringLiteral("\\badd (?:a |an )?(\\d+) ?(?:px|pixels?) border\\b"))))
        return Request{Operation::border, {}, *n};
    if (const auto n = amount(QRegularExpression(QStringLiteral("\\bextract page (\\d+)\\b"))))
        return Request{Operation::extractPage, {}, *n};
    if (s.contains(QRegularExpression(QStringLiteral("\\bextract (?:the )?text\\b"))))
        return Request{Operation::extractText, {}, 0};
    return std::nullopt;
}

std::expected<AgentToolJob, AgentToolRequests::Refusal> AgentToolRequests::plan(const Request& request, const QStringList& files,
                                                                                 const FindTool& findTool, const DescribeExtension& describe)
{
    if (files.isEmpty())
        return std::unexpected(Refusal{QStringLiteral("No File Selected"),
                                       QStringLiteral("Select the file in your file manager (or copy it there with Ctrl+C), then ask again.")});
    const Titles titles = titlesOf(request);
    AgentToolJob job;
    job.title = titles.title;
    job.doneTitle = titles.done;
    QStringList taken;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.isFile())
            return std::unexpected(Refusal{QStringLiteral("File Not Found"), QStringLiteral("%1 is not there any more.").arg(info.fileName())});
        const auto step = stepFor(request, info.absoluteFilePath(), taken);
        if (!step)
            return std::unexpected(Refusal{QStringLiteral("Can't Do That With This File"),
                                           QStringLiteral("\"%1\" can't be done with %2, a %3.")
                                               .arg(titles.title, info.fileName(), kindWord(kindOf(file)))});
        const std::optional<QString> executable = findTool ? findTool(step->extensionId) : std::nullopt;
        if (!executable) {
            const auto about = describe ? describe(step->extensionId) : std::nullopt;
            const QString name = about ? about->name : step->extensionId;
            QString message = QStringLiteral("This needs the %1 extension. Install it in Settings → Extensions, then ask again.").arg(name);
            if (about && !about->package.isEmpty())
                message += QStringLiteral(" It uses your system's %1 package.").arg(about->package);
            return std::unexpected(Refusal{QStringLiteral("Extension Needed"), message});
        }
        AgentToolRun run;
        run.extensionId = step->extensionId;
        run.program = *executable;
        run.arguments = step->arguments;
        run.input = info.absoluteFilePath();
        run.output = step->output;
        run.reportsProgress = step->ffmpeg;
        if (step->ffmpeg)
            if (const auto probed = MediaProbe::probe(run.input); probed && probed->duration > 0)
                run.duration = probed->duration;
        taken << run.output;
        job.runs << run;
    }
    return job;
}
