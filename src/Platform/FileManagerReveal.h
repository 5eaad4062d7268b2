#pragma once
// Shows a file in the desktop's file manager: the file manager's own D-Bus interface
// (org.freedesktop.FileManager1.ShowItems) selects it; without one, its folder opens.

#include <QString>

class FileManagerReveal {
public:
    FileManagerReveal() = delete;
    static void reveal(const QString& path);
};
