#pragma once
// Spoken utility requests answered by rules, without a language model: arithmetic, percentages,
// square roots and unit conversions (our own parser; nothing reaches a shell), and questions
// about the files the user copied in the file manager (the clipboard's text/uri-list stands in
// for the file manager's selection): type, size, dates, the contents of a zip archive. Media,
// image and document conversions need the extensions' command-line tools; until those exist the
// answer says so.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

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
        /// URI list, local files only.
        std::function<QList<QUrl>()> selectedFiles;
        /// Total memory in bytes; default: /proc/meminfo.
        std::function<std::optional<qint64>()> totalMemory;
    };

    explicit UtilityCommandService(Dependencies environment = {});

    /// The answer to a request this service handles; none when it is not a utility request.
    std::optional<Result> handle(const QString& request) const;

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

    static QList<QUrl> clipboardFiles();

private:
    std::optional<Result> fileRequest(const QString& lower) const;
    Dependencies m_env;
};
