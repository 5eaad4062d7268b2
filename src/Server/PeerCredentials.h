#pragma once
// Which user owns the other end of a loopback TCP connection, read from the kernel's socket
// tables (/proc/net/tcp and /proc/net/tcp6): the row whose local end is the peer's address
// and whose remote end is ours carries the uid of the process that opened it.

#include <QHostAddress>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace PeerCredentials {

/// The uid that owns the socket at `peer`:`peerPort` connected to `local`:`localPort`, or none
/// when no such socket is listed. `procNet` is the folder of the tables (tests give their own).
std::optional<uid_t> ownerOf(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local, quint16 localPort,
                             const QString& procNet = QStringLiteral("/proc/net"));

/// An address as the tables write it: 8 hex digits (IPv4) or 32 (IPv6), each 32-bit word in
/// this machine's byte order.
QString tableAddress(const QHostAddress& address);

/// True for "localhost", 127.0.0.0/8, ::1 and IPv4-mapped loopback addresses.
bool isLoopback(const QHostAddress& address);

}
