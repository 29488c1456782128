/*
 * Carries TCP streams and UDP multicast over IPv4 sockets. A server socket either listens and
 * hands out a new stream object for each accepted connection, or joins a multicast group and
 * exchanges datagrams; both uses share one handle, so starting either closes the previous one.
 * Stream reads and writes loop until the count is met, the time runs out or an error ends them,
 * and they return the bytes moved so far. Run netStartup first, since it sets how the whole
 * process treats SIGPIPE.
 */
#include "platform/posix/NetSocket.h"

#include "zkf/core/Clock.h"
#include "zkf/core/Console.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace zkf::posix {

namespace {

void ReportError(const char* message)
{
    Console::Print("netinterface error: ");
    Console::PrintLn("%s", message);
}

void SetNonBlockingMode(int handle, bool nonBlocking)
{
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0)
        return;
    // The other status flags are read first and written back, since F_SETFL replaces the whole
    // set.
    fcntl(handle, F_SETFL, nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

double SecondsSince(uint64_t start)
{
    return double(GetMilliseconds() - start) / 1000.0;
}

}  // namespace

bool netStartup()
{
    // Sends use MSG_NOSIGNAL too; this covers every other write on a socket.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Takes ownership of the descriptor: the destructor closes it.
CNetSocket::CNetSocket(int handle) : mHandle(handle) {}

CNetSocket::~CNetSocket()
{
    if (mHandle != -1)
        ::close(mHandle);
}

bool CNetSocket::hasData()
{
    pollfd entry = {mHandle, POLLIN, 0};
    // A zero timeout makes poll answer at once.
    const int ready = poll(&entry, 1, 0);
    if (ready < 0) {
        mLastError = errno;
        return false;
    }
    // A hang-up or error counts as data, so that the caller goes on to read and learns of it from
    // recv.
    return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int CNetSocket::read(void* buffer, int size, float timeout)
{
    const uint64_t start = GetMilliseconds();
    int total = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (total < size) {
        const ssize_t n = recv(mHandle, bytes + total, size_t(size - total), 0);
        // Zero means that the peer closed its sending side; the bytes received before that are
        // still returned.
        if (n == 0)
            return total;
        if (n > 0) {
            total += int(n);
            continue;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (WouldBlock(error)) {
            // Cleared so that a nonzero value after hasData can only come from a failed poll. A
            // plain time-out therefore leaves 0 here.
            mLastError = 0;
            if (!hasData() && mLastError != 0)
                return total;
            // The time is checked only once recv has nothing to give. With timeout 0, size 10 and
            // 4 bytes queued, the first recv takes 4, the second would block, and 4 is returned.
            // On a blocking socket this point is reached only after a receive timeout expires.
            if (SecondsSince(start) < timeout)
                continue;
            return total;
        }
        mLastError = error;
        char message[96];
        std::snprintf(message, sizeof(message), "CNetSocket::read() error in recv, error code = %d", error);
        ReportError(message);
        return total;
    }
    return total;
}

int CNetSocket::write(const void* data, int length, float timeout)
{
    const uint64_t start = GetMilliseconds();
    int total = 0;
    const auto* bytes = static_cast<const char*>(data);
    while (total < length) {
        const ssize_t n = send(mHandle, bytes + total, size_t(length - total), MSG_NOSIGNAL);
        if (n >= 0) {
            total += int(n);
            continue;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        // ENOBUFS is treated like a full send buffer, a passing shortage worth retrying until the
        // timeout.
        if (WouldBlock(error) || error == ENOBUFS) {
            mLastError = 0;
            if (SecondsSince(start) < timeout)
                continue;
            return total;
        }
        mLastError = error;
        return total;
    }
    return total;
}

void CNetSocket::setNonBlocking(bool nonBlocking)
{
    SetNonBlockingMode(mHandle, nonBlocking);
}

void CNetSocket::setReceiveTimeout(float seconds)
{
    timeval limit = {};
    // Whole seconds and the remainder go in separately: 1.5 becomes 1 s and 500000 us. Zero in
    // both means no limit to setsockopt.
    limit.tv_sec = time_t(seconds);
    limit.tv_usec = suseconds_t((seconds - float(limit.tv_sec)) * 1e6f);
    setsockopt(mHandle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
}

CNetServerSocket::~CNetServerSocket()
{
    close();
}

bool CNetServerSocket::listen(int port, bool anyInterface)
{
    close();
    mPort = port;
    const int handle = socket(AF_INET, SOCK_STREAM, 0);
    if (handle < 0) {
        ReportError("can't open listen socket");
        return false;
    }
    // A quick restart must find its port again, not walk up the range past
    // connections still in TIME_WAIT.
    const int on = 1;
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(anyInterface ? INADDR_ANY : INADDR_LOOPBACK);
    // A failed bind returns without a report, and mPort keeps the requested number.
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(handle);
        return false;
    }
    if (::listen(handle, SOMAXCONN) != 0) {
        ReportError("listen() failed");
        ::close(handle);
        return false;
    }
    socklen_t length = sizeof(address);
    // Asks for the port really bound: a request for port 0 lets the system choose one.
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        mPort = ntohs(address.sin_port);
    // Lets accept return null at once when no connection is pending.
    SetNonBlockingMode(handle, true);
    mHandle = handle;
    return true;
}

CNetSocket* CNetServerSocket::accept()
{
    if (mHandle == -1)
        return nullptr;
    const int handle = ::accept(mHandle, nullptr, nullptr);
    if (handle < 0)
        return nullptr;
    // Accepted sockets do not inherit O_NONBLOCK on Linux; the owner decides.
    return new CNetSocket(handle);
}

bool CNetServerSocket::joinMulticast(const char* group, int port, bool anyInterface)
{
    close();
    in_addr groupAddress = {};
    // The group is parsed before a socket exists, so a bad address leaves nothing to close.
    if (!group || inet_pton(AF_INET, group, &groupAddress) != 1) {
        ReportError("can't add membership");
        return false;
    }
    const int handle = socket(AF_INET, SOCK_DGRAM, 0);
    if (handle < 0) {
        char message[64];
        std::snprintf(message, sizeof(message), "can't create datagram socket %d", errno);
        ReportError(message);
        return false;
    }
    const int on = 1;
    // Must precede bind; it lets several sockets on this machine share the group's port.
    if (setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        ReportError("can't reuse address");
        ::close(handle);
        return false;
    }
    // Bound to the group itself, the socket takes only the group's datagrams,
    // not ones sent straight to this machine's port from elsewhere.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    // With anyInterface the bind takes the wildcard address instead of the group's.
    address.sin_addr = anyInterface ? in_addr{htonl(INADDR_ANY)} : groupAddress;
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ReportError("bind failed");
        ::close(handle);
        return false;
    }
    // Membership is what makes the system deliver the group's datagrams; it ends when the socket
    // closes.
    ip_mreq request = {};
    request.imr_multiaddr = groupAddress;
    request.imr_interface.s_addr = htonl(anyInterface ? INADDR_ANY : INADDR_LOOPBACK);
    if (setsockopt(handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)) != 0) {
        ReportError("can't add membership");
        ::close(handle);
        return false;
    }
    SetNonBlockingMode(handle, true);
    mHandle = handle;
    mAddress = group;
    mPort = port;
    socklen_t length = sizeof(address);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        mPort = ntohs(address.sin_port);
    return true;
}

int CNetServerSocket::receiveFrom(void* buffer, int size)
{
    if (mHandle == -1)
        return 0;
    // Takes one datagram and drops whatever exceeds size. The result is -1 when none is waiting,
    // as the socket does not block.
    return int(recvfrom(mHandle, buffer, size_t(size), 0, nullptr, nullptr));
}

bool CNetServerSocket::sendTo(const char* address, int port, const void* data, int length)
{
    if (mHandle == -1)
        return false;
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address, &target.sin_addr) != 1)
        return false;
    return sendto(mHandle, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&target), sizeof(target)) >
           0;
}

