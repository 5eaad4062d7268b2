#pragma once
// Spoken utility requests answered by rules, without a language model: arithmetic, percentages,
// square roots and unit conversions (our own parser; nothing reaches a shell), and questions
// about the files the user selected or copied in the file manager: type, size, dates, the
// contents of a zip archive. Media, image and document conversions are not answered here: the
// agent runs them with the extensions' tools (AgentToolRequests).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QObject;

class UtilityCommandService {
public:
    struct Result {
        QString title;
        QString content;
        QString kind; ///< the overlay's transformation type ("answer", "unsupported")
        bool operator==(const Result&) const = default;
    };
    struct Dependencies {
        /// The files the user selected (copied) in the file manager; default: the clipboard's
        /// URI list as far as it is at hand (`clipboardFiles`), local files only.
        std::function<QList<QUrl>()> selectedFiles;
        /// Total memory in bytes; default: /proc/meminfo.
        std::function<std::optional<qint64>()> totalMemory;
    };

    explicit UtilityCommandService(Dependencies environment = {});

    /// The answer to a request this service handles; none when it is not a utility request. A
    /// question about files asks the `selectedFiles` dependency for them.
    std::optional<Result> handle(const QString& request) const;
    /// The same about `selectedFiles`, read ahead of the request (`asksAboutFiles`).
    std::optional<Result> handle(const QString& request, const QList<QUrl>& selectedFiles) const;
    /// Whether `handle` answers the request; reads no files.
    bool handles(const QString& request) const;
    /// Whether `handle`'s answer is about the selected files, which are then read first.
    bool asksAboutFiles(const QString& request) const;

    /// A calculation, percentage, root, count of time units or unit conversion in words or
    /// symbols ("what is 15% of 85", "square root of 144", "convert 5 feet to centimeters").
    static std::optional<QString> calculate(const QString& request);
    /// An arithmetic expression (+ - * / ^ %, parentheses, spoken operators); none when it is
    /// not one or divides by zero.
    static std::optional<double> evaluate(const QString& expression);
    /// Spoken number words turned into digits ("eighty five" -> "85").
    static QString digitsForNumberWords(const QString& text);
    static QString formatNumber(double value);
    /// The entry names of a zip archive (its central directory); none when it is not one.
    static std::optional<QStringList> zipEntries(const QString& path);
    /// "1.2 MB" style sizes (decimal units).
    static QString formatSize(qint64 bytes);

    /// How long the app that owns the clipboard is waited for, off the main thread, to give the
    /// files copied there.
    static constexpr std::chrono::milliseconds copiedFilesDeadline{2000};
    /// The files copied in a file manager (the clipboard's URI list), asked of the app that owns
    /// the clipboard on a worker, `deadline` at most; `done` runs on the main thread unless
    /// `context` is gone by then. None when the owner did not answer in time.
    static void readCopiedFiles(QObject* context, std::function<void(std::optional<QList<QUrl>>)> done,
                                std::chrono::milliseconds deadline = copiedFilesDeadline);
    /// The clipboard's URI list when no other app has to be asked for it: this app's own, or
    /// one the desktop keeps at hand (no X server to ask). Empty while another app holds the X11
    /// clipboard: `readCopiedFiles` asks that app.
    static QList<QUrl> clipboardFiles();

private:
    enum class FileAsk { type, size, dates, zip };
    std::optional<Result> answer(const QString& request, const std::function<QList<QUrl>()>& selectedFiles) const;
    std::optional<Result> memoryAnswer(const QString& lower) const;
    static std::optional<FileAsk> fileQuestion(const QString& lower);
    static bool needsReadingTool(const QString& lower);
    static Result fileAnswer(FileAsk ask, const QList<QUrl>& urls);
    Dependencies m_env;
};
