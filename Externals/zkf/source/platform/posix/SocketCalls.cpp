#include "platform/posix/SocketCalls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zkf::posix {

int OpenStreamSocket()
{
    return socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

void CloseSocket(int socket)
{
    if (socket >= 0) {
        close(socket);
    }
}

ConnectState StartConnect(int socket, const char* host, int port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
        return ConnectState::BadAddress;
    }
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        return ConnectState::Connected;
    }
    return errno == EINPROGRESS ? ConnectState::InProgress : ConnectState::Failed;
}

ConnectState CheckConnect(int socket)
{
    // Done once the socket reports no error and has a peer.
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || (error != 0 && error != EINPROGRESS)) {
        return ConnectState::Failed;
    }
    sockaddr_in peer = {};
    socklen_t peerLength = sizeof(peer);
    if (error == 0 && getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
        return ConnectState::Connected;
    }
    return ConnectState::InProgress;
}

int64_t ReceiveSome(int socket, void* buffer, size_t size)
{
    const ssize_t got = recv(socket, buffer, size, 0);
    if (got >= 0) {
        return got;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return kReceiveWouldBlock;
    }
    return kReceiveFailed;
}

}  // namespace zkf::posix
