#include "Models/ModelDownloadDelegate.h"

#include "Platform/Clock.h"

#include <QFileInfo>
#include <QNetworkRequest>
#include <QRegularExpression>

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
}

ModelDownloadDelegate::ModelDownloadDelegate(QNetworkAccessManager& network, QUrl url, QString destination, QObject* parent,
                                             Clock& clock)
    : QObject(parent)
    , m_network(network)
    , m_clock(clock)
    , m_url(std::move(url))
    , m_destination(std::move(destination))
{
}

ModelDownloadDelegate::~ModelDownloadDelegate()
{
    if (m_resourceTimer)
        m_clock.cancel(m_resourceTimer);
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_file.close();
}

void ModelDownloadDelegate::start()
{
    const QFileInfo part(partialPath(m_destination));
    m_fileBytes = part.exists() ? part.size() : 0;
    if (resourceTimeoutMs > 0) {
        QPointer<ModelDownloadDelegate> self(this);
        m_resourceTimer = m_clock.singleShot(std::chrono::milliseconds(resourceTimeoutMs), [self] {
            if (self)
                self->onResourceTimeout();
        });
    }
    request();
}

void ModelDownloadDelegate::onResourceTimeout()
{
    m_resourceTimer = 0;
    if (m_done)
        return;
    m_timedOut = true;
    if (m_reply)
        m_reply->abort(); // finished() follows and reports the time-out
    else {
        m_file.close();
        finish(std::unexpected(Failure{-2, timedOutText()}));
    }
}

void ModelDownloadDelegate::cancel()
{
    if (m_done)
        return;
    m_cancelled = true;
    if (m_reply)
        m_reply->abort(); // finished() follows synchronously and reports the cancellation
    else
        finish(std::unexpected(Failure{-999, QStringLiteral("cancelled"), true}));
}

void ModelDownloadDelegate::request()
{
    QNetworkRequest req(m_url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(10);
    req.setTransferTimeout(transferTimeoutMs);
    req.setRawHeader("Accept-Encoding", "identity");
    req.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quorvel"));
    if (m_fileBytes > 0)
        req.setRawHeader("Range", "bytes=" + QByteArray::number(m_fileBytes) + '-');

    m_status = 0;
    m_headersChecked = false;
    m_writing = false;
    m_attemptBytes = 0;
    m_errorBody.clear();
    m_reply = m_network.get(req);
    m_reply->setReadBufferSize(8 << 20); // bounded: the network waits for the disk instead of piling up in memory
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &ModelDownloadDelegate::onHeaders);
    connect(m_reply, &QNetworkReply::readyRead, this, &ModelDownloadDelegate::onData);
    connect(m_reply, &QNetworkReply::finished, this, &ModelDownloadDelegate::onFinished);
}

void ModelDownloadDelegate::onHeaders()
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
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
    if (status == 206 && m_fileBytes > 0) {
        const auto range = parseContentRange(m_reply->rawHeader("Content-Range"));
        if (range && range->start == m_fileBytes) {
            mode = QIODevice::WriteOnly | QIODevice::Append;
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
    m_file.setFileName(partialPath(m_destination));
    if (!m_file.open(mode)) {
        m_fileError = m_file.errorString();
        m_reply->abort();
        return;
    }
    m_writing = true;
}

void ModelDownloadDelegate::onData()
{
    if (!m_reply || !m_reply->isOpen())
        return;
    if (!m_headersChecked)
        onHeaders();
    if (m_writing) {
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty())
            return;
        if (m_file.write(chunk) != chunk.size()) {
            m_fileError = m_file.errorString();
            m_writing = false;
            m_reply->abort();
            return;
        }
        m_fileBytes += chunk.size();
        m_attemptBytes += chunk.size();
        if (onProgress)
            onProgress(m_fileBytes, m_expected);
    } else if (m_headersChecked) {
        const QByteArray chunk = m_reply->readAll();
        if (m_errorBody.size() < 4096)
            m_errorBody.append(chunk.left(4096 - m_errorBody.size()));
    }
}

