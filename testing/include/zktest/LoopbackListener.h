#pragma once

#include <cstddef>

namespace zktest {

// A TCP listener on 127.0.0.1 at a port the system picks, taking one peer:
// the other end for tests of our network clients.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // False when the socket could not be made, bound or put to listen.
    bool IsListening() const { return mPort > 0; }
    int Port() const { return mPort; }
    // Waits for the next connection and makes it the peer; false on failure.
    bool Accept();
    // Sends all of `size` bytes to the peer; false when they did not all go.
    bool Send(const void* bytes, size_t size);
    // Closes the connection to the peer, which the client sees as the peer
    // going away.
    void ClosePeer();

private:
    int mListener = -1;
    int mPeer = -1;
    int mPort = 0;
};

}  // namespace zktest
