#include "Platform/SocketOwner.h"

#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

/// The address as the kernel's socket id holds it: 4 words, network byte order; IPv4 in the
/// first word, or IPv4-mapped when the other end is IPv6.
void place(const QHostAddress& address, bool v6, __be32 out[4])
{
    std::memset(out, 0, 4 * sizeof(__be32));
    if (!v6) {
        out[0] = htonl(address.toIPv4Address());
        return;
    }
    const Q_IPV6ADDR bytes = address.toIPv6Address(); // an IPv4 address comes back mapped
    std::memcpy(out, bytes.c, 16);
}

class NetlinkSocket {
public:
    NetlinkSocket() : m_fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG))
    {
        if (m_fd >= 0) {
            timeval limit{1, 0}; // the kernel answers at once; never hang on it
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        }
    }
    ~NetlinkSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

}

namespace SocketOwner {

std::optional<uid_t> ownerOf(const QHostAddress& address, quint16 port, const QHostAddress& farAddress, quint16 farPort)
{
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol || farAddress.protocol() == QAbstractSocket::IPv6Protocol;
    NetlinkSocket netlink;
    if (netlink.fd() < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST; // one socket, not a dump of the table
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = v6 ? AF_INET6 : AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = htons(port);
    message.request.id.idiag_dport = htons(farPort);
    place(address, v6, message.request.id.idiag_src);
    place(farAddress, v6, message.request.id.idiag_dst);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.fd(), &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
        return std::nullopt;

    alignas(nlmsghdr) char buffer[8192];
    ssize_t received;
    do {
        received = ::recv(netlink.fd(), buffer, sizeof buffer, 0);
    } while (received < 0 && errno == EINTR);
    if (received <= 0)
        return std::nullopt;
    int remaining = int(received);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return std::nullopt; // NLMSG_ERROR: no such socket
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        // Only the connected socket itself answers: a listener on the same port, or a socket
        // lingering after its close (owned by nobody), is not the peer.
        if (found->idiag_state != TCP_ESTABLISHED || found->id.idiag_sport != message.request.id.idiag_sport
            || found->id.idiag_dport != message.request.id.idiag_dport)
            return std::nullopt;
        return uid_t(found->idiag_uid);
    }
    return std::nullopt;
}

}
