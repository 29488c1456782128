/*
 * Runs HTTP transfers, one at a time, over a reusable libcurl handle. Attach takes a request,
 * Start prepares the handle and queues a task, and a worker then performs the transfer and
 * publishes the response, the last error and the final state. A transfer still queued can be
 * withdrawn by CancelTransfer or, after waiting too long, by Update. The connection's mutex guards
 * these steps but is not held during the transfer itself; the running state keeps others off the
 * handle meanwhile. Waiters use a separate mutex and condition.
 */
#include "UrlConnectionImpl.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "HandleTable.h"
#include "HandleTypeRegistry.h"
#include "ResponseHandler.h"
#include "SecretRedaction.h"
#include "TaskGroup.h"
#include "TransferReport.h"
#include "UrlRequestImpl.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Result.h"

namespace zkwebtools {

namespace {

// libcurl follows redirects without end unless told otherwise.
constexpr long kMaxRedirects = 30;

// The colon counts as blank so that the value scan can start on it. The test for c >= 0 keeps
// bytes above 0x7F from being trimmed where char is signed.
bool IsHeaderBlank(char c)
{
    return c == ':' || c == ' ' || (c >= 0 && c < ' ') || c == 0x7F;
}

}  // namespace

UrlConnectionImpl::UrlConnectionImpl(const UrlConnection::CreationSettings& settings, TaskGroup* group,
                                     const std::string& instanceName)
    : mSettings(settings), mInstanceName(instanceName), mGroup(group)
{
}

UrlConnectionImpl::~UrlConnectionImpl()
{
    if (mEasy != nullptr) {
        curl_easy_cleanup(static_cast<CURL*>(mEasy));
    }
}

// An attached or running connection must stay, even with no references left, because a queued task
// holds a bare pointer to it.
bool UrlConnectionImpl::CanBeDestroyed()
{
    LockScope lock(&mMutex);
    const int32_t state = mState.load();
    return mRefCount <= 0 && state != UrlConnection::kAttached && state != UrlConnection::kRunning;
}

int32_t UrlConnectionImpl::AddRef()
{
    LockScope lock(&mMutex);
    return ++mRefCount;
}

// Nothing is freed here, and a surplus release leaves the count at 0.
int32_t UrlConnectionImpl::Release()
{
    LockScope lock(&mMutex);
    if (mRefCount > 0) {
        --mRefCount;
    }
    return mRefCount;
}

// Reads only the atomic state, so it can be called with or without the mutex held.
bool UrlConnectionImpl::IsRunning()
{
    const int32_t state = mState.load();
    return state == UrlConnection::kAttached || state == UrlConnection::kRunning;
}

UrlConnectionImpl* UrlConnectionImpl::Resolve(uint32_t identifier)
{
    HandleTable* table = HandleTable::Instance();
    // The type is checked before the cast, since an identifier of another kind of object would
    // otherwise be treated as a connection.
    if (table == nullptr || identifier == 0 ||
        HandleTable::TypeOf(identifier) != HandleTypeRegistry::ConnectionType()) {
        return nullptr;
    }
    return static_cast<UrlConnectionImpl*>(table->Resolve(identifier));
}

// Accepts a request only when none is attached or running. The previous response is dropped
// already here, before the new transfer starts.
int32_t UrlConnectionImpl::Attach(UrlRequestImpl* request)
{
    LockScope lock(&mMutex);
    if (IsRunning()) {
        return kResultInvalidState;
    }
    if (mRequest != nullptr || request == nullptr) {
        return kResultInvalidArgument;
    }
    // This reference belongs to the connection until DetachRequest gives it back.
    request->AddRef();
    mRequest = request;
    mResponse.reset();
    mState.store(UrlConnection::kAttached);
    return kResultOk;
}

// Expects the connection's mutex to be held and does nothing without a request. The lock order is
// the connection's mutex first, then the request's.
void UrlConnectionImpl::DetachRequest(int32_t requestState)
{
    if (mRequest == nullptr) {
        return;
    }
    {
        LockScope requestLock(&mRequest->GetMutex());
        mRequest->SetState(requestState);
    }
    // The request's own lock has been let go by now; after the release the connection must not
    // touch the request.
    mRequest->Release();
    mRequest = nullptr;
}

// Common way out for a start that fails after its request was attached, called with the mutex
// held. It gives the request back and ends in the failed state, so waiters wake and a new request
// can be attached.
int32_t UrlConnectionImpl::FailStart(int32_t result)
{
    if (mCallbacks != nullptr) {
        mCallbacks->CloseOutputFile();
    }
    DetachRequest(UrlRequestImpl::kDone);
    // The start made a new, empty response; a start that failed has none.
    mResponse.reset();
    if (mTaskIdentifier != 0 && mGroup != nullptr) {
        mGroup->Withdraw(mTaskIdentifier);
        mTaskIdentifier = 0;
    }
    EndTransfer(UrlConnection::kFailed);
    return result;
}

int32_t UrlConnectionImpl::Start()
{
    LockScope lock(&mMutex);
    if (mState.load() != UrlConnection::kAttached || mRequest == nullptr) {
        return kResultInvalidState;
    }
    // The handle is made once and kept, so later transfers can reuse its open connections.
    if (mEasy == nullptr) {
        mEasy = curl_easy_init();
        if (mEasy == nullptr) {
            return FailStart(kResultOutOfMemory);
        }
    }
    // The kind of callbacks is chosen at the first start and stays for the life of the connection.
    if (mCallbacks == nullptr) {
        if (mSettings.streaming) {
            mCallbacks = std::make_unique<ResponseHandler>();
        } else {
            mCallbacks = std::make_unique<UrlConnection_CurlCB>();
        }
    }
    // Comes before the setters below, because the reset clears the data buffer, the stall limit
    // and a cancel left from an earlier transfer.
    mCallbacks->Reset();
    mResponse = std::make_shared<UrlResponseRecord>();
    mCallbacks->SetQueueDataPackets(mSettings.queueDataPackets);
    // The output file is fixed when the request is made, so it is read
    // without the request's lock.
    const std::string& outputFile = mRequest->GetOutputFile();
    // A failed open is reported only after the request has been applied, so when both fail the
    // caller gets kResultCannotProceed.
    const bool outputReady = outputFile.empty() || mCallbacks->OpenOutputFile(outputFile);

    // Every option is set again from scratch: what an earlier request left on
    // the handle (a POST body above all) must not leak into this one. The
    // reset keeps the connection cache.
    CURL* easy = static_cast<CURL*>(mEasy);
    curl_easy_reset(easy);
    bool applied = false;
    {
        // Applying the request and marking it sent happen under one hold of its lock, so no other
        // holder of that lock can come between the two.
        LockScope requestLock(&mRequest->GetMutex());
        applied = mRequest->ApplyTo(easy);
        if (applied) {
            mRequest->SetState(UrlRequestImpl::kSent);
        }
        mReportMethod = mRequest->GetMethod();
        // Method and data are copied now because the worker builds the report without the
        // request's lock. With reports off the data is not copied.
        mReportData = mSettings.report ? mRequest->GetData() : std::string();
    }
    if (!applied) {
        return FailStart(kResultCannotProceed);
    }
    if (!outputReady) {
        return FailStart(kResultError);
    }
    // The response holds the body only if neither packets nor an output file take it.
    mResponse->hasData = !mSettings.queueDataPackets && !mCallbacks->HasOutputFile();
    if (mResponse->hasData) {
        mCallbacks->SetDataBuffer(&mResponse->data);
    }
    mCallbacks->SetStallLimit(mSettings.stallLimit);
    ApplyConnectionOptions();

    if (mGroup == nullptr) {
        return FailStart(kResultNotRunning);
    }
    // Set before the task is queued, since a worker may begin the transfer before Enqueue returns.
    mState.store(UrlConnection::kRunning);
    mTaskIdentifier = 0;
    mQueueWaitMs = 0;
    mQueueWaitStarted = false;
    // The mutex stays held until Enqueue has stored the identifier. A worker that finishes at once
    // must wait for it, so its clearing of the identifier comes last.
    const int32_t result =
        mGroup->Enqueue(&mTaskIdentifier, &UrlConnectionImpl::TransferTask, this, 0, mRequest->GetPriority());
    if (result != kResultOk) {
        return FailStart(result);
    }
    return kResultOk;
}

// Needs the request still attached and the handle freshly reset; options set before the reset
// would be lost.
void UrlConnectionImpl::ApplyConnectionOptions()
{
    CURL* easy = static_cast<CURL*>(mEasy);
    // libcurl calls the progress function only with this switched off. Cancelling and the stall
    // limit depend on it while no data arrives.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // Transfers run on worker threads, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &UrlConnection_CurlCB::ProgressForwarder);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, mCallbacks.get());
    // Any other scheme libcurl was built with, such as file, is refused.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this a redirect is not followed, and its 3xx answer becomes the response.
    if (mSettings.followRedirects) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        // Queries carry tokens: a secure exchange never moves to plain HTTP.
        const bool secure = mRequest->GetRequestUrl().compare(0, 8, "https://") == 0;
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &UrlConnection_CurlCB::DataForwarder);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, mCallbacks.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &UrlConnection_CurlCB::HeaderForwarder);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, mCallbacks.get());
    // Peers and their names are always verified: logins and tokens travel
    // over these exchanges.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no path given, libcurl's own default certificates stay in use.
    if (!mSettings.caBundlePath.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, mSettings.caBundlePath.c_str());
    }
    if (mSettings.useAcceptEncoding) {
        // libcurl then decodes the body before handing it over, so the bytes counted and stored
        // are the decoded ones.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, mSettings.acceptEncoding.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, static_cast<long>(mSettings.maxConnects));
    // Limits only the connecting phase; a transfer that falls silent later is ended by the stall
    // limit.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(mSettings.connectTimeoutSec));
    // One agent line per transfer, however often the request is resent.
    curl_easy_setopt(easy, CURLOPT_USERAGENT, mSettings.userAgent.c_str());
}

