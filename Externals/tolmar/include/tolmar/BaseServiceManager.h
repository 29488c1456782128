#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "zkwebtools/Mutex.h"
#include "zkwebtools/UrlConnection.h"

namespace zkwebtools {
class WebTools;
}

namespace tolmar {

class ServiceRequest;

// The process's HTTP library manager, shared by every REST client: made and
// initialised on first use (its thread runs at the client settings' web
// update period), ended by ReleaseWebTools.
zkwebtools::WebTools* GetWebTools();
void ReleaseWebTools();

// The base of every REST client of the online services. Callers hand it
// service requests through the blocking senders and wait; the client's
// update, run by the core's update thread, starts queued requests on a small
// pool of connections, finishes completed transfers and wakes the callers.
// It also decides when the service must be located again: after 15
// requests, or after 15 seconds in which at least one request was sent.
class BaseServiceManager {
public:
    // The transport's connection states.
    static constexpr int32_t kConnectionRunning = 1;
    static constexpr int32_t kConnectionDone = 2;
    static constexpr int32_t kConnectionFailed = 3;
    static constexpr int32_t kRelocateAfterSends = 15;
    static constexpr int64_t kRelocateAfterSeconds = 15;

    // Counts a caller into the client until it has left every operation of
    // the client; the destructor cancels and drives the transfers until the
    // count is 0. An owner that hands the client out under its own lock
    // counts the caller in there, so a teardown after that lock waits for it.
    class CallerScope {
    public:
        explicit CallerScope(BaseServiceManager& client) : mCount(client.mCallers) { ++mCount; }
        ~CallerScope() { --mCount; }
        CallerScope(const CallerScope&) = delete;
        CallerScope& operator=(const CallerScope&) = delete;

    private:
        std::atomic<int32_t>& mCount;
    };

    BaseServiceManager(const std::string& clientId, int32_t poolCapacity);
    // Completes every running and queued request with 606, then waits until
    // every blocking sender woken so has left, so none touches a freed client.
    virtual ~BaseServiceManager();
    BaseServiceManager(const BaseServiceManager&) = delete;
    BaseServiceManager& operator=(const BaseServiceManager&) = delete;

    virtual void ReceiveResponse(zkwebtools::UrlConnection& connection, ServiceRequest* request);
    virtual bool SendRequest(zkwebtools::UrlConnection& connection, ServiceRequest* request);
    virtual int32_t GetConnectionState(const zkwebtools::UrlConnection& connection);
    virtual void Update();
    virtual bool NeedsRelocation();
    virtual void OnDateHeader(const std::string& /*date*/) {}
    virtual std::string GetDateHeader() { return {}; }
    virtual void OnResponse(const std::string& /*body*/, ServiceRequest* /*request*/) {}
    virtual void OnStreamingUpdate(zkwebtools::UrlConnection& /*connection*/) {}

    // Each takes over the caller's reference on the request, queues it,
    // waits for its completion and answers its result. The data form hands
    // back a heap block (C allocator; the caller frees it) or null and 0;
    // the text form the response up to its first zero byte.
    int32_t SendCompleteRequest(ServiceRequest* request);
    int32_t SendCompleteRequestWithData(ServiceRequest* request, uint8_t** data, int32_t* length);
    int32_t SendCompleteRequestWithText(ServiceRequest* request, std::string& text);

    bool ConnectionMatchesRequest(const zkwebtools::UrlConnection& connection, const ServiceRequest* request);
    // Queued requests of the code end with 606 at once, the others keep
    // their order; running ones have their transfer cancelled and end with
    // 606 at the next update. Always 0.
    int32_t CancelRequestsWithCode(int32_t requestCode);
    int32_t CancelAllRequests();

    // Query building: the key carries its separator ("service=", "&data=").
    static void AppendQueryParameter(const char* key, std::string& query, const std::string& value);
    static void AppendQueryInt(const char* key, std::string& query, int64_t value, bool includeZero);
    static void AppendQueryUnsigned(std::string& query, uint64_t value, const char* key);

    // The address is read by operations on any thread and rewritten on
    // re-location, so it is handed out as a copy.
    std::string GetServiceAddress();
    void SetServiceAddress(const std::string& address);
    // A new address arrived: the counting towards re-location starts again.
    void MarkLocated(const std::string& address);
    const std::string& GetClientId() const { return mClientId; }

    int32_t GetSendCount();
    int32_t GetActiveConnectionCount();
    int32_t GetQueuedCount();
    // Blocking senders between their hand-over and their return.
    int32_t GetWaitingSenders() const { return mWaitingSenders.load(std::memory_order_acquire); }

protected:
    // Ends every request with 606 and runs the update until each counted
    // caller has left. A client whose operations hold locks of its own runs
    // it in its destructor, while those locks still exist.
    void DrainCallers();
    // The front request, completing (606) and dropping cancelled ones first;
    // null when none is left. Under the client's lock.
    ServiceRequest* NextPendingRequest();
    void CompactConnections();
    zkwebtools::UrlConnection MakeConnection(const ServiceRequest* request);

    // Guards the queue, the pool, the send count and the location fields.
    zkwebtools::Mutex mLock;

private:
    int32_t SendAndCollect(ServiceRequest* request, std::string* text, uint8_t** data, int32_t* length);
    bool StartOn(size_t place, ServiceRequest* request);
    void CancelMatching(bool all, int32_t requestCode);
    void WaitForSendersToLeave();

    std::deque<ServiceRequest*> mQueue;
    std::string mServiceAddress;
    int32_t mSendCount = 0;
    int64_t mLastLocationTime = 0;
    bool mRelocate = false;
    zkwebtools::WebTools* mWebTools = nullptr;
    std::string mClientId;
    int32_t mActiveConnections = 1;
    int32_t mPoolCapacity = 1;
    std::vector<zkwebtools::UrlConnection> mConnections;
    std::vector<ServiceRequest*> mRunning;
    std::atomic<int32_t> mWaitingSenders{0};
    std::atomic<int32_t> mCallers{0};
};

}  // namespace tolmar
