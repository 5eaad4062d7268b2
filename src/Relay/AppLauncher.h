#pragma once
// Starts the app in the background when a relay call needs it and it is not running. Where the
// session bus can start "com.halcyra.app" (the service file the package and `make run`
// install, whose command starts the app with "--background"), the bus starts it. Otherwise the
// app's desktop entry in the XDG application folders ("quorvel.desktop", or
// "com.halcyra.app.desktop"): its Exec line started detached, without a shell, with
// "--background" added so that no window comes to the front. It does not wait: the relay waits
// for the app's port file.

class QDBusConnection;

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

/// Asks the session bus to start the app's service, without waiting for it. False when there is
/// no bus or the bus cannot start the service (no service file).
bool startThroughSessionBus(const QDBusConnection& bus);

std::expected<void, Error> launch();

}
