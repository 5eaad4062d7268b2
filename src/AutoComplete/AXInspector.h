#pragma once
// The accessibility inspector: what the focused element of the app in front tells about
// itself (role, states, frame, whether its caret can be measured), written as a Markdown report
// to the desktop folder for a support request. Strategy A is the character extents of the
// selection; text markers (Strategy B) don't exist on this desktop and answer nothing.

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>

class Workspace;

namespace AXInspector {
enum class Error { noFrontmostApp = 1, selfFocused = 2, writeFailed = 3 };
QString description(Error error);

/// The error names of the accessibility API's result codes (AT-SPI failures are mapped onto
/// them: an unreachable bus is apiDisabled, no focused element noValue).
QString axErrorName(int code);
inline constexpr int apiDisabled = -25211;
inline constexpr int noValue = -25212;
inline constexpr int attributeUnsupported = -25205;

struct FocusedElement {
    std::optional<QString> role, subrole, roleDescription, identifier;
    bool editable = false;
    bool hasSelectedTextRange = false;
    bool hasNumberOfChars = false;
    std::optional<QPointF> position;
    std::optional<QSizeF> size;
    /// Strategy A: the selection (location, length) or the error code reading it.
    std::optional<std::pair<int, int>> selectedRange;
    int selectedRangeError = noValue;
    std::optional<QRectF> boundsForRange;
    int boundsError = noValue;
    /// Strategy B's lines (without the "- ").
    QStringList textMarkerProbe;
    std::optional<QString> selectedText;
    std::optional<QStringList> attributes;
    std::optional<QStringList> parameterizedAttributes;
};
struct Snapshot {
    QString appName;
    QString bundleId;
    qint64 pid = 0;
    std::optional<QString> windowTitle;
    std::optional<FocusedElement> element;
    int focusError = noValue; ///< when there is no element
};

/// The report's text.
QString report(const Snapshot& snapshot, const QDateTime& generated, const QString& supportEmail);
/// "quorvel-ax-dump-<app>-yyyyMMdd-HHmmss.md".
QString fileName(const QString& appName, const QDateTime& localTime);
/// Writes the report into `folder` (created when missing); the file's path.
std::expected<QString, Error> writeReport(const QString& text, const QString& folder, const QString& appName, const QDateTime& localTime);
/// Where reports go: the app's own folder for the user's files, "Diagnostics" in it (the
/// documents folder's "Quorvel/Diagnostics"); the app writes nothing outside its folders.
QString reportFolder();

/// Reads the focused element of the process over AT-SPI.
Snapshot snapshotOf(qint64 pid, const QString& appName, const QString& bundleId);

/// The whole inspector run on the app in front of `workspace`, as a job for any thread (the
/// workspace outlives it): the app in front is read there, its focused field over AT-SPI, and
/// the report written: the written report's path, or the error's text (the file system's own
/// text when the file cannot be written).
std::function<std::expected<QString, QString>()> focusedFieldDump(Workspace& workspace, const QString& supportEmail,
                                                                   const QString& folder = reportFolder());
}
