#include "Server/PeerCredentials.h"

#include "Platform/SocketOwner.h"

namespace PeerCredentials {

std::optional<uid_t> ownerOf(const QHostAddress& peer, quint16 peerPort, const QHostAddress& local, quint16 localPort)
{
    return SocketOwner::ownerOf(peer, peerPort, local, localPort);
}

bool isLoopback(const QHostAddress& address)
{
    if (address.isLoopback())
        return true;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 && QHostAddress(v4).isLoopback();
}

}
