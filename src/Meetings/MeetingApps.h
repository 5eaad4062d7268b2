#pragma once
// The one table of meeting apps: each under the identifier the settings and the records keep
// (the macOS bundle identifier: "us.zoom.xos", ...) with the names its Linux client runs under
// (process and executable names, WM_CLASS, desktop-file and Flatpak ids). The recorder names the
// app in use from it and the meeting-app monitor recognises starting apps by it. Names are
// compared without case; an app without a Linux client has no names and is never seen.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace MeetingApps {

struct Entry {
    QString bundleId;
    QString recorderName; ///< how the recorder names the app in a meeting ("Google Meet (Chrome)")
    QStringList linuxNames;
};

const QList<Entry>& table();
/// The Linux names of the app (lower case); empty for an app without a Linux client.
QStringList linuxNames(const QString& bundleId);
/// The app whose Linux client runs under `name` (a process name, WM_CLASS or desktop id, with or
/// without ".desktop"); none when no app does.
const Entry* entryFor(const QString& name);

}
