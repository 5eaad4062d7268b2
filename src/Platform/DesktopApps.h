#pragma once
// Installed applications from the XDG application folders (.desktop files), launching them
// without a shell, and the running apps' windows (EWMH, read through X11FrontApp) for switching
// and closing. The workspace finds the desktop file of a running app through the same readers.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

struct DesktopApp {
    QString id;       ///< desktop-file id ("org.gnome.Calculator")
    QString name;     ///< Name=
    QString path;     ///< the .desktop file
    QStringList exec; ///< Exec= split into program and arguments, field codes removed
};

namespace DesktopApps {
/// $XDG_DATA_HOME/applications first, then each $XDG_DATA_DIRS/applications.
QStringList applicationFolders();

/// One .desktop file: its id, path and the unlocalised keys of its [Desktop Entry] group.
struct Entry {
    QString id;
    QString path;
    QHash<QString, QString> values;
};
/// Every .desktop file of the folders (sub-folders too), the first folder winning per id.
QList<Entry> entries(const QStringList& folders);
/// The unlocalised keys of the file's [Desktop Entry] group (empty when unreadable).
QHash<QString, QString> readEntryGroup(const QString& path);
/// The desktop-file id of a file: its path below the first folder holding it, '/' read as '-',
/// without ".desktop" (else just its file name).
QString desktopIdForPath(const QString& path, const QStringList& folders);
/// A value with the desktop-entry escapes (\s, \n, \t, \\) resolved.
QString unescape(const QString& value);

/// Every visible application (Type=Application, not NoDisplay/Hidden), first folder wins per id.
QList<DesktopApp> installed();
/// Splits an Exec value with the quoting rules of .desktop files, dropping field codes.
QStringList splitExec(const QString& exec);
/// Starts the app detached (no shell). False when it could not be started.
bool launch(const DesktopApp& app, QString* error = nullptr);

struct RunningWindow {
    unsigned long windowId = 0;
    qint64 pid = 0;
    QString name; ///< WM_CLASS class, else the title
    QString title;
};
/// Managed windows in _NET_CLIENT_LIST order.
QList<RunningWindow> runningWindows();
/// Asks the window manager to close the window (_NET_CLOSE_WINDOW).
bool closeWindow(unsigned long windowId);
}
