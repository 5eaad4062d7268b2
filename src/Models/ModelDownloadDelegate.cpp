#include "Models/ModelDownloadDelegate.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>

namespace {
struct ContentRange {
    qint64 start = -1;
    qint64 total = -1; ///< -1 for "*"
};
// "bytes 100-199/1000", "bytes 100-199/*" or "bytes */1000"
std::optional<ContentRange> parseContentRange(const QByteArray& header)
{
    static const QRegularExpression full(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"));
    static const QRegularExpression unsatisfied(QStringLiteral("^\\s*bytes\\s+\\*/(\\d+)\\s*$"));
    const QString text = QString::fromLatin1(header);
    if (auto m = full.match(text); m.hasMatch()) {
        ContentRange r;
        r.start = m.captured(1).toLongLong();
        r.total = m.captured(3) == QLatin1String("*") ? -1 : m.captured(3).toLongLong();
        return r;
    }
    if (auto m = unsatisfied.match(text); m.hasMatch()) {
        ContentRange r;
        r.total = m.captured(1).toLongLong();
        return r;
    }
    return std::nullopt;
}

/// The largest piece of the body written to the file at once: what a cancel may wait for.
constexpr qint64 kWriteChunk = 1 << 20;
/// The shortest time between two progress changes handed to the main thread (about 30 a second:
/// a progress bar moves smoothly, and the screens following it redraw no more often than that).
constexpr std::chrono::milliseconds kProgressInterval(33);

// Every model download's transfer runs on this one thread, with a network access manager that
// lives there (a manager serves only the thread it lives on).
class DownloadThread : public QThread {
public:
    static DownloadThread& shared()
    {
        static DownloadThread* thread = [] {
            auto* t = new DownloadThread;
            t->setObjectName(QStringLiteral("Model downloads"));
            t->start();
            // Stopped while the application still exists; transfers still running end with it.
            qAddPostRoutine([] {
                DownloadThread& self = *thread;
                self.quit();
                self.wait();
            });
            return t;
        }();
        return *thread;
    }
    /// The download thread's manager; only used on that thread.
    static QNetworkAccessManager& network() { return *current; }

protected:
    void run() override
    {
        QNetworkAccessManager manager;
        current = &manager;
        exec();
        current = nullptr;
    }

private:
    static inline thread_local QNetworkAccessManager* current = nullptr;
};
}

// What the delegate (main thread) and its transfer (download thread) share.
struct ModelDownloadShared {
    /// Set by the delegate when it cancels or goes away: the transfer writes nothing more.
    std::atomic<bool> stopped{false};
    /// True while the transfer opens, writes or removes the ".part" file.
    std::atomic<bool> writing{false};
    /// The main thread's side: reports go to it while it is set.
    ModelDownloadDelegate* delegate = nullptr;

    std::mutex progressLock; ///< guards the three below; never held across I/O
    qint64 written = 0;
    qint64 expected = -1;
    bool progressPosted = false;
};

// The transfer on the download thread: the request, the reads and the ".part" file. It reports
// to its delegate through tasks posted to the main thread; the delegate releases it with
// deleteLater (from the main thread only, so the delegate's posts never meet a deleted object).
class ModelDownloadTransfer : public QObject {
public:
    ModelDownloadTransfer(std::shared_ptr<ModelDownloadShared> shared, QUrl url, QString destination, int maxResumeAttempts,
                          int transferTimeoutMs)
        : m_shared(std::move(shared))
        , m_url(std::move(url))
        , m_destination(std::move(destination))
        , m_maxResumeAttempts(maxResumeAttempts)
        , m_transferTimeoutMs(transferTimeoutMs)
    {
        m_progressTimer.setSingleShot(true);
        connect(&m_progressTimer, &QTimer::timeout, this, [this] { postProgress(); });
    }
    ~ModelDownloadTransfer() override
    {
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
        }
        m_file.close();
    }

