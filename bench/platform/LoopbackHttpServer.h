/*
 * Answers HTTP requests with one response prepared at construction. The constructor binds a port
 * picked by the system and starts an acceptor thread, which records each accepted socket and gives
 * it a thread that reads requests and sends the response. The destructor wakes the blocked threads
 * by shutting their sockets down, joins them, and only then closes the descriptors. Callers check
 * the port before use, since a failed setup is not reported in any other way.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the transfer benchmarks: every
// request, whatever it asks, gets the same body, and connections are kept
// alive. One thread per connection, as the peers' clients block per thread.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zkbench {

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(size_t bodySize)
    {
        // Complete with headers, so serving is a plain send; a size of 3 gives Content-Length: 3
        // and the body bbb. The serving threads read it without a lock because it does not change
        // after construction.
        mResponse =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(bodySize) +
            "\r\n\r\n" + std::string(bodySize, 'b');
        mListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The port was left at zero, which lets the system choose a free one; getsockname then
        // reads it back. Any failure leaves mPort at 0 and no thread started.
        if (mListener < 0 || bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(mListener, 128) != 0 ||
            getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        mPort = ntohs(address.sin_port);
        mAcceptor = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackHttpServer()
    {
        mStopping.store(true);
        if (mListener >= 0) {
            // Wakes the acceptor out of a blocking accept, which then fails and ends its loop.
            shutdown(mListener, SHUT_RDWR);
        }
        if (mAcceptor.joinable()) {
            // Once the acceptor is gone, neither list can grow, so the loops below see every
            // connection and may walk the threads without the lock.
            mAcceptor.join();
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            for (int connection : mConnections) {
                // Makes a blocked recv return, so that Serve ends and its thread can be joined.
                shutdown(connection, SHUT_RDWR);
            }
        }
        for (std::thread& thread : mThreads) {
            thread.join();
        }
        for (int connection : mConnections) {
            // Closed only after the joins; otherwise a thread could still use a descriptor number
            // the system had given to something else.
            close(connection);
        }
        if (mListener >= 0) {
            close(mListener);
        }
    }

    // The running threads hold this pointer, so the object cannot be copied.
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // 0 when the server could not listen.
    int Port() const { return mPort; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort) + "/data"; }

private:
    void AcceptLoop()
    {
        while (!mStopping.load()) {
            const int connection = accept(mListener, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            std::lock_guard<std::mutex> lock(mMutex);
            mConnections.push_back(connection);
            mThreads.emplace_back([this, connection] { Serve(connection); });
        }
    }

    // Answers each request once its header block is complete (the clients
    // send no bodies).
    void Serve(int connection)
    {
        std::string pending;
        char buffer[4096];
        while (true) {
            const ssize_t received = recv(connection, buffer, sizeof(buffer), 0);
            if (received <= 0) {
                return;
            }
            // A request may arrive in pieces, so the unfinished rest is kept for the next recv.
            pending.append(buffer, static_cast<size_t>(received));
            size_t end = 0;
            // One recv can also bring several requests; each blank line found yields one response.
            while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
                pending.erase(0, end + 4);
                size_t sent = 0;
                while (sent < mResponse.size()) {
                    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
                    // connection closed by the client into an error return instead of a SIGPIPE
                    // that would end the process.
                    const ssize_t count =
                        send(connection, mResponse.data() + sent, mResponse.size() - sent, MSG_NOSIGNAL);
                    if (count <= 0) {
                        return;
                    }
                    sent += static_cast<size_t>(count);
                }
            }
        }
    }

    std::string mResponse;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    std::thread mAcceptor;
    std::mutex mMutex;
    std::vector<int> mConnections;
    std::vector<std::thread> mThreads;
};

}  // namespace zkbench
