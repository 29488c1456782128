#pragma once

#include <cstddef>
#include <cstdint>

// Non-blocking TCP client sockets, as plain functions so that the remote
// controller includes no system header.
namespace zkf::posix {

enum class ConnectState { Connected, InProgress, BadAddress, Failed };

// A non-blocking stream socket, or -1.
int OpenStreamSocket();
void CloseSocket(int socket);
// Starts connecting to the dotted IPv4 `host` and `port`.
ConnectState StartConnect(int socket, const char* host, int port);
// Whether a connect in progress has finished (Connected), is still running
// (InProgress) or failed (Failed).
ConnectState CheckConnect(int socket);

// Results of ReceiveSome besides a positive byte count: 0 means the peer
// closed the connection.
constexpr int64_t kReceiveWouldBlock = -1;
constexpr int64_t kReceiveFailed = -2;
int64_t ReceiveSome(int socket, void* buffer, size_t size);

}  // namespace zkf::posix
