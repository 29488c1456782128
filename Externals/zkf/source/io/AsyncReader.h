#pragma once

#include <cstdint>
#include <deque>

#include "zkf/core/Condition.h"
#include "zkf/core/Mutex.h"
#include "zkf/core/Thread.h"
#include "zkf/io/Stream.h"

namespace zkf {

class FileStream;
class FileStreamImpl;

// The framework's single file-reading thread and its queue. Requests are
// served strictly in queue order, in pieces, through the outer stream's
// ReadAt; callbacks run on this thread. Created on first use and never
// destroyed: the thread runs until the process ends.
class AsyncReader : private Thread {
public:
    static constexpr uint32_t kStackSize = 65536;

    struct Request {
        FileStream* stream;
        FileStreamImpl* impl;
        Stream::ReadCallback callback;
        uint8_t* buffer;
        uint32_t offset;
        uint32_t size;
        void* user;
    };

    static AsyncReader& Instance();

    // The request's implementation already counts it as pending.
    void Queue(const Request& request);
    bool Wait(FileStreamImpl& impl, int timeoutMs);
    bool Cancel(Stream::ReadCallback callback, void* user);

private:
    AsyncReader();
    ~AsyncReader() override = default;

    void Run() override;
    void Serve(const Request& request);
    // Under mMutex: the request leaves the books and waiters re-check.
    void Finish(FileStreamImpl& impl);

    Mutex mMutex;
    Condition mWork{mMutex};
    Condition mDone{mMutex};
    std::deque<Request> mQueue;
    // The request being served; it has left the queue, so a cancel cannot free it.
    const Request* mInFlight = nullptr;
    bool mStarted = false;
};

}  // namespace zkf