    void begin()
    {
        const QFileInfo part(ModelDownloadDelegate::partialPath(m_destination));
        m_fileBytes = part.exists() ? part.size() : 0;
        request();
    }
    /// The whole-file limit passed (the delegate's clock).
    void timeOut()
    {
        if (m_completed)
            return;
        m_timedOut = true;
        if (m_reply)
            m_reply->abort(); // finished() follows and reports the time-out
        else {
            m_file.close();
            complete(std::unexpected(ModelDownloadDelegate::Failure{-2, ModelDownloadDelegate::timedOutText()}));
        }
    }

private:
    using Failure = ModelDownloadDelegate::Failure;
    using Result = ModelDownloadDelegate::Result;

    void request();
    void onHeaders();
    void onData();
    void onFinished();
    bool tryResume();
    void failFile(const QString& message);
    /// Runs `io` on the ".part" file unless the delegate stopped the transfer (then false). The
    /// delegate sets `stopped` and then waits while `writing` is set; the two sides set their flag
    /// before they look at the other's, so either the write happens before the stop returns or not
    /// at all.
    template <typename F>
    bool fileIo(F&& io)
    {
        m_shared->writing.store(true);
        const bool go = !m_shared->stopped.load();
        if (go)
            io();
        m_shared->writing.store(false);
        m_shared->writing.notify_all();
        return go;
    }
    void progress();
    void postProgress();
    void complete(const Result& result);

    std::shared_ptr<ModelDownloadShared> m_shared;
    QUrl m_url;
    QString m_destination;
    int m_maxResumeAttempts;
    int m_transferTimeoutMs;
    bool m_timedOut = false;
    bool m_completed = false;
    QFile m_file;
    QPointer<QNetworkReply> m_reply;
    qint64 m_fileBytes = 0;    ///< bytes in the .part file
    qint64 m_expected = -1;    ///< whole size of the file, when known
    qint64 m_attemptBytes = 0; ///< bytes received by the current request
    int m_status = 0;
    bool m_headersChecked = false;
    bool m_writing = false;
    bool m_restartedFromZero = false;
    bool m_stopped = false; ///< the delegate stopped the transfer: nothing more happens
    int m_resumes = 0;
    QByteArray m_errorBody;
    QString m_fileError;
    QTimer m_progressTimer{this}; ///< hands over a count held back by kProgressInterval
    QElapsedTimer m_sinceProgress; ///< since the last progress task was posted
    bool m_progressHeld = false;   ///< a count newer than the posted ones waits for the timer
};

void ModelDownloadTransfer::progress()
{
    {
        std::lock_guard lock(m_shared->progressLock);
        m_shared->written = m_fileBytes;
        m_shared->expected = m_expected;
        if (m_shared->progressPosted)
            return; // the task already waiting takes the latest count
    }
    const qint64 since = m_sinceProgress.isValid() ? m_sinceProgress.elapsed() : kProgressInterval.count();
    if (since < kProgressInterval.count()) {
        m_progressHeld = true;
        if (!m_progressTimer.isActive())
            m_progressTimer.start(int(kProgressInterval.count() - since));
        return;
    }
    postProgress();
}

void ModelDownloadTransfer::postProgress()
{
    m_progressHeld = false;
    m_progressTimer.stop();
    {
        std::lock_guard lock(m_shared->progressLock);
        if (m_shared->progressPosted)
            return;
        m_shared->progressPosted = true;
    }
    m_sinceProgress.start();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [shared = m_shared] {
        qint64 written = 0;
        qint64 expected = -1;
        {
            std::lock_guard lock(shared->progressLock);
            written = shared->written;
            expected = shared->expected;
            shared->progressPosted = false;
        }
        if (shared->delegate)
            shared->delegate->deliverProgress(written, expected);
    }, Qt::QueuedConnection);
}

