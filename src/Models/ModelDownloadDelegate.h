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

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <expected>

#include "Platform/ClockFwd.h"
#include <functional>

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

    ModelDownloadDelegate(QNetworkAccessManager& network, QUrl url, QString destination, QObject* parent = nullptr,
                          Clock& clock = sharedClock());
    ~ModelDownloadDelegate() override;

    /// Total bytes of this file written so far (partial bytes included), and the expected size
    /// (-1 when the server announced none). Called for every chunk received.
    std::function<void(qint64 written, qint64 expected)> onProgress;
    /// Called exactly once, when the file is in place or the transfer failed or was cancelled.
    std::function<void(const Result&)> onComplete;

    void start();
    /// Stops the transfer; `onComplete` reports a cancelled failure. The ".part" file stays.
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
    void request();
    void onHeaders();
    void onData();
    void onFinished();
    bool tryResume();
    void finish(const Result& result);
    void failFile(const QString& message);
    void onResourceTimeout();

    QNetworkAccessManager& m_network;
    Clock& m_clock;
    ClockTimerId m_resourceTimer = 0;
    bool m_timedOut = false;
    QUrl m_url;
    QString m_destination;
    QFile m_file;
    QPointer<QNetworkReply> m_reply;
    qint64 m_fileBytes = 0;      ///< bytes in the .part file
    qint64 m_expected = -1;      ///< whole size of the file, when known
    qint64 m_attemptBytes = 0;   ///< bytes received by the current request
    int m_status = 0;
    bool m_headersChecked = false;
    bool m_writing = false;
    bool m_restartedFromZero = false;
    bool m_cancelled = false;
    bool m_done = false;
    int m_resumes = 0;
    QByteArray m_errorBody;
    QString m_fileError;
};
