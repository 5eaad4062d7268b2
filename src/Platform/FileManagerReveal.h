#pragma once
// Shows a file in the desktop's file manager: the file manager's own D-Bus interface
// (org.freedesktop.FileManager1.ShowItems) selects it; without one, its folder opens.
//
// Nothing waits for the file manager: the call is sent and its answer (or its deadline, a file
// manager that is still starting or is stuck) comes back through the event loop, where a
// refusal opens the folder instead.

#include <QString>
#include <QUrl>
#include <functional>

class FileManagerReveal {
public:
    FileManagerReveal() = delete;
    /// How long the file manager gets to answer before the folder is opened instead.
    static constexpr int answerTimeoutMs = 3000;
    /// What opens the folder when no file manager shows the file (the desktop's handler by default).
    using OpenFolder = std::function<void(const QUrl& folder)>;
    static void reveal(const QString& path, OpenFolder openFolder = {});
};
