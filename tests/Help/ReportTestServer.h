#pragma once
// A small HTTP/1.1 server on 127.0.0.1 standing in for the maker's issue service: it records
// each request (method, path, headers, body) and answers with the status and body it was
// given, or not at all when silent.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

class ReportTestServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; ///< lower-case names
        QByteArray body;
    };

    explicit ReportTestServer(QObject* parent = nullptr);
    bool listen();
    QString baseUrl() const;

    void answer(int status, const QByteArray& body, const QByteArray& contentType = "application/json");
    void setSilent(bool silent) { m_silent = silent; }
    const QList<Request>& requests() const { return m_requests; }

private:
    void onReadable(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
    int m_status = 200;
    QByteArray m_body;
    QByteArray m_contentType;
    bool m_silent = false;
};
