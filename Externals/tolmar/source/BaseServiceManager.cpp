/*
 * Runs HTTP requests for the service classes built on it through a small pool of library
 * connections. A caller's thread queues a request, wakes the update thread and blocks; Update
 * starts queued requests on idle connections, notices finished transfers and completes their
 * requests, after which the caller collects the result. The queue, the pool, the send count and
 * the service address are shared under mLock, and a queued request holds a reference that is
 * dropped on completion or cancellation. Destruction drains callers first, then cancels what is
 * left and waits for blocked senders to go.
 */
#include "tolmar/BaseServiceManager.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "UpdateWakeup.h"
#include "tolmar/ClientSettings.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/TolmarRequest.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/UrlRequest.h"
#include "zkwebtools/UrlResponse.h"
#include "zkwebtools/WebTools.h"

namespace tolmar {

namespace {

std::mutex gWebToolsLock;
zkwebtools::WebTools* gWebTools = nullptr;

bool OwnerCancelled(const ServiceRequest* request)
{
    return request->GetOwner() != nullptr && request->GetOwner()->IsCancelled();
}

// The library's method numbers for the request's.
int32_t LibraryMethod(int32_t method)
{
    switch (method) {
    case ServiceRequest::kPost:
        return zkwebtools::UrlRequest::kPost;
    case ServiceRequest::kDelete:
        return zkwebtools::UrlRequest::kDelete;
    case ServiceRequest::kHead:
        return zkwebtools::UrlRequest::kHead;
    default:
        return zkwebtools::UrlRequest::kGet;
    }
}

}  // namespace

// Creates the shared instance on first use and sets it up again if it is found uninitialized. The
// update period is read only at that moment, so a later settings change has no effect on a running
// instance. Managers keep the returned pointer, so they must be gone before ReleaseWebTools.
zkwebtools::WebTools* GetWebTools()
{
    const std::lock_guard<std::mutex> lock(gWebToolsLock);
    if (gWebTools == nullptr) {
        gWebTools = new zkwebtools::WebTools();
    }
    if (!gWebTools->IsInitialized()) {
        zkwebtools::CreationSettings settings;
        settings.threadSleepMs = GetClientSettings().webUpdatePeriodMs;
        gWebTools->Initialize(settings);
    }
    return gWebTools;
}

void ReleaseWebTools()
{
    const std::lock_guard<std::mutex> lock(gWebToolsLock);
    if (gWebTools == nullptr) {
        return;
    }
    gWebTools->Terminate();
    delete gWebTools;
    gWebTools = nullptr;
}

// A capacity below 1 is raised to 1, because place 0 is filled here and has to exist. mConnections
// and mRunning keep the same length and are read by the same index; a null in mRunning marks an
// idle place.
BaseServiceManager::BaseServiceManager(const std::string& clientId, int32_t poolCapacity)
    : mLastLocationTime(WallClockSeconds()), mClientId(clientId), mPoolCapacity(poolCapacity < 1 ? 1 : poolCapacity)
{
    mWebTools = GetWebTools();
    mConnections.resize(static_cast<size_t>(mPoolCapacity));
    mRunning.assign(static_cast<size_t>(mPoolCapacity), nullptr);
    mConnections[0] = MakeConnection(nullptr);
}

BaseServiceManager::~BaseServiceManager()
{
    DrainCallers();
    {
        // This lock has to be dropped before WaitForSendersToLeave, since a woken sender needs it
        // to leave.
        const zkwebtools::LockScope lock(&mLock);
        for (size_t place = 0; place < mConnections.size(); ++place) {
            if (mRunning[place] != nullptr) {
                mRunning[place]->CompleteCancelled();
                mRunning[place]->Release();
                mRunning[place] = nullptr;
            }
            if (mConnections[place].IsValid()) {
                mConnections[place].CancelRequest();
                mConnections[place].Release();
            }
        }
        while (!mQueue.empty()) {
            ServiceRequest* request = mQueue.front();
            mQueue.pop_front();
            request->CompleteCancelled();
            request->Release();
        }
    }
    WaitForSendersToLeave();
}

void BaseServiceManager::DrainCallers()
{
    // The owner has stopped the update pass, so this thread drives the
    // cancelled transfers to their end; a sender that queued after a pass
    // is caught by the next one.
    while (mCallers.load(std::memory_order_acquire) > 0) {
        // Both calls are needed in each round: cancelling only marks a running request, and the
        // update pass completes it. The qualified call keeps the pass to this class even if a
        // derived class has its own Update.
        CancelAllRequests();
        BaseServiceManager::Update();
        std::this_thread::yield();
    }
}

void BaseServiceManager::WaitForSendersToLeave()
{
    // A woken sender still takes the lock to collect its result; it counts
    // itself out under that lock, so once the count is 0 and the lock has
    // been taken once more, no sender is left inside.
    while (mWaitingSenders.load(std::memory_order_acquire) != 0) {
        std::this_thread::yield();
    }
    const zkwebtools::LockScope lock(&mLock);
}

zkwebtools::UrlConnection BaseServiceManager::MakeConnection(const ServiceRequest* request)
{
    zkwebtools::UrlConnection::CreationSettings settings;
    settings.caBundlePath = GetClientSettings().caBundlePath;
    // The update pass that hands the response to its caller runs as soon as
    // the transfer ends, not at the end of the update period.
    settings.endNotifier = [](void*) { WakeUpdateThread(); };
    if (request != nullptr) {
        settings.followRedirects = request->followRedirects;
        settings.streaming = request->WantsStreamedResponse();
    }
    zkwebtools::UrlConnection connection;
    mWebTools->CreateUrlConnection(&connection, settings);
    return connection;
}

void BaseServiceManager::Update()
{
    const zkwebtools::LockScope lock(&mLock);
    // The time limit alone does not flag an unused manager: while the send count is 0 the address
    // is left as it is, however old.
    if (mSendCount >= kRelocateAfterSends) {
        mRelocate = true;
    } else if (mSendCount != 0 && WallClockSeconds() - mLastLocationTime > kRelocateAfterSeconds) {
        mRelocate = true;
    }

    for (size_t place = 0; place < static_cast<size_t>(mActiveConnections); ++place) {
        ServiceRequest* request = mRunning[place];
        if (request == nullptr) {
            continue;
        }
        zkwebtools::UrlConnection& connection = mConnections[place];
        if (OwnerCancelled(request)) {
            connection.CancelRequest();
        }
        const int32_t state = GetConnectionState(connection);
        if (state == kConnectionDone || state == kConnectionFailed) {
            ReceiveResponse(connection, request);
            // ReceiveResponse has already woken the sender, but the sender needs mLock to go on,
            // so the request is still valid here. Release drops the reference that the queue held.
            request->timeReceived = WallClockMilliseconds();
            mRunning[place] = nullptr;
            request->Release();
        } else if (request->WantsStreamedResponse()) {
            // The caller goes on as soon as the transfer runs; the body then
            // arrives through the streaming hook.
            if (request->GetState() == ServiceRequest::kSent) {
                request->Complete(0);
            } else if (request->IsWoken()) {
                OnStreamingUpdate(connection);
            }
        }
    }

    for (size_t place = 0; place < static_cast<size_t>(mActiveConnections) && !mQueue.empty(); ++place) {
        if (mRunning[place] != nullptr) {
            continue;
        }
        ServiceRequest* request = NextPendingRequest();
        if (request == nullptr) {
            break;
        }
        StartOn(place, request);
    }
    // The active count goes up before the start is known to work; when it fails,
    // CompactConnections sets the count right at the end of the pass.
    while (!mQueue.empty() && mActiveConnections < mPoolCapacity) {
        const size_t place = static_cast<size_t>(mActiveConnections++);
        ServiceRequest* request = NextPendingRequest();
        if (request == nullptr) {
            break;
        }
        mConnections[place] = MakeConnection(request);
        if (!StartOn(place, request)) {
            break;
        }
    }
    CompactConnections();
}

// Pops the queue only after the transfer has started, so the request must be the front entry, as
// NextPendingRequest returns it. The queue's reference passes on to mRunning.
bool BaseServiceManager::StartOn(size_t place, ServiceRequest* request)
{
    zkwebtools::UrlConnection& connection = mConnections[place];
    if (!ConnectionMatchesRequest(connection, request)) {
        connection.Release();
        connection = MakeConnection(request);
    }
    if (!SendRequest(connection, request)) {
        // It stays at the front for the next update.
        return false;
    }
    request->timeSent = WallClockMilliseconds();
    mRunning[place] = request;
    mQueue.pop_front();
    return true;
}

// Moves the running transfers to the lowest places and shrinks the active count to match. With
// places 0 and 2 of three running, the one from place 2 moves to place 1 and the count becomes 2.
// Both arrays are rebuilt together so that a request stays beside its connection.
void BaseServiceManager::CompactConnections()
{
    std::vector<zkwebtools::UrlConnection> busy;
    std::vector<ServiceRequest*> running;
    for (size_t place = 0; place < static_cast<size_t>(mActiveConnections); ++place) {
        if (mRunning[place] != nullptr) {
            busy.push_back(mConnections[place]);
            running.push_back(mRunning[place]);
        }
    }
    if (busy.empty()) {
        for (size_t place = 1; place < mConnections.size(); ++place) {
            mConnections[place].Release();
        }
        mActiveConnections = 1;
        return;
    }
    for (size_t place = 0; place < mConnections.size(); ++place) {
        if (place >= busy.size() || mConnections[place].GetIdentifier() != busy[place].GetIdentifier()) {
            mConnections[place].Release();
        }
        mRunning[place] = nullptr;
    }
    for (size_t place = 0; place < busy.size(); ++place) {
        mConnections[place] = busy[place];
        mRunning[place] = running[place];
    }
    mActiveConnections = static_cast<int32_t>(busy.size());
}

// Returns the front request without removing it; those whose owner has cancelled are completed and
// dropped on the way. Null means the queue is now empty.
ServiceRequest* BaseServiceManager::NextPendingRequest()
{
    while (!mQueue.empty()) {
        ServiceRequest* request = mQueue.front();
        if (!OwnerCancelled(request)) {
            return request;
        }
        mQueue.pop_front();
        request->CompleteCancelled();
        request->Release();
    }
    return nullptr;
}

bool BaseServiceManager::SendRequest(zkwebtools::UrlConnection& connection, ServiceRequest* request)
{
    if (!connection.IsValid() || !connection.IsReady()) {
        connection.Release();
        connection = MakeConnection(request);
        if (!connection.IsValid() || !connection.IsReady()) {
            return false;
        }
    }
    zkwebtools::UrlRequest transfer;
    mWebTools->CreateUrlRequest(&transfer);
    if (!transfer.IsValid()) {
        return false;
    }
    transfer.SetMethod(LibraryMethod(request->method));
    for (const auto& [name, value] : request->requestHeaders) {
        transfer.AddHeader(name, value);
    }
    transfer.SetUrl(request->url.c_str(), 0);
    if (!request->data.empty()) {
        transfer.SetData(request->data);
    }
    connection.StartRequest(transfer);
    ++mSendCount;
    request->state.store(ServiceRequest::kSent, std::memory_order_release);
    return true;
}

int32_t BaseServiceManager::GetConnectionState(const zkwebtools::UrlConnection& connection)
{
    if (!connection.IsValid() || connection.HasFailed()) {
        return kConnectionFailed;
    }
    return connection.IsRunning() ? kConnectionRunning : kConnectionDone;
}

// Settles a finished or failed transfer. The checks run from the outside in: earlier cancellation,
// no connection, library error, then HTTP status. If the response is not valid, the request keeps
// the result it had.
void BaseServiceManager::ReceiveResponse(zkwebtools::UrlConnection& connection, ServiceRequest* request)
{
    // CancelMatching set this while the transfer ran; whatever has arrived since is dropped.
    if (request->result == ServiceRequest::kResultCancelled) {
        request->CompleteCancelled();
        return;
    }
    zkwebtools::UrlResponse response;
    connection.GetUrlResponse(&response);
    std::string body;
    response.GetResponseData(&body);
    int32_t result = request->result;
    if (!connection.IsValid()) {
        // No answer came: reported as such rather than as an empty success.
        result = ServiceRequest::kResultNoStatus;
    } else if (connection.HasFailed()) {
        result = connection.GetLastError();
    } else if (response.IsValid()) {
        // Only names the request put into the map beforehand are filled in, and a header that did
        // not come keeps its earlier value. Corvo::GetAssetETag depends on this.
        for (auto& [name, value] : request->responseHeaders) {
            const char* found = response.GetResponseHeader(name.c_str());
            if (found != nullptr) {
                value = found;
            }
        }
        const int32_t status = response.GetResponseCode();
        if (response.IsHttpError()) {
            result = status;
            // The reply's own text is not stored for an error; the status digits are added
            // instead, so a 404 adds "404". OnResponse still receives the original body.
            request->responseBody += std::to_string(status);
        } else {
            const char* date = response.GetResponseHeader("Date");
            if (date != nullptr) {
                OnDateHeader(date);
            }
            request->httpStatus = status;
            // 200 and 202 both give 0, while a 204 or 206 gives the number itself, so a nonzero
            // result does not by itself mean that the exchange failed.
            result = status == 200 || status == 202 ? 0 : status;
            request->responseBody = body;
        }
    }
    // Stored before the hook so that OnResponse can see the outcome; Complete comes last because
    // it lets the waiting sender go.
    request->result = result;
    OnResponse(body, request);
    request->Complete(result);
}

int32_t BaseServiceManager::SendCompleteRequest(ServiceRequest* request)
{
    return SendAndCollect(request, nullptr, nullptr, nullptr);
}

int32_t BaseServiceManager::SendCompleteRequestWithData(ServiceRequest* request, uint8_t** data, int32_t* length)
{
    return SendAndCollect(request, nullptr, data, length);
}

int32_t BaseServiceManager::SendCompleteRequestWithText(ServiceRequest* request, std::string& text)
{
    return SendAndCollect(request, &text, nullptr, nullptr);
}

// Blocks the calling thread until the request completes, so it must not run on the thread that
// drives Update, which would then wait for itself. It uses up the caller's reference: the request
// must not be touched afterwards unless an extra one was taken.
int32_t BaseServiceManager::SendAndCollect(ServiceRequest* request, std::string* text, uint8_t** data, int32_t* length)
{
    {
        const zkwebtools::LockScope lock(&mLock);
        mWaitingSenders.fetch_add(1, std::memory_order_acq_rel);
        // This reference belongs to the queue and is dropped by whichever path completes the
        // request; the caller's own is dropped after the outputs are copied.
        request->AddReference();
        mQueue.push_back(request);
    }
    WakeUpdateThread();
    request->WaitForCompletion();
    int32_t result = 0;
    {
        // A streamed request's transfer goes on under this lock, so the
        // outputs are copied under it too.
        const zkwebtools::LockScope lock(&mLock);
        request->SetWoken();
        if (text != nullptr) {
            *text = request->BodyText();
        }
        if (data != nullptr) {
            request->CopyBody(data, length);
        }
        request->state.store(ServiceRequest::kCollected, std::memory_order_release);
        result = request->result;
        request->Release();
        mWaitingSenders.fetch_sub(1, std::memory_order_acq_rel);
    }
    return result;
}

bool BaseServiceManager::ConnectionMatchesRequest(const zkwebtools::UrlConnection& connection,
                                                  const ServiceRequest* request)
{
    zkwebtools::UrlConnection::CreationSettings settings;
    if (connection.GetSettings(&settings) != 0) {
        return false;
    }
    return request->followRedirects == settings.followRedirects &&
           request->WantsStreamedResponse() == connection.IsStreaming();
}

int32_t BaseServiceManager::CancelRequestsWithCode(int32_t requestCode)
{
    CancelMatching(false, requestCode);
    return 0;
}

int32_t BaseServiceManager::CancelAllRequests()
{
    CancelMatching(true, 0);
    return 0;
}

// Queued requests complete at once; running ones are only marked and stopped, and complete in a
// later Update through ReceiveResponse. The caller of a running request therefore stays blocked
// until that pass.
void BaseServiceManager::CancelMatching(bool all, int32_t requestCode)
{
    const zkwebtools::LockScope lock(&mLock);
    std::deque<ServiceRequest*> kept;
    for (ServiceRequest* request : mQueue) {
        if (all || request->requestCode == requestCode) {
            request->CompleteCancelled();
            request->Release();
        } else {
            kept.push_back(request);
        }
    }
    mQueue.swap(kept);
    for (size_t place = 0; place < static_cast<size_t>(mActiveConnections); ++place) {
        ServiceRequest* request = mRunning[place];
        if (request != nullptr && (all || request->requestCode == requestCode)) {
            request->result = ServiceRequest::kResultCancelled;
            mConnections[place].CancelRequest();
        }
    }
}

// The key carries its own separators, as in "&num=", and is added as it stands; only the value is
// encoded. An empty value adds nothing, not even the key.
void BaseServiceManager::AppendQueryParameter(const char* key, std::string& query, const std::string& value)
{
    if (key == nullptr || *key == '\0' || value.empty()) {
        return;
    }
    std::string encoded;
    zkwebtools::UrlEncode(value, encoded);
    query += key;
    query += encoded;
}

// A negative value counts as unset: -1 adds nothing, 0 is added only with includeZero, and 7 with
// the key "&num=" adds "&num=7".
void BaseServiceManager::AppendQueryInt(const char* key, std::string& query, int64_t value, bool includeZero)
{
    if (value < 0 || (value == 0 && !includeZero)) {
        return;
    }
    AppendQueryParameter(key, query, std::to_string(value));
}

void BaseServiceManager::AppendQueryUnsigned(std::string& query, uint64_t value, const char* key)
{
    if (value == 0) {
        return;
    }
    AppendQueryParameter(key, query, std::to_string(value));
}

bool BaseServiceManager::NeedsRelocation()
{
    const zkwebtools::LockScope lock(&mLock);
    return mRelocate;
}

std::string BaseServiceManager::GetServiceAddress()
{
    const zkwebtools::LockScope lock(&mLock);
    return mServiceAddress;
}

void BaseServiceManager::SetServiceAddress(const std::string& address)
{
    const zkwebtools::LockScope lock(&mLock);
    mServiceAddress = address;
}

// Ends a relocation. An empty address keeps the old one, but the timer and the send count still
// start afresh, so NeedsRelocation is false until Update sets the flag again.
void BaseServiceManager::MarkLocated(const std::string& address)
{
    const zkwebtools::LockScope lock(&mLock);
    if (!address.empty()) {
        mServiceAddress = address;
    }
    mLastLocationTime = WallClockSeconds();
    mSendCount = 0;
    mRelocate = false;
}

int32_t BaseServiceManager::GetSendCount()
{
    const zkwebtools::LockScope lock(&mLock);
    return mSendCount;
}

int32_t BaseServiceManager::GetActiveConnectionCount()
{
    const zkwebtools::LockScope lock(&mLock);
    return mActiveConnections;
}

int32_t BaseServiceManager::GetQueuedCount()
{
    const zkwebtools::LockScope lock(&mLock);
    return static_cast<int32_t>(mQueue.size());
}

}  // namespace tolmar
