#include "Relay/SocketOwner.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace {

QString hexWord(quint32 nativeWord) { return QStringLiteral("%1").arg(nativeWord, 8, 16, QLatin1Char('0')).toUpper(); }

/// An address as the tables write it: each 32-bit word in this machine's byte order.
QString tableAddress(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return hexWord(qToBigEndian(address.toIPv4Address()));
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    QString out;
    for (int w = 0; w < 4; ++w) {
        quint32 word = 0;
        std::memcpy(&word, &v6.c[w * 4], 4);
        out += hexWord(word);
    }
    return out;
}

QString endpoint(const QHostAddress& address, quint16 port)
{
    return tableAddress(address) + QLatin1Char(':') + QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
}

std::optional<uid_t> findIn(const QString& path, const QString& localColumn, const QString& remoteColumn)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 8)
            continue;
        if (QString::fromLatin1(fields[1]).compare(localColumn, Qt::CaseInsensitive) != 0
            || QString::fromLatin1(fields[2]).compare(remoteColumn, Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok);
        if (ok)
            return uid_t(uid);
    }
    return std::nullopt;
}

}

namespace SocketOwner {

std::optional<uid_t> ownerOf(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local, quint16 localPort, const QString& procNet)
{
    if (peer.protocol() == QAbstractSocket::IPv4Protocol && local.protocol() == QAbstractSocket::IPv4Protocol)
        return findIn(procNet + QStringLiteral("/tcp"), endpoint(peer, peerPort), endpoint(local, localPort));
    auto asV6 = [](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol ? QHostAddress(QStringLiteral("::ffff:") + a.toString()) : a;
    };
    return findIn(procNet + QStringLiteral("/tcp6"), endpoint(asV6(peer), peerPort), endpoint(asV6(local), localPort));
}

}
