#pragma once

#include <cstdint>
#include <memory>

namespace zkf {

// An IPv4 address in host byte order (0 for any local address) and a port.
struct RemoteAddress {
    RemoteAddress() = default;
    RemoteAddress(uint32_t address, uint16_t port) : mAddress(address), mPort(port) {}
    // Dotted text; text that is no IPv4 address gives 0xFFFFFFFF, which
    // nothing answers on.
    RemoteAddress(const char* text, uint16_t port);

    uint32_t mAddress = 0;
    uint16_t mPort = 0;
};

// The remote controller's socket: one main socket (listening or
// connecting) and up to 64 accepted connections in numbered slots. Nothing
// is printed: a failure shows in the result and in the state code, which
// keeps the last failure until ClearState.
//
// Threads: one owner thread.
class RemoteSocket {
public:
    static constexpr int MAX_CLIENTS = 64;

    // Option bits of CreateTcp.
    static constexpr uint32_t OPTION_BROADCAST = 1;
    static constexpr uint32_t OPTION_REUSE_ADDRESS = 2;
    static constexpr uint32_t OPTION_BLOCKING = 8;
    static constexpr uint32_t OPTION_NO_DELAY = 16;

    // State codes.
    static constexpr int STATE_OK = 0;
    static constexpr int STATE_NOT_CREATED = 2;
    static constexpr int STATE_PEER_CLOSED = 6;
    static constexpr int STATE_SOCKET_ERROR = 7;

    RemoteSocket();
    virtual ~RemoteSocket();
    RemoteSocket(const RemoteSocket&) = delete;
    RemoteSocket& operator=(const RemoteSocket&) = delete;

    // Closes, then creates a TCP socket and applies `options`; an option
    // that fails sets state 7 but keeps the socket. True when it exists.
    bool CreateTcp(uint32_t options);
    bool Bind(const RemoteAddress& address);
    bool Listen(int backlog);
    // The slot of one accepted connection, with the peer's address; -1 when
    // every slot is taken (nothing is accepted then) or none is pending.
    int Accept(RemoteAddress& peer);
    // True once connected, including on a repeat call after a non-blocking
    // connect completed; true counts a connection.
    bool Connect(const RemoteAddress& address);
    // On the slot's connection, or on the main socket for slot -1.
    int Send(const void* data, int length, int slot);
    // At most `size` bytes; 0 when nothing is waiting, when the peer closed
    // (state 6) or before creation (state 2); negative on error (state 7).
    int Receive(void* buffer, int size, int slot);
    void Close();

    bool IsCreated() const { return mCreated; }
    int GetState() const { return mState; }
    void ClearState() { mState = STATE_OK; }
    int GetConnectionCount() const { return mConnectionCount; }
    // The port the main socket is bound to (what the system chose for 0).
    uint16_t GetLocalPort() const;
    // The address the main socket is bound to (host order; 0 for any).
    uint32_t GetLocalAddress() const;

private:
    struct Impl;
    int HandleOf(int slot) const;

    int mType = 0;
    uint32_t mOptions = 0;
    int mConnectionCount = 0;
    bool mCreated = false;
    int mState = STATE_OK;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace zkf