void ModelDownloadTransfer::complete(const Result& result)
{
    if (m_completed)
        return;
    m_completed = true;
    m_file.close();
    if (m_progressHeld)
        postProgress();
    // Posted after any progress task still waiting, so the last count arrives first.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [shared = m_shared, result] {
        if (shared->delegate)
            shared->delegate->finish(result);
    }, Qt::QueuedConnection);
}

void ModelDownloadTransfer::request()
{
    QNetworkRequest req(m_url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(10);
    req.setTransferTimeout(m_transferTimeoutMs);
    req.setRawHeader("Accept-Encoding", "identity");
    req.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quorvel"));
    if (m_fileBytes > 0)
        req.setRawHeader("Range", "bytes=" + QByteArray::number(m_fileBytes) + '-');

    m_status = 0;
    m_headersChecked = false;
    m_writing = false;
    m_attemptBytes = 0;
    m_errorBody.clear();
    m_reply = DownloadThread::network().get(req);
    m_reply->setReadBufferSize(8 << 20); // bounded: the network waits for the disk instead of piling up in memory
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { onHeaders(); });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { onData(); });
    connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
}

void ModelDownloadTransfer::onHeaders()
{
    if (!m_reply || m_headersChecked)
        return;
    const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    if (status >= 300 && status < 400 && !m_reply->isFinished())
        return; // a redirect being followed; the final answer comes later
    m_status = status;
    m_headersChecked = true;
    if (status < 200 || status > 299)
        return;

    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).isValid()
        ? m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
        : -1;
    // Unbuffered: every byte written is in the file when write returns, and closing writes nothing.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
    if (status == 206 && m_fileBytes > 0) {
        const auto range = parseContentRange(m_reply->rawHeader("Content-Range"));
        if (range && range->start == m_fileBytes) {
            mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
            m_expected = range->total >= 0 ? range->total : (length >= 0 ? m_fileBytes + length : -1);
        } else {
            // A range we did not ask for: start the file over with a plain request.
            m_status = -1;
            m_fileBytes = 0;
            m_reply->abort();
            return;
        }
    } else {
        m_fileBytes = 0; // the server sends the whole file
        m_expected = length;
    }
    m_file.setFileName(ModelDownloadDelegate::partialPath(m_destination));
    bool opened = false;
    if (!fileIo([&] { opened = m_file.open(mode); })) {
        m_stopped = true;
        m_reply->abort();
        return;
    }
    if (!opened) {
        m_fileError = m_file.errorString();
        m_reply->abort();
        return;
    }
    m_writing = true;
}

void ModelDownloadTransfer::onData()
{
    if (!m_reply || !m_reply->isOpen() || m_stopped)
        return;
    if (!m_headersChecked)
        onHeaders();
    if (m_writing) {
        const qint64 before = m_fileBytes;
        while (m_writing && m_reply && m_reply->bytesAvailable() > 0) {
            const QByteArray chunk = m_reply->read(kWriteChunk);
            if (chunk.isEmpty())
                break;
            bool whole = false;
            if (!fileIo([&] { whole = m_file.write(chunk) == chunk.size(); })) {
                m_stopped = true;
                m_writing = false;
                m_reply->abort();
                return;
            }
            if (!whole) {
                m_fileError = m_file.errorString();
                m_writing = false;
                m_reply->abort();
                return;
            }
            m_fileBytes += chunk.size();
            m_attemptBytes += chunk.size();
        }
        if (m_fileBytes != before)
            progress();
    } else if (m_headersChecked) {
        const QByteArray chunk = m_reply->readAll();
        if (m_errorBody.size() < 4096)
            m_errorBody.append(chunk.left(4096 - m_errorBody.size()));
    }
}

bool ModelDownloadTransfer::tryResume()
{
    // Continue only while attempts make progress, and only a few times in a row.
    if (m_attemptBytes <= 0 || m_resumes >= m_maxResumeAttempts)
        return false;
    ++m_resumes;
    m_file.close();
    m_fileBytes = QFileInfo(ModelDownloadDelegate::partialPath(m_destination)).size();
    request();
    return true;
}

