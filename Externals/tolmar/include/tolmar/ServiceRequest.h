#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "zkf/core/SyncEvent.h"
#include "zkwebtools/Mutex.h"

namespace tolmar {

class TolmarRequest;

// One HTTP request of a service client: built by the caller, sent and
// answered by the client's update thread, then collected by the caller, who
// waits on the completion event meanwhile. Reference counted: the client's
// queue holds one reference from hand-over to completion, the caller its own
// until it has collected the result.
class ServiceRequest {
public:
    enum State : int32_t { kQueued = 0, kSent = 1, kCompleted = 2, kCollected = 4 };
    enum Method : int32_t { kGet = 0, kPost = 1, kDelete = 2, kHead = 3 };

    static constexpr int32_t kResultNoStatus = -220;
    static constexpr int32_t kResultCancelled = 606;

    // The owner's cancelled flag is honoured and its id becomes this id.
    explicit ServiceRequest(TolmarRequest* owner);
    ServiceRequest(const ServiceRequest&) = delete;
    ServiceRequest& operator=(const ServiceRequest&) = delete;

    void AddReference();
    // The last release frees the record.
    void Release();
    int32_t GetReferenceCount();

    // The update thread's end of the request: the state becomes completed and
    // the waiting caller is woken once.
    void Complete(int32_t requestResult);
    // Completes with 606 and the body "606", without sending.
    void CompleteCancelled();
    // The caller's end: waits while the state is not completed.
    void WaitForCompletion();
    int32_t GetState() const { return state.load(std::memory_order_acquire); }

    // A copy of the body for the caller (C allocator; the caller frees it);
    // none and length 0 for an empty body.
    void CopyBody(uint8_t** data, int32_t* length) const;
    // The body up to its first zero byte.
    std::string BodyText() const;

    const std::string& GetIdentifier() const { return mIdentifier; }
    TolmarRequest* GetOwner() const { return mOwner; }

    // The service clients' names for two of the flags.
    bool WantsStreamedResponse() const { return releaseWhenRunning; }
    bool IsWoken() const { return collected; }
    void SetWoken() { collected = true; }

    // Tests: how many records are alive in the process.
    static int32_t LiveRecords();

    std::atomic<int32_t> state{kQueued};
    int32_t method = kGet;
    // 0 for 200 and 202, else the HTTP status; -220 without one; 606 cancelled.
    int32_t result = -1;
    int32_t requestCode = 0;
    std::string url;
    // The query (GET, HEAD, DELETE) or form body (POST).
    std::string data;
    std::string responseBody;
    std::map<std::string, std::string> requestHeaders;
    // Registered names; the answer's values are filled in.
    std::map<std::string, std::string> responseHeaders;
    bool followRedirects = true;
    // The waiting caller goes on as soon as the transfer runs.
    bool releaseWhenRunning = false;
    // Set by the waiting caller once it has seen the completion.
    bool collected = false;
    int32_t httpStatus = 0;
    int64_t timeSent = 0;
    int64_t timeReceived = 0;

private:
    ~ServiceRequest();

    int32_t mReferenceCount = 1;
    zkwebtools::Mutex mMutex;
    zkf::SyncEvent mCompletion;
    TolmarRequest* mOwner;
    std::string mIdentifier;
};

}  // namespace tolmar
