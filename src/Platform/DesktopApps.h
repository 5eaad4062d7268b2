#pragma once
// Installed applications from the XDG application folders (.desktop files), launching them
// without a shell, and the running apps' windows (EWMH) for switching and closing.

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
/// Every visible application (Type=Application, not NoDisplay/Hidden), first folder wins per id.
QList<DesktopApp> installed();
/// Splits an Exec value the way the desktop-entry specification quotes it, dropping field codes.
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