bool CNetServerSocket::getHostName(char* buffer, int size)
{
    if (size <= 0)
        return true;
    // A failed lookup gives an empty name, yet the result is still true.
    if (gethostname(buffer, size_t(size)) != 0)
        buffer[0] = 0;
    // gethostname may leave a truncated name without its terminator.
    buffer[size - 1] = 0;
    return true;
}

bool CNetServerSocket::getHostAddress(char* buffer, int size)
{
    char name[256];
    if (gethostname(name, sizeof(name)) != 0)
        return false;
    name[sizeof(name) - 1] = 0;
    addrinfo hints = {};
    // Limiting the lookup to IPv4 is what makes the sockaddr_in cast below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // Fails when the buffer is too short for the text. The list is freed only afterwards, because
    // address points into it.
    const bool ok = inet_ntop(AF_INET, &address->sin_addr, buffer, socklen_t(size)) != nullptr;
    freeaddrinfo(found);
    return ok;
}

void CNetServerSocket::close()
{
    if (mHandle != -1)
        ::close(mHandle);
    // Marks the socket closed, so that a second close or the destructor does nothing more. mPort
    // keeps its last value.
    mHandle = -1;
    mAddress.clear();
}

bool isDottedIPv4(const char* text)
{
    in_addr address;
    return text && inet_pton(AF_INET, text, &address) == 1;
}

bool isLoopbackAddress(const char* text)
{
    in_addr address;
    if (!text || inet_pton(AF_INET, text, &address) != 1)
        return false;
    // The whole 127 block is loopback: in host order 0x7F000001 >> 24 is 127.
    return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace zkf::posix
