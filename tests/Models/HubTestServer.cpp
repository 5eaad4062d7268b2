#include "HubTestServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

HubTestServer::HubTestServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HubTestServer::onConnection);
}

HubTestServer::~HubTestServer() { closeAll(); }

bool HubTestServer::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

QString HubTestServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

QString HubTestServer::filePath(const QString& repository, const QString& file)
{
    return QLatin1Char('/') + repository + QStringLiteral("/resolve/main/") + file;
}

void HubTestServer::addFile(const QString& repository, const QString& file, const QByteArray& body, Mode mode, qint64 limit)
{
    QMutexLocker lock(&m_mutex);
    m_files.insert(filePath(repository, file), Entry{body, mode, limit, 0});
}

void HubTestServer::setMode(const QString& repository, const QString& file, Mode mode, qint64 limit)
{
    QMutexLocker lock(&m_mutex);
    Entry& e = m_files[filePath(repository, file)];
    e.mode = mode;
    e.limit = limit;
}

QList<HubTestServer::Request> HubTestServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int HubTestServer::requestCount(const QString& pathSuffix) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Request& r : m_requests)
        if (pathSuffix.isEmpty() || r.path.endsWith(pathSuffix))
            ++n;
    return n;
}

void HubTestServer::closeAll()
{
    const auto sockets = m_sockets;
    m_sockets.clear();
    for (QTcpSocket* s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void HubTestServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_sockets << socket;
        socket->setProperty("buffer", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_sockets.removeAll(socket);
            socket->deleteLater();
        });
    }
}

void HubTestServer::onReadable(QTcpSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    if (socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(requestLine.value(1)));
    QByteArray range;
    for (const QByteArray& line : lines.mid(1)) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "range")
            range = line.mid(colon + 1).trimmed();
    }
    {
        QMutexLocker lock(&m_mutex);
        m_requests << Request{path, range};
    }
    respond(socket, path, range);
}

void HubTestServer::respond(QTcpSocket* socket, const QString& requestPath, const QByteArray& range)
{
    QString path = requestPath;
    const bool viaCdn = path.startsWith(QLatin1String("/cdn/"));
    if (viaCdn)
        path = path.mid(4);
    Entry entry;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_files.contains(path)) {
            entry.mode = Mode::notFound;
        } else {
            Entry& stored = m_files[path];
            if (!(stored.mode == Mode::redirect && !viaCdn))
                ++stored.served;
            entry = stored;
        }
    }
    if (entry.mode == Mode::notFound) {
        const QByteArray body = "Entry not found";
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        return;
    }
    if (entry.mode == Mode::redirect && !viaCdn) {
        socket->write("HTTP/1.1 302 Found\r\nLocation: /cdn" + path.toUtf8()
                      + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const qint64 size = entry.body.size();
    qint64 from = 0;
    if (!range.isEmpty() && entry.mode != Mode::ignoreRange && range.startsWith("bytes=")) {
        from = range.mid(6, range.indexOf('-') - 6).toLongLong();
        if (from >= size) {
            socket->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + QByteArray::number(size)
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
    }
    const qint64 count = size - from;
    QByteArray head;
    if (from > 0)
        head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + '-'
            + QByteArray::number(size - 1) + '/' + QByteArray::number(size) + "\r\n";
    else
        head = "HTTP/1.1 200 OK\r\n";
    head += "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(count) + "\r\nConnection: close\r\n\r\n";
    socket->write(head);

    const bool truncates = entry.mode == Mode::truncate || (entry.mode == Mode::truncateOnce && entry.served == 1);
    if (entry.mode == Mode::stall) {
        socket->write(entry.body.mid(from, std::min(count, entry.limit)));
        return; // nothing more, the connection stays open
    }
    if (truncates) {
        streamBody(socket, entry.body, from, std::min(count, entry.limit), true);
        return;
    }
    streamBody(socket, entry.body, from, count, true);
}

void HubTestServer::streamBody(QTcpSocket* socket, const QByteArray& body, qint64 from, qint64 count, bool closeAfter)
{
    // Writes in slices as the socket drains, so a large body never sits whole in the write buffer.
    constexpr qint64 slice = 1 << 20;
    auto state = std::make_shared<std::pair<qint64, qint64>>(from, from + count);
    QPointer<QTcpSocket> guard(socket);
    auto pump = std::make_shared<std::function<void()>>();
    *pump = [guard, body, state, closeAfter, slice] {
        if (!guard)
            return;
        while (state->first < state->second && guard->bytesToWrite() < 4 * slice) {
            const qint64 n = std::min(slice, state->second - state->first);
            guard->write(body.constData() + state->first, n);
            state->first += n;
        }
        if (state->first >= state->second && guard->bytesToWrite() == 0 && closeAfter)
            guard->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, [pump] { (*pump)(); });
    (*pump)();
}
