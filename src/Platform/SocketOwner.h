#pragma once
// Which user owns a TCP socket of this machine, asked of the kernel for that one socket
// (sock_diag over netlink, as `ss` does): the cost is the same whether ten sockets are open or
// ten thousand. Self-contained (Qt Core and Network, Linux headers), so that the relay program,
// which shares no code with the app, builds this file as a source of its own.

#include <QHostAddress>
#include <optional>
#include <sys/types.h>

namespace SocketOwner {

/// The uid of the connected TCP socket whose own end is `address`:`port` and whose far end is
/// `farAddress`:`farPort`; none when no such connected socket exists (closed, only listening,
/// or lingering after its close) or the kernel does not answer.
std::optional<uid_t> ownerOf(const QHostAddress& address, quint16 port, const QHostAddress& farAddress, quint16 farPort);

}
