#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zkwebtools/DataPacket.h"
#include "zkwebtools/FileAdapter.h"
#include "zkwebtools/Mutex.h"

namespace zkwebtools {

class SseParser;

// Receives what libcurl hands a connection's transfer: header lines, body
// blocks and progress notifications. Runs on the transfer's worker thread;
// only the cancel flag and the packet list (under its own lock) are touched
// from other threads. A body goes to the output file when one is open, else
// to separate packets when they are queued, else to the data buffer.
class UrlConnection_CurlCB {
public:
    static constexpr uint32_t kDefaultStallLimit = 600;

    virtual ~UrlConnection_CurlCB() = default;

    // Stores one trimmed header line; a new status line (after a redirect)
    // discards the earlier ones. 0 stops the transfer.
    virtual size_t HeaderWrite(const char* text, size_t length);
    virtual size_t DataWrite(const void* data, size_t length);
    // Closes the output file, drops the header lines and every packet.
    virtual void Reset();
    // Opens `path` in the home directory, created and truncated, for the
    // body; false (logged) when it cannot be opened.
    bool OpenOutputFile(const std::string& path);
    void CloseOutputFile();
    bool HasOutputFile() const { return mOutputFile != nullptr; }
    // The event parser of streaming callbacks; null for plain ones.
    virtual SseParser* GetEventParser() { return nullptr; }
    // Moves the packets received so far to the end of `packets`, oldest first.
    void TakeDataPackets(std::vector<std::unique_ptr<DataPacket>>* packets);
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
    // HeaderWrite without touching the stall count.
    size_t StoreHeaderLine(const char* text, size_t length);

    std::atomic<bool> mCancel{false};
    std::vector<std::string> mHeaderLines;
    bool mQueueDataPackets = false;
    uint32_t mBytesReceived = 0;
    std::unique_ptr<FileAdapter> mOutputFile;
    DataPacket* mData = nullptr;
    uint32_t mStallLimit = kDefaultStallLimit;
    uint32_t mStallCount = 0;
    uint64_t mLastTickMs = 0;
    std::vector<std::unique_ptr<DataPacket>> mPackets;
    Mutex mPacketMutex;
};

}  // namespace zkwebtools