void UrlConnectionImpl::TransferTask(void* connection, int32_t /*unused*/)
{
    static_cast<UrlConnectionImpl*>(connection)->RunTransfer();
}

void UrlConnectionImpl::RunTransfer()
{
    // Nothing else touches the easy handle, the callbacks or the response
    // while the state is running, so the transfer runs without the lock.
    const CURLcode code = mEasy != nullptr ? curl_easy_perform(static_cast<CURL*>(mEasy)) : CURLE_FAILED_INIT;
    // Closed before the state changes, so whoever sees the transfer ended finds the file closed.
    mCallbacks->CloseOutputFile();
    std::unique_ptr<TransferReport> report;
    if (mSettings.report && mEasy != nullptr) {
        report = std::make_unique<TransferReport>(mEasy, mInstanceName, mReportMethod, mReportData);
    }
    LockScope lock(&mMutex);
    // From here on the task can no longer be withdrawn or time out in the queue.
    mTaskIdentifier = 0;
    int32_t result = kResultOk;
    int32_t state = UrlConnection::kReady;
    // This branch is for transfers that did not complete. An HTTP error status is not one of them
    // and is handled below.
    if (code != CURLE_OK) {
        mResponse.reset();
        DetachRequest(UrlRequestImpl::kDone);
        result = ResultFromCurl(code);
        state = UrlConnection::kFailed;
        if (report != nullptr) {
            mLastReport = report->ToText();
        }
    } else {
        long status = 0;
        curl_easy_getinfo(static_cast<CURL*>(mEasy), CURLINFO_RESPONSE_CODE, &status);
        mResponse->status = static_cast<int32_t>(status);
        // The headers must be in the record before the report copies them.
        FillResponseHeaders();
        if (report != nullptr) {
            report->AddResponse(*mResponse);
            mLastReport = report->ToText();
        }
        // A status of 200 returns the request to configured, while 404 leaves it done. The
        // connection ends ready with kResultOk in both cases.
        DetachRequest(status < 400 ? UrlRequestImpl::kConfigured : UrlRequestImpl::kDone);
    }
    // The buffer lies inside the response record, which may already be gone or in a reader's
    // hands, so the callbacks must not keep its address.
    mCallbacks->SetDataBuffer(nullptr);
    // Readers that see the new state also see the response and last error.
    mLastError.store(result);
    EndTransfer(state);
}