bool ModelDownloadDelegate::tryResume()
{
    // Continue only while attempts make progress, and only a few times in a row.
    if (m_cancelled || m_attemptBytes <= 0 || m_resumes >= maxResumeAttempts)
        return false;
    ++m_resumes;
    m_file.close();
    m_fileBytes = QFileInfo(partialPath(m_destination)).size();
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

void ModelDownloadDelegate::onFinished()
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
    if (m_writing)
        m_file.flush();

    if (m_cancelled) {
        m_file.close();
        finish(std::unexpected(Failure{-999, QStringLiteral("cancelled"), true}));
        return;
    }
    if (m_timedOut) { // the partial file stays: a later download continues it
        m_file.close();
        finish(std::unexpected(Failure{-2, timedOutText()}));
        return;
    }
    if (!m_fileError.isEmpty()) {
        failFile(m_fileError);
        return;
    }
    if (m_status == -1) { // unexpected range: start over once
        m_file.close();
        if (m_restartedFromZero) {
            finish(std::unexpected(Failure{-2, QStringLiteral("The server answered with a range that was not asked for.")}));
            return;
        }
        m_restartedFromZero = true;
        QFile::remove(partialPath(m_destination));
        m_fileBytes = 0;
        request();
        return;
    }
    if (m_headersChecked && (m_status < 200 || m_status > 299)) {
        m_file.close();
        if (m_status == 416 && m_fileBytes > 0) {
            // The partial file is as long as the server's file, or the server's file changed.
            const auto range = parseContentRange(reply->rawHeader("Content-Range"));
            if (range && range->total == m_fileBytes) {
                m_expected = m_fileBytes;
                m_writing = true;
                finish(m_fileBytes);
                return;
            }
            if (!m_restartedFromZero) {
                m_restartedFromZero = true;
                QFile::remove(partialPath(m_destination));
                m_fileBytes = 0;
                request();
                return;
            }
        }
        QString message = QStringLiteral("HTTP %1 from %2").arg(m_status).arg(m_url.toString());
        const QString body = QString::fromUtf8(m_errorBody).left(200);
        if (!body.isEmpty())
            message += QStringLiteral(" — body: ") + body;
        finish(std::unexpected(Failure{m_status, message}));
        return;
    }
    if (error != QNetworkReply::NoError) {
        if (tryResume())
            return;
        m_file.close();
        finish(std::unexpected(Failure{-2, networkFailureText(error, m_url, errorText)}));
        return;
    }
    if (!m_writing) {
        // No answer we could read (a non-HTTP reply that never produced headers, say): an empty body
        // still makes a file when the status was fine.
        if (m_status >= 200 && m_status <= 299) {
            m_file.setFileName(partialPath(m_destination));
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                failFile(m_file.errorString());
                return;
            }
            m_writing = true;
        } else {
            finish(std::unexpected(Failure{-1, QStringLiteral("Download failed - no file returned")}));
            return;
        }
    }
    if (m_expected >= 0 && m_fileBytes < m_expected) {
        if (tryResume())
            return;
        m_file.close();
        finish(std::unexpected(Failure{-2, QStringLiteral("The connection closed early: received %1 of %2 bytes.")
                                               .arg(m_fileBytes)
                                               .arg(m_expected)}));
        return;
    }
    finish(m_fileBytes);
}

void ModelDownloadDelegate::failFile(const QString& message)
{
    m_file.close();
    finish(std::unexpected(Failure{-3, message}));
}

void ModelDownloadDelegate::finish(const Result& result)
{
    if (m_done)
        return;
    if (m_resourceTimer) {
        m_clock.cancel(m_resourceTimer);
        m_resourceTimer = 0;
    }
    Result outcome = result;
    if (outcome) {
        // Whole: move it under its final name.
        m_file.close();
        const QString part = partialPath(m_destination);
        QFile::remove(m_destination);
        if (!QFile::rename(part, m_destination)) {
            outcome = std::unexpected(Failure{-3, QStringLiteral("Could not move the finished file into place: %1")
                                                      .arg(QFileInfo(m_destination).fileName())});
        } else {
            outcome = QFileInfo(m_destination).size();
        }
    }
    m_done = true;
    if (onComplete) {
        auto complete = onComplete; // the callee may delete this object
        complete(outcome);
    }
}

#include "moc_ModelDownloadDelegate.cpp"
