#pragma once

#include <cstdint>
#include <string>

#include "zkwebtools/Handle.h"

namespace zkwebtools {

class UrlRequest;
class UrlResponse;

// A handle on a connection: runs requests one at a time on a worker thread
// of its task group and keeps the last response. The caller polls the state
// and never blocks on the network.
class UrlConnection : public Handle {
public:
    enum State : int32_t { kReady = 1, kAttached = 2, kRunning = 3, kFailed = 4 };

    struct CreationSettings {
        int32_t maxConnects = 1;
        bool followRedirects = true;
        int32_t connectTimeoutSec = 120;
        // Progress notifications tolerated without any received byte (0 = no limit).
        uint32_t stallLimit = 600;
        std::string taskGroupName = "ZkWebTools Default TaskGroup";
        // How long a queued transfer may wait while its group has no started worker.
        uint32_t queueTimeoutMs = 1000;
        bool useAcceptEncoding = true;
        std::string acceptEncoding = "gzip;q=1.0, deflate;q=1.0, identity;q=0.5, *;q=0";
        // Replaced by the core's agent when the connection is made.
        std::string userAgent;
        bool streaming = false;
        bool queueDataPackets = false;
        // The CA bundle that verifies servers; empty uses the system's. Peers
        // and their names are always verified.
        std::string caBundlePath;
        bool report = false;
        // Called on the thread that ended a transfer (finished, failed,
        // cancelled or timed out in the queue), once the new state can be
        // read. It may run under the library's locks, so it only signals
        // (raises an event, wakes a thread) and never calls the library.
        void (*endNotifier)(void* user) = nullptr;
        void* endNotifierUser = nullptr;
    };

    UrlConnection() = default;
    explicit UrlConnection(uint32_t identifier) : Handle(identifier) {}

    // Attaches the request and queues its transfer; the first failure is
    // returned (kResultInvalidArgument for an invalid request handle).
    int32_t StartRequest(const UrlRequest& request);
    int32_t CancelRequest();
    bool IsReady() const;
    bool IsRunning() const;
    // Blocks until the transfer has ended or `milliseconds` have passed (0:
    // no wait); true when the connection no longer runs, false when it still
    // does or the handle does not resolve. The end wakes the waiter at once.
    bool WaitWhileRunning(uint32_t milliseconds) const;
    // Also true when the handle does not resolve.
    bool HasFailed() const;
    int32_t GetLastError() const;
    int32_t GetSettings(CreationSettings* settings) const;
    bool IsStreaming() const;
    // The JSON report of the last transfer of a connection made with the
    // report setting (empty before the first); credentials are masked.
    int32_t GetLastReport(std::string* report) const;
    // A response handle on this connection (invalid when this one is).
    void GetUrlResponse(UrlResponse* response) const;
};

}  // namespace zkwebtools
