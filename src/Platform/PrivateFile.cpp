#include "Platform/PrivateFile.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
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

/// Flushes written files to disk on a thread of its own, in the order they were written: the
/// main thread hands its files over instead of waiting for the disk (one flush took a third
/// of a second on a busy machine, while the app's windows and its bus methods stood still).
class Flusher {
public:
    static Flusher& shared()
    {
        static Flusher flusher;
        return flusher;
    }
    void add(const QByteArray& path)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(path);
        }
        m_wake.notify_one();
    }
    ~Flusher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Flusher() : m_thread([this] { run(); }) {}
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and all flushed
            const QByteArray path = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
            lock.lock();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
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
    // The umask may have taken bits away, never added any; set exactly what was asked. The
    // rename makes the new content whole for every reader at once; on the main thread the
    // flush to disk follows on the flusher's thread.
    const bool later = onMainThread();
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && (later || ::fsync(fd) == 0);
    const QString failure = ok ? QString() : systemError();
    ::close(fd);
    if (!ok || ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = ok ? systemError() : failure;
        ::unlink(QFile::encodeName(partial).constData());
        return std::unexpected(QStringLiteral("Could not write %1: %2").arg(nameOf(path), why));
    }
    if (later)
        Flusher::shared().add(QFile::encodeName(path));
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
