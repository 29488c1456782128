#pragma once

#include <cstddef>
#include <cstdint>

// The remote controller's TCP sockets, as plain functions so that the
// remote socket includes no system header.
namespace zkf::posix {

void CloseSocket(int socket);

// Results of ReceiveSome besides a positive byte count: 0 means the peer
// closed the connection.
constexpr int64_t kReceiveWouldBlock = -1;
constexpr int64_t kReceiveFailed = -2;
int64_t ReceiveSome(int socket, void* buffer, size_t size);

// Handles, options and the addresses a socket binds, accepts from and
// connects to (IPv4, host byte order).
int OpenSocket(bool stream);
bool SetBroadcast(int socket, bool on);
bool SetReuseAddress(int socket, bool on);
bool SetBlocking(int socket, bool blocking);
bool SetNoDelay(int socket, bool on);
bool BindSocket(int socket, uint32_t address, uint16_t port);
bool ListenSocket(int socket, int backlog);
// A connected handle and the peer's address, or -1 when none is pending.
int AcceptSocket(int socket, uint32_t& address, uint16_t& port);
// Connected (true), or still connecting or failed (false, with `failed`
// telling which). A socket that is already connected answers true.
bool ConnectSocket(int socket, uint32_t address, uint16_t port, bool& failed);
// One send without SIGPIPE: the byte count, or a negative number on error.
int64_t SendSome(int socket, const void* data, size_t size);
// The port the socket is bound to, 0 when it has none.
uint16_t LocalPort(int socket);
// The address the socket is bound to (host order), 0 for any or none.
uint32_t LocalAddress(int socket);
// Dotted IPv4 text to a host-order number; false for anything else.
bool ParseIPv4(const char* text, uint32_t& address);
bool HostName(char* buffer, size_t size);

}  // namespace zkf::posix