QString ModelDownloadDelegate::networkFailureText(QNetworkReply::NetworkError error, const QUrl& url, const QString& detail)
{
    // What went wrong on the way to the hub, in words a user can act on; the rest as Qt says it.
    const QString host = url.host().isEmpty() ? url.toString() : url.host();
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The model hub %1 could not be found: its name does not resolve. Check the internet connection and try again.")
            .arg(host);
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The model hub %1 refused the connection. Check the internet connection (a firewall or proxy may block it), "
                              "or try again later.")
            .arg(host);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The model hub %1 could not be reached (%2). Check the internet connection and try again.").arg(host, detail);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyConnectionClosedError:
        return QStringLiteral("The network proxy could not be reached on the way to the model hub %1 (%2).").arg(host, detail);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The model hub %1 could not prove who it is (%2).").arg(host, detail);
    default:
        return detail;
    }
}

void ModelDownloadTransfer::onFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    if (!m_headersChecked)
        onHeaders();
    onData(); // drain what is left
    m_reply = nullptr;
    reply->deleteLater();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();

    if (m_stopped) { // the delegate has reported the cancellation already
        m_file.close();
        m_completed = true;
        return;
    }
    if (m_timedOut) { // the partial file stays: a later download continues it
        complete(std::unexpected(Failure{-2, ModelDownloadDelegate::timedOutText()}));
        return;
    }
    if (!m_fileError.isEmpty()) {
        failFile(m_fileError);
        return;
    }
    const auto startOver = [this] {
        m_restartedFromZero = true;
        m_file.close();
        if (!fileIo([&] { QFile::remove(ModelDownloadDelegate::partialPath(m_destination)); })) {
            m_stopped = true;
            m_completed = true;
            return;
        }
        m_fileBytes = 0;
        request();
    };
    if (m_status == -1) { // unexpected range: start over once
        m_file.close();
        if (m_restartedFromZero) {
            complete(std::unexpected(Failure{-2, QStringLiteral("The server answered with a range that was not asked for.")}));
            return;
        }
        startOver();
        return;
    }
    if (m_headersChecked && (m_status < 200 || m_status > 299)) {
        m_file.close();
        if (m_status == 416 && m_fileBytes > 0) {
            // The partial file is as long as the server's file, or the server's file changed.
            const auto range = parseContentRange(reply->rawHeader("Content-Range"));
            if (range && range->total == m_fileBytes) {
                m_expected = m_fileBytes;
                complete(m_fileBytes);
                return;
            }
            if (!m_restartedFromZero) {
                startOver();
                return;
            }
        }
        QString message = QStringLiteral("HTTP %1 from %2").arg(m_status).arg(m_url.toString());
        const QString body = QString::fromUtf8(m_errorBody).left(200);
        if (!body.isEmpty())
            message += QStringLiteral(" — body: ") + body;
        complete(std::unexpected(Failure{m_status, message}));
        return;
    }
    if (error != QNetworkReply::NoError) {
        if (tryResume())
            return;
        complete(std::unexpected(Failure{-2, ModelDownloadDelegate::networkFailureText(error, m_url, errorText)}));
        return;
    }
    if (!m_writing) {
        // No answer we could read (a non-HTTP reply that never produced headers, say): an empty body
        // still makes a file when the status was fine.
        if (m_status >= 200 && m_status <= 299) {
            m_file.setFileName(ModelDownloadDelegate::partialPath(m_destination));
            bool opened = false;
            if (!fileIo([&] { opened = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered); })) {
                m_stopped = true;
                m_completed = true;
                return;
            }
            if (!opened) {
                failFile(m_file.errorString());
                return;
            }
            m_writing = true;
        } else {
            complete(std::unexpected(Failure{-1, QStringLiteral("Download failed - no file returned")}));
            return;
        }
    }
    if (m_expected >= 0 && m_fileBytes < m_expected) {
        if (tryResume())
            return;
        complete(std::unexpected(Failure{-2, QStringLiteral("The connection closed early: received %1 of %2 bytes.")
                                                 .arg(m_fileBytes)
                                                 .arg(m_expected)}));
        return;
    }
    complete(m_fileBytes);
}