// Expects the result and the response to be settled, since the store makes the end visible. The
// callers hold the connection's mutex, so the end notifier runs inside that lock.
void UrlConnectionImpl::EndTransfer(int32_t state)
{
    mState.store(state);
    {
        // The empty lock closes a gap: a waiter that has just seen the old state holds this mutex
        // until it sleeps. Taking it after the store means the waiter is either asleep and gets
        // the notification or sees the new state; without it the wakeup could be lost.
        const std::lock_guard<std::mutex> lock(mEndMutex);
    }
    mEnded.notify_all();
    if (mSettings.endNotifier != nullptr) {
        mSettings.endNotifier(mSettings.endNotifierUser);
    }
}

// True as soon as the connection is neither attached nor running, false when the time runs out
// first; 0 only checks. The connection's mutex is not taken, so the worker can finish meanwhile.
bool UrlConnectionImpl::WaitWhileRunning(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(mEndMutex);
    return mEnded.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !IsRunning(); });
}

// Splits the stored lines into names and values. In "Content-Type: text/html" the colon is at 12,
// the name is the first 12 characters and the value starts at 14. Lines without a colon, such as
// the usual status line, and headers without a value are skipped.
void UrlConnectionImpl::FillResponseHeaders()
{
    for (const std::string& line : mCallbacks->GetHeaderLines()) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        size_t nameEnd = colon;
        while (nameEnd > 0 && IsHeaderBlank(line[nameEnd - 1])) {
            --nameEnd;
        }
        size_t valueBegin = colon;
        while (valueBegin < line.size() && IsHeaderBlank(line[valueBegin])) {
            ++valueBegin;
        }
        if (valueBegin >= line.size()) {
            continue;
        }
        const std::string name = line.substr(0, nameEnd);
        const std::string value = line.substr(valueBegin);
        Log(kLogVerbose, "Adding Header %s = %s", name.c_str(), RedactHeaderValue(name, value).c_str());
        // A repeated header keeps only its last value. The record holds the real value; only the
        // log line above is masked.
        mResponse->headers[name] = value;
    }
}

