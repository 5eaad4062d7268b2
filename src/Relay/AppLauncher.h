#pragma once
// Starts the app in the background when a relay call needs it and it is not running: the
// app's desktop entry in the XDG application folders ("quorvel.desktop", as `make run`
// installs it, or "com.halcyra.app.desktop"), its Exec line started detached, without a
// shell, with "--background" added so that no window comes to the front. It does not wait:
// the relay waits for the app's port file.

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace AppLauncher {

enum class Error { appNotFound, unsupportedPlatform };
QString description(Error error);

inline constexpr const char* backgroundFlag = "--background";

/// The desktop entry that launches the app, looked up in $XDG_DATA_HOME/applications and then
/// in each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::optional<QString> findDesktopEntry();
/// The program and its arguments from a desktop entry's Exec value: quoting and escapes as the
/// desktop entry format has them, field codes (%f, %U, ...) left out, "%%" as "%".
QStringList execArguments(const QString& exec);
/// The Exec value of the [Desktop Entry] group of the file, or empty.
QString execLine(const QString& desktopFile);

std::expected<void, Error> launch();

}
