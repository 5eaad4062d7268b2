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
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <unistd.h>
#include <vector>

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

/// Writes all of `bytes` at the file's position, or from `at` on when it is given.
bool writeAll(int fd, const char* bytes, qsizetype size, std::optional<off_t> at = std::nullopt)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = at ? ::pwrite(fd, bytes + done, size_t(size - done), *at + off_t(done))
                             : ::write(fd, bytes + done, size_t(size - done));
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

/// A temporary file beside `path`, made with exactly `mode`.
struct Partial {
    QString name;
    int fd = -1;
};

std::expected<Partial, QString> createPartial(const QString& path, QFileDevice::Permissions permissions)
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return std::unexpected(QStringLiteral("Could not write %1: its folder does not exist").arg(nameOf(path)));
    const mode_t mode = modeOf(permissions) | S_IRUSR | S_IWUSR;
    Partial partial;
    for (int attempt = 0; attempt < 8 && partial.fd < 0; ++attempt) {
        partial.name = partialName(path);
        partial.fd = ::open(QFile::encodeName(partial.name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (partial.fd < 0 && errno != EEXIST)
            break;
    }
    if (partial.fd < 0)
        return std::unexpected(QStringLiteral("Could not write %1: %2").arg(nameOf(path), systemError()));
    // The umask may have taken bits away, never added any; set exactly what was asked.
    if (::fchmod(partial.fd, mode) != 0) {
        const QString why = systemError();
        ::close(partial.fd);
        ::unlink(QFile::encodeName(partial.name).constData());
        return std::unexpected(QStringLiteral("Could not write %1: %2").arg(nameOf(path), why));
    }
    return partial;
}

/// Flushes and closes the temporary file and renames it over `path`; or, when its writing
/// failed (`failure` says why) or the rename does, removes it. The rename makes the new content
/// whole for every reader at once; on the main thread the flush to disk follows on the
/// flusher's thread.
std::expected<void, QString> finishPartial(Partial& partial, const QString& path, QString failure)
{
    const bool later = onMainThread();
    if (failure.isEmpty() && !later && ::fsync(partial.fd) != 0)
        failure = systemError();
    ::close(partial.fd);
    partial.fd = -1;
    const QByteArray name = QFile::encodeName(partial.name);
    if (!failure.isEmpty() || ::rename(name.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = failure.isEmpty() ? systemError() : failure;
        ::unlink(name.constData());
        return std::unexpected(QStringLiteral("Could not write %1: %2").arg(nameOf(path), why));
    }
    if (later)
        Flusher::shared().add(QFile::encodeName(path));
    return {};
}

} // namespace

namespace PrivateFile {

std::expected<void, QString> write(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    auto partial = createPartial(path, permissions);
    if (!partial)
        return std::unexpected(partial.error());
    return finishPartial(*partial, path, writeAll(partial->fd, bytes.constData(), bytes.size()) ? QString() : systemError());
}

struct Stream::State {
    QString path;
    Partial partial;
    std::vector<char> pending; // appended, not yet in the file
    qint64 inFile = 0;
    QString failure;

    // Big enough that the writes stay few, small enough that the disk is never far behind.
    static constexpr size_t chunk = 256 * 1024;

    bool drain()
    {
        if (!failure.isEmpty())
            return false;
        if (pending.empty())
            return true;
        if (!writeAll(partial.fd, pending.data(), qsizetype(pending.size()))) {
            failure = systemError();
            return false;
        }
        // The disk starts on these bytes now, so that the flush at the end has little left.
        ::sync_file_range(partial.fd, inFile, off_t(pending.size()), SYNC_FILE_RANGE_WRITE);
        inFile += qint64(pending.size());
        pending.clear();
        return true;
    }

    ~State()
    {
        if (partial.fd < 0) // committed, or failed and removed
            return;
        ::close(partial.fd);
        ::unlink(QFile::encodeName(partial.name).constData());
    }
};

Stream::Stream(std::unique_ptr<State> state) : d(std::move(state)) {}
Stream::Stream(Stream&&) noexcept = default;
Stream& Stream::operator=(Stream&&) noexcept = default;
Stream::~Stream() = default;

std::expected<Stream, QString> Stream::open(const QString& path, QFileDevice::Permissions permissions)
{
    auto partial = createPartial(path, permissions);
    if (!partial)
        return std::unexpected(partial.error());
    auto state = std::make_unique<State>();
    state->path = path;
    state->partial = *partial;
    state->pending.reserve(State::chunk);
    return Stream(std::move(state));
}

bool Stream::append(const char* bytes, qsizetype size)
{
    if (!d->failure.isEmpty())
        return false;
    while (size > 0) {
        const size_t room = State::chunk - d->pending.size();
        const size_t take = std::min(room, size_t(size));
        d->pending.insert(d->pending.end(), bytes, bytes + take);
        bytes += take;
        size -= qsizetype(take);
        if (d->pending.size() == State::chunk && !d->drain())
            return false;
    }
    return true;
}

bool Stream::overwrite(qint64 offset, const char* bytes, qsizetype size)
{
    if (!d->failure.isEmpty())
        return false;
    if (offset < 0 || size < 0 || offset + size > this->size()) {
        d->failure = QStringLiteral("a write past the end of the file");
        return false;
    }
    // The part that is in the file already, then the part still pending.
    const qsizetype inFile = qsizetype(std::clamp<qint64>(d->inFile - offset, 0, size));
    if (inFile > 0 && !writeAll(d->partial.fd, bytes, inFile, off_t(offset))) {
        d->failure = systemError();
        return false;
    }
    if (size > inFile)
        std::memcpy(d->pending.data() + (offset + inFile - d->inFile), bytes + inFile, size_t(size - inFile));
    return true;
}

qint64 Stream::size() const { return d->inFile + qint64(d->pending.size()); }

std::expected<void, QString> Stream::commit()
{
    if (d->partial.fd < 0)
        return std::unexpected(QStringLiteral("Could not write %1: it was written already").arg(nameOf(d->path)));
    d->drain();
    return finishPartial(d->partial, d->path, d->failure);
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
