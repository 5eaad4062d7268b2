#pragma once
// Who is at the other end of a connection to the local server: a loopback address, and the
// user who owns the peer's socket (asked of the kernel for that one socket, see SocketOwner).

#include <QHostAddress>
#include <optional>
#include <sys/types.h>

namespace PeerCredentials {

/// The uid that owns the socket at `peer`:`peerPort` connected to `local`:`localPort`, or none
/// when there is no such connected socket.
std::optional<uid_t> ownerOf(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local, quint16 localPort);

/// True for "localhost", 127.0.0.0/8, ::1 and IPv4-mapped loopback addresses.
bool isLoopback(const QHostAddress& address);

}