// Called with the mutex held. Once the group has given the task back no worker will run it, so the
// transfer has to be ended here. False means that nothing was changed, for instance because a
// worker already has the task.
bool UrlConnectionImpl::WithdrawQueued(int32_t result)
{
    if (mGroup == nullptr || mTaskIdentifier == 0 || mGroup->Withdraw(mTaskIdentifier) != kResultOk) {
        return false;
    }
    mTaskIdentifier = 0;
    mQueueWaitMs = 0;
    mResponse.reset();
    DetachRequest(UrlRequestImpl::kDone);
    mLastError.store(result);
    EndTransfer(UrlConnection::kFailed);
    return true;
}

// Requires a started transfer; one merely attached is refused. A queued transfer ends at once with
// kResultCancelled, while one already taken by a worker is only flagged and ends on that worker.
int32_t UrlConnectionImpl::CancelTransfer()
{
    LockScope lock(&mMutex);
    if (mState.load() != UrlConnection::kRunning || mEasy == nullptr) {
        return kResultInvalidState;
    }
    if (WithdrawQueued(kResultCancelled)) {
        return kResultOk;
    }
    if (mCallbacks == nullptr) {
        return kResultCannotProceed;
    }
    // Seen at the next libcurl callback; a transfer past its last callback can still end as ready.
    mCallbacks->SetCancel();
    return kResultOk;
}

// Measures how long the task has been queued while the group reports no started worker. Other
// updates leave the sum as it is, so the wait pauses rather than starting over.
void UrlConnectionImpl::Update(uint64_t elapsedMs)
{
    LockScope lock(&mMutex);
    if (mState.load() != UrlConnection::kRunning || mEasy == nullptr || mGroup == nullptr || mTaskIdentifier == 0 ||
        !mGroup->Contains(mTaskIdentifier) || mGroup->HasStartedWorker()) {
        return;
    }
    mQueueWaitMs = mQueueWaitStarted ? mQueueWaitMs + elapsedMs : elapsedMs;
    mQueueWaitStarted = true;
    // With a timeout of 1000 and updates 400 ms apart the sum goes 400, 800, 1200, and the third
    // update withdraws the task.
    if (mQueueWaitMs > mSettings.queueTimeoutMs) {
        WithdrawQueued(kResultQueueTimedOut);
    }
}

// Can be used during a transfer, because the worker does not hold this mutex while receiving and
// the packet list has its own lock. Before the first start it succeeds and adds nothing.
int32_t UrlConnectionImpl::TakeDataPackets(std::vector<std::unique_ptr<DataPacket>>* packets)
{
    LockScope lock(&mMutex);
    if (!mSettings.queueDataPackets) {
        return kResultInvalidState;
    }
    if (mCallbacks != nullptr) {
        mCallbacks->TakeDataPackets(packets);
    }
    return kResultOk;
}

// Returns a copy made under the lock, since the worker replaces the text when a transfer ends.
std::string UrlConnectionImpl::GetLastReport()
{
    LockScope lock(&mMutex);
    return mLastReport;
}

bool UrlConnectionImpl::PopEvent(SseEvent* event)
{
    LockScope lock(&mMutex);
    // There is no parser before the first start or for plain callbacks, and the answer is then
    // false, as for an empty queue.
    SseParser* parser = mCallbacks != nullptr ? mCallbacks->GetEventParser() : nullptr;
    return parser != nullptr && parser->PopEvent(event);
}

// Null while running, because the worker is still filling the record, and also after a failure.
// Sharing ownership lets a reader keep the record after the next Attach drops the connection's own
// pointer.
std::shared_ptr<const UrlResponseRecord> UrlConnectionImpl::GetReadableResponse()
{
    if (mState.load() == UrlConnection::kRunning) {
        return nullptr;
    }
    return mResponse;
}

}  // namespace zkwebtools
