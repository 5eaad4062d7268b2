#pragma once
// What the privacy tests check of files: their permission bits, and a umask that desktops
// commonly have (022), under which a file written without care is readable by everyone.

#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace FileModes {

/// The permission bits of a path as `ls -l` shows them (0600, 0700, ...); -1 when it is missing.
inline int of(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

/// Sets the umask to 022 for its lifetime.
struct OpenUmask {
    mode_t old = ::umask(022);
    ~OpenUmask() { ::umask(old); }
    OpenUmask() = default;
    OpenUmask(const OpenUmask&) = delete;
    OpenUmask& operator=(const OpenUmask&) = delete;
};

}
