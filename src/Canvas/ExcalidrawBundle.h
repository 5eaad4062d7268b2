#pragma once
// The Excalidraw web bundle the diagram canvas runs, a folder of static files served under the
// app's own scheme "app-excalidraw": where the folder is, which file a request names (never one
// outside the folder), and the MIME type of each file. No web engine here; the scheme handler of
// the web host answers with these.

#include <QString>
#include <QUrl>
#include <expected>
#include <optional>

namespace ExcalidrawBundle {
inline constexpr const char* scheme = "app-excalidraw";
/// The page the host loads: "app-excalidraw://app/index.html".
QUrl pageURL();

/// The bundle folder: `<program folder>/../share/quorvel/Excalidraw`, else an "Excalidraw"
/// folder beside the program, when it holds an index.html; none otherwise.
std::optional<QString> bundleRoot();

/// The file a request names: the URL's decoded path without query and fragment, one leading
/// "/" removed, "index.html" for an empty path, resolved against `root`. Fails with 500 without
/// a root, 404 for a path that leaves the folder or a file that is missing or not a file.
std::expected<QString, int> resolve(const std::optional<QString>& root, const QUrl& url);

/// The MIME type for a file extension (compared in lower case).
QString mimeType(const QString& extension);
/// "utf-8" for text, JavaScript and JSON types; none for the others.
std::optional<QString> textEncodingName(const QString& mimeType);
}
