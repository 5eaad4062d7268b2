#include "Platform/PrivateFile.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    if (permissions & QFileDevice::ReadOwner)
        mode |= S_IRUSR;
    if (permissions & QFileDevice::WriteOwner)
        mode |= S_IWUSR;
    if (permissions & QFileDevice::ExeOwner)
        mode |= S_IXUSR;
    return mode;
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

/// Errors name the file, not its folder: they reach logs, and a folder can name the user.
QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString partialName(const QString& path)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tag;
    for (int i = 0; i < 8; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return path + QLatin1Char('.') + tag + QLatin1String(PrivateFile::partialSuffix);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

namespace PrivateFile {

std::expected<void, QString> write(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return std::unexpected(QStringLiteral("Could not write %1: its folder does not exist").arg(nameOf(path)));
    const mode_t mode = modeOf(permissions) | S_IRUSR | S_IWUSR;
    QString partial;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        partial = partialName(path);
        fd = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return std::unexpected(QStringLiteral("Could not write %1: %2").arg(nameOf(path), systemError()));
    // The umask may have taken bits away, never added any; set exactly what was asked.
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const QString failure = ok ? QString() : systemError();
    ::close(fd);
    if (!ok || ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = ok ? systemError() : failure;
        ::unlink(QFile::encodeName(partial).constData());
        return std::unexpected(QStringLiteral("Could not write %1: %2").arg(nameOf(path), why));
    }
    return {};
}

std::expected<void, QString> prepare(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return std::unexpected(QStringLiteral("Could not create %1: %2").arg(nameOf(path), systemError()));
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const QString failure = ok ? QString() : systemError();
    ::close(fd);
    if (!ok)
        return std::unexpected(QStringLiteral("Could not make %1 private: %2").arg(nameOf(path), failure));
    return {};
}

int removeLeftovers(const QString& folder)
{
    int removed = 0;
    QDirIterator it(folder, {QStringLiteral("*") + QLatin1String(partialSuffix)}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (QFile::remove(it.next()))
            ++removed;
    return removed;
}

}