void ModelDownloadTransfer::failFile(const QString& message)
{
    complete(std::unexpected(Failure{-3, message}));
}

// ---- the delegate, on the main thread ----

ModelDownloadDelegate::ModelDownloadDelegate(QUrl url, QString destination, QObject* parent, Clock& clock)
    : QObject(parent)
    , m_clock(clock)
    , m_url(std::move(url))
    , m_destination(std::move(destination))
    , m_shared(std::make_shared<ModelDownloadShared>())
{
}

ModelDownloadDelegate::~ModelDownloadDelegate()
{
    if (m_resourceTimer)
        m_clock.cancel(m_resourceTimer);
    stopTransfer();
}

void ModelDownloadDelegate::start()
{
    if (m_transfer || m_done)
        return;
    m_shared->delegate = this;
    if (resourceTimeoutMs > 0) {
        QPointer<ModelDownloadDelegate> self(this);
        m_resourceTimer = m_clock.singleShot(std::chrono::milliseconds(resourceTimeoutMs), [self] {
            if (self)
                self->onResourceTimeout();
        });
    }
    auto* transfer = new ModelDownloadTransfer(m_shared, m_url, m_destination, maxResumeAttempts, transferTimeoutMs);
    transfer->moveToThread(&DownloadThread::shared());
    m_transfer = transfer;
    QMetaObject::invokeMethod(transfer, [transfer] { transfer->begin(); }, Qt::QueuedConnection);
}

void ModelDownloadDelegate::onResourceTimeout()
{
    m_resourceTimer = 0;
    if (m_done || !m_transfer)
        return;
    ModelDownloadTransfer* transfer = m_transfer;
    QMetaObject::invokeMethod(transfer, [transfer] { transfer->timeOut(); }, Qt::QueuedConnection);
}

void ModelDownloadDelegate::stopTransfer()
{
    m_shared->delegate = nullptr;
    m_shared->stopped.store(true);
    // A write already under way finishes first (one piece of at most kWriteChunk bytes); none
    // starts after this.
    m_shared->writing.wait(true);
    if (m_transfer) {
        m_transfer->deleteLater(); // aborts the request on the download thread
        m_transfer = nullptr;
    }
}

void ModelDownloadDelegate::cancel()
{
    if (m_done)
        return;
    stopTransfer();
    finish(std::unexpected(Failure{-999, QStringLiteral("cancelled"), true}));
}

void ModelDownloadDelegate::deliverProgress(qint64 written, qint64 expected)
{
    if (!m_done && onProgress)
        onProgress(written, expected);
}

void ModelDownloadDelegate::finish(const Result& result)
{
    if (m_done)
        return;
    m_done = true;
    if (m_resourceTimer) {
        m_clock.cancel(m_resourceTimer);
        m_resourceTimer = 0;
    }
    m_shared->delegate = nullptr;
    if (m_transfer) { // it has closed the file and does nothing more
        m_transfer->deleteLater();
        m_transfer = nullptr;
    }
    Result outcome = result;
    if (outcome) {
        // Whole: move it under its final name.
        const QString part = partialPath(m_destination);
        QFile::remove(m_destination);
        if (!QFile::rename(part, m_destination)) {
            outcome = std::unexpected(Failure{-3, QStringLiteral("Could not move the finished file into place: %1")
                                                      .arg(QFileInfo(m_destination).fileName())});
        } else {
            outcome = QFileInfo(m_destination).size();
        }
    }
    if (onComplete) {
        auto complete = onComplete; // the callee may delete this object
        complete(outcome);
    }
}

#include "moc_ModelDownloadDelegate.cpp"
