#pragma once

#include <string>

// The debugger's sockets: a TCP listen socket or the discovery group's UDP
// socket (CNetServerSocket), and one connected TCP socket with time-limited
// reads and writes (CNetSocket). Errors go to the console with the prefix
// "netinterface error: "; nothing throws. Every object belongs to one thread.
namespace zkf::posix {

// Prepares the process for sockets: a peer that goes away must end a write
// with an error, not end the process with SIGPIPE.
bool netStartup();

class CNetSocket {
public:
    explicit CNetSocket(int handle);
    virtual ~CNetSocket();

    CNetSocket(const CNetSocket&) = delete;
    CNetSocket& operator=(const CNetSocket&) = delete;

    // The last error number recorded by an operation, 0 for none.
    virtual int getLastError() const { return mLastError; }
    virtual bool isValid() const { return mLastError == 0; }
    // Whether a read would find data (or the peer's close) now; never waits.
    virtual bool hasData();
    // Receives until `size` bytes have arrived, the peer closes or an error
    // occurs; answers the count received. The time-out only bounds a
    // non-blocking socket's waiting.
    virtual int read(void* buffer, int size, float timeout);
    // Sends until all bytes are gone or an error occurs; answers the count sent.
    virtual int write(const void* data, int length, float timeout);
    void setNonBlocking(bool nonBlocking);
    // Bounds each blocking receive, so that a peer which stops in the middle
    // of a message cannot hold the reader for ever: the receive then ends as
    // on a non-blocking socket, and `read` returns short once its own
    // time-out has passed.
    void setReceiveTimeout(float seconds);

private:
    int mHandle;
    int mLastError = 0;
};

class CNetServerSocket {
public:
    CNetServerSocket() = default;
    ~CNetServerSocket();

    CNetServerSocket(const CNetServerSocket&) = delete;
    CNetServerSocket& operator=(const CNetServerSocket&) = delete;

    // Listens on 127.0.0.1 (every interface when `anyInterface`) at `port`,
    // 0 for a port the system picks; non-blocking on success. A port in use
    // fails silently so that a caller can walk a range.
    bool listen(int port, bool anyInterface = false);
    // A pending connection, or null at once when there is none.
    CNetSocket* accept();
    // Joins the multicast `group` (dotted text) at `port` on the loopback
    // interface (every interface when `anyInterface`); non-blocking.
    bool joinMulticast(const char* group, int port, bool anyInterface = false);
    // One datagram of at most `size` bytes: its length, -1 when none is
    // waiting or on error, 0 when the socket is closed.
    int receiveFrom(void* buffer, int size);
    bool sendTo(const char* address, int port, const void* data, int length);
    bool getHostName(char* buffer, int size);
    // The first IPv4 address the host name resolves to, as dotted text.
    bool getHostAddress(char* buffer, int size);
    void close();
    bool isOpen() const { return mHandle != -1; }

    // The port of the last listen or join (the one the system gave for 0).
    int getPort() const { return mPort; }
    const std::string& getAddress() const { return mAddress; }

private:
    std::string mAddress;
    int mPort = 0;
    int mHandle = -1;
};

// Whether `text` is dotted IPv4 text of a loopback address (127.0.0.0/8).
bool isLoopbackAddress(const char* text);
// Whether `text` is dotted IPv4 text.
bool isDottedIPv4(const char* text);

}  // namespace zkf::posix
