#pragma once
// File conversions and edits that the agent hands to the extensions' command-line tools:
// "convert this to mp3", "make a gif", "compress this pdf", "compress this video", "extract the
// audio", "convert this to png", "rotate this 90 degrees", "resize this to 800", "add a 10 px
// border", "extract the text", "extract page 2". Spoken forms of the formats ("m p three",
// "p d f") count as the formats.
//
// A request becomes one run per selected file: an installed extension's executable with an
// argument list (never a shell line built from file names), the input, and an output next to
// the input under a name no file has yet. The line shown to the user quotes every argument as a
// shell would read it, so what the user approves, and what the shell-command rating reads, is
// exactly what runs. Inputs and outputs are absolute paths and are passed so that no tool reads
// them as options or protocols.

#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>

struct AgentToolRun {
    QString extensionId; ///< the extension whose tool runs ("ffmpeg", "ghostscript", ...)
    QString program;     ///< its executable
    QStringList arguments;
    QString input;
    QString output;
    /// The input's length in seconds, for FFmpeg's progress; none when unknown.
    std::optional<double> duration;
    bool reportsProgress = false; ///< FFmpeg writes its progress to standard output

    /// The command as a shell would read it, every word quoted where needed.
    QString displayLine() const;
    bool operator==(const AgentToolRun&) const = default;
};

struct AgentToolJob {
    QString title;     ///< "Convert to MP3"
    QString doneTitle; ///< "Converted to MP3"
    QList<AgentToolRun> runs;
    QString displayText() const; ///< the runs' lines, one a line
    bool operator==(const AgentToolJob&) const = default;
};

class AgentToolRequests {
public:
    enum class Operation { convert, makeGif, compress, extractAudio, rotate, resize, border, extractText, extractPage };
    struct Request {
        Operation operation = Operation::convert;
        QString format;  ///< convert: the target format ("mp3", "png", ...)
        int amount = 0;  ///< rotate: degrees; resize: width; border: pixels; extractPage: the page
        bool operator==(const Request&) const = default;
    };
    /// The request's operation; none when it asks for no conversion or edit of a file.
    static std::optional<Request> parse(const QString& text);
    /// Spoken formats written as their names ("m p three" -> "mp3"), number words as digits.
    static QString normalize(const QString& text);

    struct Refusal {
        QString title;
        QString message;
    };
    /// The executable of the installed, enabled extension with that id; none when it is not
    /// installed.
    using FindTool = std::function<std::optional<QString>(const QString& extensionId)>;
    /// An extension's display name and its Debian package, for the refusal that asks to install it.
    struct ExtensionInfo {
        QString name;
        QString package;
    };
    using DescribeExtension = std::function<std::optional<ExtensionInfo>(const QString& extensionId)>;
    /// The job for the files, or what stops it (no file selected, an extension to install, a
    /// file this request cannot take).
    static std::expected<AgentToolJob, Refusal> plan(const Request& request, const QStringList& files, const FindTool& findTool,
                                                     const DescribeExtension& describe = {});

    /// A name in the input's folder that no file has: "<base><suffix>.<extension>", else with
    /// " (2)", " (3)", ... after the suffix.
    static QString freeOutputPath(const QString& input, const QString& suffix, const QString& extension,
                                  const QStringList& taken = {});
    /// `word` as a shell reads it back unchanged (single quotes where needed).
    static QString shellQuoted(const QString& word);

    enum class Kind { audio, video, image, pdf, other };
    static Kind kindOf(const QString& path);
    static Kind kindOfFormat(const QString& format);
};
