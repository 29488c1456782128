#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ManagedObject.h"
#include "UrlConnectionCurlCB.h"
#include "UrlResponseRecord.h"
#include "zkwebtools/Mutex.h"
#include "zkwebtools/UrlConnection.h"

namespace zkwebtools {

class TaskGroup;
class UrlRequestImpl;
struct SseEvent;

// The object behind a connection handle (and its response handles). One
// libcurl easy handle, made at the first start, runs every request; its
// connection cache survives between them.
class UrlConnectionImpl : public ManagedObject {
public:
    UrlConnectionImpl(const UrlConnection::CreationSettings& settings, TaskGroup* group,
                      const std::string& instanceName);
    ~UrlConnectionImpl() override;

    bool CanBeDestroyed() override;
    int32_t AddRef() override;
    int32_t Release() override;
    void Update(uint64_t elapsedMs) override;
    bool IsRunning() override;
    void Cancel() override { CancelTransfer(); }

    // The connection whose handle is `identifier`; null when it does not resolve.
    static UrlConnectionImpl* Resolve(uint32_t identifier);

    int32_t Attach(UrlRequestImpl* request);
    int32_t Start();
    int32_t CancelTransfer();

    int32_t GetState() const { return mState.load(); }
    // See UrlConnection::WaitWhileRunning.
    bool WaitWhileRunning(uint32_t milliseconds);
    int32_t GetLastError() const { return mLastError.load(); }
    const UrlConnection::CreationSettings& GetSettings() const { return mSettings; }
    Mutex& GetMutex() { return mMutex; }
    // Moves the body packets received so far to `packets`, oldest first;
    // kResultInvalidState unless the connection queues packets.
    int32_t TakeDataPackets(std::vector<std::unique_ptr<DataPacket>>* packets);
    // The report of the last transfer made with the report setting; empty
    // before the first one.
    std::string GetLastReport();
    // Takes the oldest event a streaming connection received; false when
    // there is none (or the connection does not stream).
    bool PopEvent(SseEvent* event);
    // The response while it may be read (not running); null otherwise.
    // Called under the connection's lock. Once a transfer has ended its
    // response is never written again, and the reference keeps it alive when
    // a start on another thread drops the connection's own, so readers copy
    // from it without the lock.
    std::shared_ptr<const UrlResponseRecord> GetReadableResponse();

private:
    static void TransferTask(void* connection, int32_t unused);
    void RunTransfer();
    // Ends the attached request with `requestState` and lets it go.
    void DetachRequest(int32_t requestState);
    // Fails a start: the request is done, the connection failed.
    int32_t FailStart(int32_t result);
    // Ends a queued transfer that no worker took: `result` becomes the last error.
    bool WithdrawQueued(int32_t result);
    void ApplyConnectionOptions();
    void FillResponseHeaders();
    // Publishes `state` and wakes whoever waits for the transfer's end.
    // Called under the connection's lock, which keeps the core from
    // deleting the connection meanwhile.
    void EndTransfer(int32_t state);

    int32_t mRefCount = 0;
    std::atomic<int32_t> mState{UrlConnection::kReady};
    UrlRequestImpl* mRequest = nullptr;
    // Written by the transfer while running; shared with readers afterwards.
    std::shared_ptr<UrlResponseRecord> mResponse;
    UrlConnection::CreationSettings mSettings;
    void* mEasy = nullptr;
    std::unique_ptr<UrlConnection_CurlCB> mCallbacks;
    uint32_t mTaskIdentifier = 0;
    std::string mInstanceName;
    Mutex mMutex;
    std::atomic<int32_t> mLastError{0};
    TaskGroup* mGroup;
    uint64_t mQueueWaitMs = 0;
    bool mQueueWaitStarted = false;
    // What the report tells of the request, copied at the start.
    int32_t mReportMethod = 0;
    std::string mReportData;
    std::string mLastReport;
    // Only around the state test of a waiter and the wake of an end, so a
    // wake cannot fall between a waiter's test and its sleep.
    std::mutex mEndMutex;
    std::condition_variable mEnded;
};

}  // namespace zkwebtools
