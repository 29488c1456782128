/*
 * Listens on a loopback port chosen by the system and serves one peer at a time, which Accept
 * waits for, Send writes to and ClosePeer hangs up on. The constructor sets mPort only once every
 * step has worked.
 */
#include "zktest/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zktest {

LoopbackListener::LoopbackListener()
{
    mListener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (mListener < 0) {
        return;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in `address` is still zero, which makes bind pick a free one; getsockname then
    // reads back which.
    if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(mListener, 1) != 0) {
        return;
    }
    socklen_t length = sizeof(address);
    if (::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    mPort = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    ClosePeer();
    if (mListener >= 0) {
        ::close(mListener);
    }
}

bool LoopbackListener::Accept()
{
    ClosePeer();
    mPeer = ::accept(mListener, nullptr, nullptr);
    return mPeer >= 0;
}

bool LoopbackListener::Send(const void* bytes, size_t size)
{
    // A partial send counts as failure.
    return ::send(mPeer, bytes, size, 0) == static_cast<ssize_t>(size);
}

void LoopbackListener::ClosePeer()
{
    if (mPeer >= 0) {
        ::close(mPeer);
        // Forgetting the descriptor makes a second call harmless, as when the destructor follows
        // an explicit close.
        mPeer = -1;
    }
}

}  // namespace zktest
