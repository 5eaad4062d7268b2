#pragma once
// A small HTTP/1.1 server on 127.0.0.1 that serves files laid out like the model hub
// ("/<owner>/<repo>/resolve/main/<path>"), with the misbehaviours a download must survive:
// redirects, Range requests (206), a server that ignores ranges, one that stops sending
// mid-body, one that closes early, and 404 answers with a text body. One answer per connection.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class HubTestServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        normal,
        redirect,       ///< 302 to "/cdn/<path>", which serves the body
        notFound,       ///< 404 with the text "Entry not found"
        stall,          ///< sends `limit` body bytes, then nothing (connection stays open)
        truncate,       ///< announces the full length, sends `limit` bytes, closes
        truncateOnce,   ///< like truncate for the first request only
        ignoreRange,    ///< always answers 200 with the whole body
    };
    struct Request {
        QString path;
        QByteArray range;
    };

    explicit HubTestServer(QObject* parent = nullptr);
    ~HubTestServer() override;

    bool listen();
    QString baseUrl() const;
    quint16 port() const { return m_server.serverPort(); }

    /// Serves `body` at "/<repository>/resolve/main/<file>".
    void addFile(const QString& repository, const QString& file, const QByteArray& body, Mode mode = Mode::normal, qint64 limit = 0);
    void setMode(const QString& repository, const QString& file, Mode mode, qint64 limit = 0);
    static QString filePath(const QString& repository, const QString& file);

    QList<Request> requests() const;
    int requestCount(const QString& pathSuffix = {}) const;
    void closeAll();

private:
    struct Entry {
        QByteArray body;
        Mode mode = Mode::normal;
        qint64 limit = 0;
        int served = 0;
    };
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QString& path, const QByteArray& range);
    void streamBody(QTcpSocket* socket, const QByteArray& body, qint64 from, qint64 count, bool closeAfter);

    QTcpServer m_server;
    QHash<QString, Entry> m_files;
    QList<Request> m_requests;
    QList<QTcpSocket*> m_sockets;
    mutable QMutex m_mutex;
};
