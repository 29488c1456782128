/*
 * Keeps one TCP socket and a fixed table of accepted peers on top of the posix calls. CreateTcp
 * has to succeed before Bind, Listen, Accept or Connect will do anything. A server then talks to a
 * peer through the slot Accept returned, while a client passes slot -1, the socket itself. Send
 * and Receive leave the reason for a bad result in mState.
 */
#include "zkf/remote/RemoteSocket.h"

#include "platform/posix/SocketCalls.h"

namespace zkf {

struct RemoteSocket::Impl {
    Impl()
    {
        // -1 marks a free slot. Zero would not do, since 0 is a valid descriptor and Accept would
        // take the slot for used.
        for (int& client : mClients)
            client = -1;
    }

    int mSocket = -1;
    int mClients[MAX_CLIENTS];
};

RemoteAddress::RemoteAddress(const char* text, uint16_t port) : mPort(port)
{
    // A constructor has no result to report, so text that is no IPv4 address becomes
    // 255.255.255.255.
    if (!posix::ParseIPv4(text, mAddress))
        mAddress = 0xFFFFFFFFu;
}

RemoteSocket::RemoteSocket() : mImpl(std::make_unique<Impl>()) {}

RemoteSocket::~RemoteSocket()
{
    Close();
}

bool RemoteSocket::CreateTcp(uint32_t options)
{
    // Creating again first drops the previous socket and its peers, whose descriptors would
    // otherwise leak.
    Close();
    mType = 0;
    mOptions = options;
    const int handle = posix::OpenSocket(true);
    mImpl->mSocket = handle;
    mCreated = handle >= 0;
    if (!mCreated)
        return false;
    const bool stream = mType == 0;
    // In this order, stopping at the first that fails; the socket stays.
    const bool applied = (stream || !(options & OPTION_BROADCAST) || posix::SetBroadcast(handle, true)) &&
                         posix::SetReuseAddress(handle, (options & OPTION_REUSE_ADDRESS) != 0) &&
                         posix::SetBlocking(handle, (options & OPTION_BLOCKING) != 0) &&
                         (!stream || posix::SetNoDelay(handle, (options & OPTION_NO_DELAY) != 0));
    if (!applied)
        mState = STATE_SOCKET_ERROR;
    return true;
}

bool RemoteSocket::Bind(const RemoteAddress& address)
{
    return mCreated && posix::BindSocket(mImpl->mSocket, address.mAddress, address.mPort);
}

bool RemoteSocket::Listen(int backlog)
{
    return mCreated && posix::ListenSocket(mImpl->mSocket, backlog);
}

int RemoteSocket::Accept(RemoteAddress& peer)
{
    if (!mCreated)
        return -1;
    // The slot is found before accepting, so with a full table no connection is taken that could
    // not be stored.
    int slot = 0;
    while (slot < MAX_CLIENTS && mImpl->mClients[slot] != -1)
        ++slot;
    if (slot == MAX_CLIENTS)
        return -1;
    const int handle = posix::AcceptSocket(mImpl->mSocket, peer.mAddress, peer.mPort);
    if (handle < 0)
        return -1;
    // The accepted socket inherits nothing on Linux: it gets the options
    // the listening one was given.
    posix::SetBlocking(handle, (mOptions & OPTION_BLOCKING) != 0);
    posix::SetNoDelay(handle, (mOptions & OPTION_NO_DELAY) != 0);
    mImpl->mClients[slot] = handle;
    ++mConnectionCount;
    return slot;
}

bool RemoteSocket::Connect(const RemoteAddress& address)
{
    if (!mCreated)
        return false;
    bool failed = false;
    if (!posix::ConnectSocket(mImpl->mSocket, address.mAddress, address.mPort, failed))
        return false;
    ++mConnectionCount;
    return true;
}

int RemoteSocket::HandleOf(int slot) const
{
    // An empty slot and a slot outside the table both give -1, so the result may be no usable
    // handle.
    if (slot == -1)
        return mImpl->mSocket;
    if (slot < 0 || slot >= MAX_CLIENTS)
        return -1;
    return mImpl->mClients[slot];
}

int RemoteSocket::Send(const void* data, int length, int slot)
{
    if (!mCreated) {
        mState = STATE_NOT_CREATED;
        return 0;
    }
    const int64_t sent = length <= 0 ? 0 : posix::SendSome(HandleOf(slot), data, static_cast<size_t>(length));
    if (sent < 0) {
        mState = STATE_SOCKET_ERROR;
        return -1;
    }
    return static_cast<int>(sent);
}

int RemoteSocket::Receive(void* buffer, int size, int slot)
{
    if (!mCreated) {
        mState = STATE_NOT_CREATED;
        return 0;
    }
    // Must return before the read: a result of 0 is taken below for a closed peer, which an empty
    // buffer must not report.
    if (size <= 0)
        return 0;
    const int64_t got = posix::ReceiveSome(HandleOf(slot), buffer, static_cast<size_t>(size));
    if (got == 0) {
        mState = STATE_PEER_CLOSED;
        return 0;
    }
    // Also answers 0, but leaves mState alone; STATE_PEER_CLOSED is what tells a closed peer from
    // a quiet one.
    if (got == posix::kReceiveWouldBlock)
        return 0;
    if (got < 0) {
        mState = STATE_SOCKET_ERROR;
        return -1;
    }
    return static_cast<int>(got);
}

void RemoteSocket::Close()
{
    // Runs from CreateTcp and the destructor whether or not a socket is open. Handles go back to
    // -1 so that a second pass cannot close a number the system has since given out again.
    mCreated = false;
    for (int& client : mImpl->mClients) {
        posix::CloseSocket(client);
        client = -1;
    }
    posix::CloseSocket(mImpl->mSocket);
    mImpl->mSocket = -1;
    mConnectionCount = 0;
}

uint16_t RemoteSocket::GetLocalPort() const
{
    return mImpl->mSocket < 0 ? 0 : posix::LocalPort(mImpl->mSocket);
}

uint32_t RemoteSocket::GetLocalAddress() const
{
    return mImpl->mSocket < 0 ? 0 : posix::LocalAddress(mImpl->mSocket);
}

}  // namespace zkf
