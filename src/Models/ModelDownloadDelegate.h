#pragma once
// One file of a model download over HTTP(S). The body streams into "<destination>.part" and is
// renamed to the destination only once it is whole, so a half file never sits under the final
// name. A ".part" left by an earlier attempt is continued with a Range request; a server that
// ignores the range (200) starts the file over. When the connection drops after some bytes
// arrived, the transfer continues from where it stopped (a few times, as long as each attempt
// makes progress). Redirects are followed; an answer outside 200-299 fails with its status and
// the start of its body, and never touches the destination. A transfer fails when no byte
// arrives for `transferTimeoutMs` (600 s), and when the whole file, resumes included, takes
// longer than `resourceTimeoutMs` (7200 s, measured on the given clock).
//
// The transfer itself (the request, every read of the body and every write to the ".part" file)
// runs on the process's download thread, which has a network access manager of its own; the
// delegate lives on the main thread, where its callbacks run. Progress reaches it as the latest
// count only, at most about 30 times a second however many chunks arrived in between.

#include <QNetworkReply>
#include <QObject>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>

#include "Platform/ClockFwd.h"

class ModelDownloadTransfer;
struct ModelDownloadShared;

class ModelDownloadDelegate : public QObject {
    Q_OBJECT
public:
    /// Errors use the domain "ModelManager": the HTTP status for an answer outside 200-299, -1
    /// for a transfer that ended without a file, -2 for transport errors, -3 for file errors.
    struct Failure {
        int code = -1;
        QString message;
        bool cancelled = false;
    };
    using Result = std::expected<qint64, Failure>; ///< size of the finished file

    ModelDownloadDelegate(QUrl url, QString destination, QObject* parent = nullptr, Clock& clock = sharedClock());
    ~ModelDownloadDelegate() override;

    /// Total bytes of this file written so far (partial bytes included), and the expected size
    /// (-1 when the server announced none): the latest count, at most about 30 times a second
    /// while bytes arrive, and the last count before `onComplete`.
    std::function<void(qint64 written, qint64 expected)> onProgress;
    /// Called exactly once, when the file is in place or the transfer failed or was cancelled.
    std::function<void(const Result&)> onComplete;

    void start();
    /// Stops the transfer; `onComplete` reports a cancelled failure before this returns, and
    /// nothing is written to the ".part" file after it. The ".part" file stays.
    void cancel();

    QUrl url() const { return m_url; }
    QString destination() const { return m_destination; }
    static QString partialPath(const QString& destination) { return destination + QStringLiteral(".part"); }

    /// How many times a dropped connection is continued within one transfer.
    int maxResumeAttempts = 3;
    /// Time without any byte after which Qt aborts the request.
    int transferTimeoutMs = 600000;
    /// Time the whole file may take, from `start` to the last byte.
    qint64 resourceTimeoutMs = 7200000;
    static QString timedOutText() { return QStringLiteral("The request timed out."); }
    /// A transport failure on the way to `url` in words a user can act on (a name that does not
    /// resolve, a refused connection, no network); other errors keep Qt's `detail`.
    static QString networkFailureText(QNetworkReply::NetworkError error, const QUrl& url, const QString& detail);

private:
    friend class ModelDownloadTransfer;
    void deliverProgress(qint64 written, qint64 expected);
    void finish(const Result& result);
    void stopTransfer();
    void onResourceTimeout();

    Clock& m_clock;
    ClockTimerId m_resourceTimer = 0;
    QUrl m_url;
    QString m_destination;
    std::shared_ptr<ModelDownloadShared> m_shared;
    ModelDownloadTransfer* m_transfer = nullptr; ///< on the download thread; released with deleteLater
    bool m_done = false;
};
