#pragma once
// Which user owns the far end of a loopback TCP connection, from the kernel's socket tables
// (/proc/net/tcp, /proc/net/tcp6): the row whose local end is the peer's address and whose
// remote end is ours carries the uid of the process that holds it.

#include <QHostAddress>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace SocketOwner {

std::optional<uid_t> ownerOf(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local, quint16 localPort,
                             const QString& procNet = QStringLiteral("/proc/net"));

}
