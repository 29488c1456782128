#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zkwebtools {

class DataPacket;

// Receives what libcurl hands a connection's transfer: header lines, body
// blocks and progress notifications. Runs on the transfer's worker thread;
// only the cancel flag is touched from other threads.
class UrlConnection_CurlCB {
public:
    static constexpr uint32_t kDefaultStallLimit = 600;

    virtual ~UrlConnection_CurlCB() = default;

    // Stores one trimmed header line; a new status line (after a redirect)
    // discards the earlier ones. 0 stops the transfer.
    virtual size_t HeaderWrite(const char* text, size_t length);
    virtual size_t DataWrite(const void* data, size_t length);
    virtual void Reset();
    // -1 aborts the transfer: cancelled, or more silent ticks than the stall
    // limit. libcurl notifies many times a second, at a rate of its own; a
    // notification counts as a tick only a second after the last counted one,
    // so the limit is about that many seconds without any byte received.
    int Progress();

    void SetCancel() { mCancel.store(true); }
    void SetDataBuffer(DataPacket* buffer) { mData = buffer; }
    void SetStallLimit(uint32_t limit) { mStallLimit = limit; }
    void SetQueueDataPackets(bool queue) { mQueueDataPackets = queue; }
    const std::vector<std::string>& GetHeaderLines() const { return mHeaderLines; }
    uint32_t GetBytesReceived() const { return mBytesReceived; }

    // The forwarders libcurl calls; `user` is the callback object.
    static size_t HeaderForwarder(char* text, size_t size, size_t count, void* user);
    static size_t DataForwarder(char* data, size_t size, size_t count, void* user);
    static int ProgressForwarder(void* user, int64_t, int64_t, int64_t, int64_t);

protected:
    std::atomic<bool> mCancel{false};
    std::vector<std::string> mHeaderLines;
    bool mQueueDataPackets = false;
    uint32_t mBytesReceived = 0;
    DataPacket* mData = nullptr;
    uint32_t mStallLimit = kDefaultStallLimit;
    uint32_t mStallCount = 0;
    uint64_t mLastTickMs = 0;
};

}  // namespace zkwebtools
