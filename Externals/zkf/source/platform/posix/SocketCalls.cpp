/*
 * Wraps the IPv4 socket calls so that callers see plain integers in host byte order; conversion to
 * and from network order happens here alone. A server goes through OpenSocket, BindSocket,
 * ListenSocket and AcceptSocket, a client through OpenSocket and ConnectSocket, and both then use
 * SendSome and ReceiveSome until CloseSocket. The functions hold no state: the caller owns each
 * handle and must close it once.
 */
#include "platform/posix/SocketCalls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zkf::posix {

void CloseSocket(int socket)
{
    if (socket >= 0) {
        close(socket);
    }
}

int64_t ReceiveSome(int socket, void* buffer, size_t size)
{
    const ssize_t got = recv(socket, buffer, size, 0);
    // A 0 passes through unchanged, as it tells of the peer's close and must not be mixed up with
    // having no data yet.
    if (got >= 0) {
        return got;
    }
    // An interrupted receive counts as "nothing yet", so the caller simply tries again later.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return kReceiveWouldBlock;
    }
    return kReceiveFailed;
}

namespace {

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in result = {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address);
    result.sin_port = htons(port);
    return result;
}

bool SetFlag(int socket, int level, int name, bool on)
{
    const int value = on ? 1 : 0;
    return setsockopt(socket, level, name, &value, sizeof(value)) == 0;
}

}  // namespace

int OpenSocket(bool stream)
{
    return socket(AF_INET, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
}

bool SetBroadcast(int socket, bool on)
{
    return SetFlag(socket, SOL_SOCKET, SO_BROADCAST, on);
}

bool SetReuseAddress(int socket, bool on)
{
    return SetFlag(socket, SOL_SOCKET, SO_REUSEADDR, on);
}

bool SetBlocking(int socket, bool blocking)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    // The other status flags are read first and put back, because F_SETFL replaces the whole set.
    return fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

bool SetNoDelay(int socket, bool on)
{
    return SetFlag(socket, IPPROTO_TCP, TCP_NODELAY, on);
}

bool BindSocket(int socket, uint32_t address, uint16_t port)
{
    const sockaddr_in where = MakeAddress(address, port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0;
}

bool ListenSocket(int socket, int backlog)
{
    return listen(socket, backlog) == 0;
}

int AcceptSocket(int socket, uint32_t& address, uint16_t& port)
{
    sockaddr_in peer = {};
    socklen_t length = sizeof(peer);
    // The accepted handle does not inherit close-on-exec from the listening one, so it is asked
    // for again.
    const int handle = accept4(socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (handle < 0) {
        return -1;
    }
    address = ntohl(peer.sin_addr.s_addr);
    port = ntohs(peer.sin_port);
    return handle;
}

bool ConnectSocket(int socket, uint32_t address, uint16_t port, bool& failed)
{
    failed = false;
    const sockaddr_in where = MakeAddress(address, port);
    // Meant to be called repeatedly on a non-blocking socket: the first call usually ends with
    // EINPROGRESS, later ones with EALREADY, and once connected EISCONN counts as success.
    if (connect(socket, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0 || errno == EISCONN) {
        return true;
    }
    // These three mean the attempt is still running; any other error ends it.
    failed = errno != EINPROGRESS && errno != EALREADY && errno != EINTR;
    return false;
}

int64_t SendSome(int socket, const void* data, size_t size)
{
    return send(socket, data, size, MSG_NOSIGNAL);
}

uint16_t LocalPort(int socket)
{
    sockaddr_in local = {};
    socklen_t length = sizeof(local);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

uint32_t LocalAddress(int socket)
{
    sockaddr_in local = {};
    socklen_t length = sizeof(local);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohl(local.sin_addr.s_addr);
}

bool ParseIPv4(const char* text, uint32_t& address)
{
    in_addr parsed = {};
    if (!text || inet_pton(AF_INET, text, &parsed) != 1) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

bool HostName(char* buffer, size_t size)
{
    if (size == 0 || gethostname(buffer, size) != 0) {
        return false;
    }
    // A name cut to fit may come back without a terminator. The size check above keeps this index
    // in range.
    buffer[size - 1] = 0;
    return true;
}

}  // namespace zkf::posix
