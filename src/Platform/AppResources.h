#pragma once
// The files the app ships beside its program: the diagram page (Excalidraw) and the
// voice-activity model. `make install` and the package put them in
// `<prefix>/share/quorvel/`, next to `<prefix>/bin/quorvel`, so an installed app finds them
// with no build tree around, wherever the prefix is.

#include <QString>

namespace AppResources {
/// `<program folder>/../share/quorvel`.
QString installedFolder();
/// `installedFolder()/name` when that file or folder exists; empty otherwise.
QString installed(const QString& name);
/// The installed file when there is one, else `buildPath` (where a build from source keeps it).
QString installedOr(const QString& name, const QString& buildPath);
}
