/*
 * Runs the client core: one shared object that starts up, locates the back end's services and owns
 * one client per service slot. Initialisation prepares the anonymous account, may start an update
 * thread, creates the locator client and marks the core initialised once the locator has answered.
 * Calls run at once or are queued with the thread manager, which comes back through the operations
 * bound in the constructor. A per-slot lock guards each client and mCoreLock guards start-up
 * state, thread and accounts; where both are held, mCoreLock comes first. Shutdown undoes this in
 * a fixed order and deletes the object.
 */
#include "tolmar/Tolmar.h"

#include "AssetOperations.h"
#include "AuthOperations.h"
#include "LeaderboardOperations.h"
#include "MatchmakerOperations.h"
#include "MessageOperations.h"
#include "SocialOperations.h"
#include "StorageOperations.h"
#include "UpdateWakeup.h"

#include <json/reader.h>

#include <mutex>
#include <sstream>
#include <thread>

#include "tolmar/BaseServiceManager.h"
#include "tolmar/ClientSettings.h"
#include "tolmar/DeviceIdentity.h"
#include "tolmar/Log.h"
#include "tolmar/Lurrow.h"
#include "tolmar/RequestDispatch.h"
#include "tolmar/ThreadManager.h"
#include "tolmar/ThreadManagerService.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "tolmar/UserProfile.h"
#include "zkwebtools/Base64.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/Time.h"

namespace tolmar {

namespace {

// Set by the first GetInstance and put back to null by Shutdown, so the next GetInstance builds a
// fresh core.
Tolmar* gInstance = nullptr;
// Stored with release and read with acquire: a thread that reads true also sees what InitializeNow
// wrote before it, such as the client id and the device info.
std::atomic<bool> gInitialized{false};

// The slots whose services the locator knows by name; slot 0 has none.
constexpr std::array<const char*, Tolmar::kServiceCount> kServiceNames = {
    nullptr,   "storage", "message", "feeds",  "leaderboard", "social", "asset",    "matchmaker",
    "lottery", "voice",   "auth",    "lurrow", "config",      "alert",  "schedule",
};

// Which of the facade locks a slot takes: an index into the core's facade
// locks, -1 for the general lock, -2 for the shared one and -3 for the
// configuration facade's.
constexpr std::array<int, Tolmar::kServiceCount> kSlotFacade = {-1, 2, 3, -2, 4, 5, 6, 7, -2, -2, 1, 0, -3, -2, -2};

// Queued initialisation: the synchronous form with the given client id.
int32_t InitializeOperation(TypedRequest& request)
{
    const std::string clientId = request.parameters["clientID"].asString();
    // With async false this runs InitializeNow here; true would queue the same request again.
    return Tolmar::GetInstance()->Initialize(clientId.c_str(), false, nullptr, nullptr);
}

// Queued locator work: the synchronous forms with the stored inputs.
int32_t ServiceUrlOperation(TypedRequest& request)
{
    const std::string name = request.parameters["serviceName"].asString();
    // The callback hears which service was located.
    request.requestCode = GetLocateRequestCode(name);
    // The output pointer was stored by the asynchronous GetServiceUrl, so the caller's string has
    // to live until this has run.
    return Tolmar::GetInstance()->GetServiceUrl(nullptr, nullptr, name.c_str(),
                                                static_cast<std::string*>(request.dataOutput), false);
}

int32_t ServiceUrlForAccountOperation(TypedRequest& request)
{
    const std::string name = request.parameters["serviceName"].asString();
    request.requestCode = GetLocateRequestCode(name);
    return Tolmar::GetInstance()->GetServiceUrlForAccount(request.parameters["accountType"].asInt(), name.c_str(),
                                                          static_cast<std::string*>(request.dataOutput));
}

int32_t ServerTimeOperation(TypedRequest& request)
{
    return Tolmar::GetInstance()->GetServerTimestamp(static_cast<int32_t*>(request.dataOutput), false, nullptr,
                                                     nullptr);
}

int32_t ServiceUrlHandleOperation(TolmarRequest& request)
{
    return Tolmar::GetInstance()->GetServiceUrl(request);
}

int32_t ServerTimeHandleOperation(TolmarRequest& request)
{
    return Tolmar::GetInstance()->GetServerTimestamp(request);
}

}  // namespace

std::string GetAccountTypeName(int32_t accountType)
{
    // Two kinds of the same back end (7 and 18) share their name.
    static constexpr std::array<const char*, Tolmar::kAccountTypeCount> kNames = {
        "facebook", "google",    "msnlive",   "xboxlive", "kakao",  "tango", "zaderi",
        "vandor",   "gree",      "twitter",   "game",     "ldap",   "weibo", "gamecenter",
        "renren",   "vkontakte", "anonymous", "android",  "vandor", "dev",
    };
    // The check comes before the cast to size_t, where a negative type would turn into a huge
    // index.
    if (accountType < 0 || accountType >= Tolmar::kAccountTypeCount) {
        return "";
    }
    return kNames[static_cast<size_t>(accountType)];
}

Tolmar* Tolmar::GetInstance()
{
    if (gInstance == nullptr) {
        gInstance = new Tolmar();
    }
    return gInstance;
}

bool Tolmar::IsInitialized()
{
    return gInitialized.load(std::memory_order_acquire);
}

// Binds each request code to its operation before anything can be queued: typed operations serve
// the function forms, handle operations the TolmarRequest forms. The configuration facade is made
// here too, because GetServiceMutex asks it for the lock of slot 12 and DeleteClients walks over
// that slot even if initialisation never ran.
Tolmar::Tolmar()
{
    SetLogThreshold(0);
    mThreadManager = ThreadManager::GetInstance();
    SetTypedOperation(kInitializeCode, &InitializeOperation);
    SetTypedOperation(kServerTimeCode, &ServerTimeOperation);
    SetTypedOperation(kServiceUrlCode, &ServiceUrlOperation);
    SetTypedOperation(kServiceUrlForAccountCode, &ServiceUrlForAccountOperation);
    SetHandleOperation(kServerTimeCode, &ServerTimeHandleOperation);
    SetHandleOperation(kServiceUrlCode, &ServiceUrlHandleOperation);
    RegisterAuthOperations();
    RegisterStorageOperations();
    RegisterAssetOperations();
    RegisterLeaderboardOperations();
    RegisterSocialOperations();
    RegisterMessageOperations();
    RegisterMatchmakerOperations();
    mServiceNames = kServiceNames;
    mConfiguration = std::make_unique<Tolmar_Oberl>();
}

Tolmar::~Tolmar()
{
    // Shutdown has already run Teardown and cleared the flag, so this branch is for a core
    // destroyed in another way. The two calls after it do nothing the second time: the thread
    // pointer and the slots are null by then.
    if (IsInitialized()) {
        Log(4, "Calling destructor on ZkWebTools before deintialization");
        Teardown();
    }
    StopUpdateThread();
    DeleteClients();
    mThreadManager->Release();
    ReleaseWebTools();
}

// Call it with mCoreLock held, as Initialize does; GetClientRecord copies the record under the
// same lock.
void Tolmar::RefreshClientRecord(Tolmar* core)
{
    core->mClientRecord = DeviceIdentity();
}

// On a core that is already initialised this returns 0 at once and the callback is not used. In
// the asynchronous form 0 means only that the request was handed over; the outcome of
// InitializeNow is known when the queued operation has run.
int32_t Tolmar::Initialize(const char* clientId, bool async, RequestCallback callback, void* userData)
{
    {
        const zkwebtools::LockScope lock(&mCoreLock);
        if (IsInitialized()) {
            return 0;
        }
        RefreshClientRecord(this);
    }
    const std::string id = clientId != nullptr ? clientId : "";
    if (async) {
        const zkwebtools::LockScope lock(&mCoreLock);
        auto* request = new TypedRequest();
        request->requestCode = kInitializeCode;
        request->callback = callback;
        request->userData = userData;
        request->parameters["clientID"] = id;
        mThreadManager->AddTypedRequest(request);
        // Called by hand because the update thread, which otherwise calls it, is started only
        // later by InitializeNow.
        mThreadManager->Update();
        return 0;
    }
    return InitializeNow(id);
}

// Does the start-up itself, on the caller's thread or a worker. mInitializing lets one caller
// through at a time; a second one gets kResultInitializing. Each return after the flag is set
// clears it again, and a new return path must do the same or no later initialisation could start.
int32_t Tolmar::InitializeNow(const std::string& clientId)
{
    {
        const zkwebtools::LockScope lock(&mCoreLock);
        if (mInitializing) {
            return kResultInitializing;
        }
        mInitializing = true;
        if (IsInitialized()) {
            mInitializing = false;
            return 0;
        }
    }
    ClientRecord record;
    GetClientRecord(record);
    const std::string seed = BuildAnonymousSeed(record);
    std::string userName;
    zkwebtools::Base64Encode(seed.data(), seed.size(), userName);
    {
        const zkwebtools::LockScope lock(&mCoreLock);
        // The anonymous account lives outside mCredentials, which is why CheckAccountType and
        // GetCredentialString treat its type separately.
        mAnonymous = {kAnonymousAccount, userName, record.code};
    }
    if (mStartThread) {
        const zkwebtools::LockScope lock(&mCoreLock);
        // Must be set before Start: UpdateThread tests it first and would otherwise leave its loop
        // at once.
        mRunning = true;
        auto thread = std::make_unique<zkwebtools::Thread>();
        thread->Init(&Tolmar::UpdateThread, this, nullptr, "Tolmar Thread");
        // Both flags are put back and mThread stays null, so a later Initialize can try again.
        if (thread->GetState() == zkwebtools::Thread::kFailed) {
            mRunning = false;
            mInitializing = false;
            return kResultThreadNotMade;
        }
        thread->Start(mThreadPriority);
        mThread = std::move(thread);
    }
    {
        const zkwebtools::LockScope lock(&mCoreLock);
        mClientId = clientId;
        const zkwebtools::LockScope facade(GetServiceMutex(kLocatorSlot));
        // A locator already placed with SetServiceClient is kept, and the client id is then not
        // handed to it here.
        if (mClients[kLocatorSlot] == nullptr) {
            mClients[kLocatorSlot] = new Lurrow(clientId);
        }
    }
    const int32_t located = LocateLocator();
    if (located != 0) {
        // Teardown stops the thread and deletes the locator before mInitializing is cleared, so
        // another initialisation cannot begin among half-removed parts.
        Teardown();
        const zkwebtools::LockScope lock(&mCoreLock);
        gInitialized.store(false, std::memory_order_release);
        mInitializing = false;
        return located;
    }
    const zkwebtools::LockScope lock(&mCoreLock);
    // Filled before the flag is raised, so whoever sees an initialised core finds the device info
    // complete.
    mDeviceInfo = GetDeviceInfo();
    gInitialized.store(true, std::memory_order_release);
    mInitializing = false;
    return 0;
}

// Asks the locator for its own service and uses only the result code; the address text is dropped.
// It calls the client directly because GetServiceUrl would answer kResultNotInitialized at this
// stage.
int32_t Tolmar::LocateLocator()
{
    Lurrow* locator = GetLocator();
    std::string answer;
    if (mThread != nullptr) {
        return locator->LocateService(nullptr, nullptr, "lurrow", answer, false, nullptr);
    }
    // Without the update thread nobody else drives the locator: this caller
    // runs its updates while a helper waits for the answer.
    std::atomic<bool> answered{false};
    int32_t result = 0;
    // The helper works on this function's locals by reference, so the join has to come before the
    // return. GetLocator has already released the slot's lock, which leaves UpdateClients free to
    // take it while the helper waits.
    std::thread waiter([&] {
        result = locator->LocateService(nullptr, nullptr, "lurrow", answer, false, nullptr);
        answered.store(true, std::memory_order_release);
    });
    while (!answered.load(std::memory_order_acquire)) {
        UpdateClients();
        zkwebtools::Sleep(1);
    }
    waiter.join();
    return result;
}

// One round of work. UpdateThread repeats it; a core without that thread depends on its owner
// calling it.
void Tolmar::Update()
{
    mThreadManager->Update();
    UpdateClients();
}

// Each slot's lock is held for the whole of its client's turn, so SetServiceClient and
// DeleteClients cannot delete a client in the middle of its update. Empty slots are skipped.
void Tolmar::UpdateClients()
{
    for (int32_t slot = 0; slot < kServiceCount; ++slot) {
        const zkwebtools::LockScope facade(GetServiceMutex(slot));
        BaseServiceManager* client = mClients[static_cast<size_t>(slot)];
        if (client == nullptr) {
            continue;
        }
        if (client->NeedsRelocation()) {
            // The lookup is queued, since waiting for it here would hold this slot's lock and
            // stall the round. The output is a member of the core, so it outlives this call. Slot
            // 0 has a null name, which GetServiceUrl turns into an empty one.
            GetServiceUrl(this, &OnServiceLocated, mServiceNames[static_cast<size_t>(slot)],
                          &mLocatedAddresses[static_cast<size_t>(slot)], true);
            client->MarkLocated(std::string());
        }
        client->Update();
    }
}

void Tolmar::UpdateThread(void* core, void* /*unused*/)
{
    Tolmar* self = static_cast<Tolmar*>(core);
    // Read once per thread: a period changed while the thread runs takes effect when a new thread
    // is started.
    const uint32_t period = GetClientSettings().updatePeriodMs;
    while (self->mRunning.load()) {
        self->Update();
        WaitForUpdateWake(period);
    }
}

bool Tolmar::CanShutdown()
{
    return mUserCount.load() < 1;
}

// The order matters. The update thread stops first so that it no longer touches the clients, then
// the requests are cancelled and the thread manager is shut down, and only then are the clients
// deleted. With no instance, or with a user count of 1 or more, nothing is changed and the result
// is false.
bool Tolmar::Shutdown()
{
    if (gInstance == nullptr || !gInstance->CanShutdown()) {
        return false;
    }
    gInstance->StopUpdateThread();
    // Has to come before Teardown: once the initialised flag is down, CancelServiceUrlRequests
    // returns early and leaves its queue alone.
    ShutdownServices();
    gInstance->mThreadManager->Shutdown();
    // The profile belongs to the client: a client started afterwards reads
    // its own. No worker runs a profile operation any more.
    UserProfile::GetInstance()->Reset();
    gInstance->Teardown();
    delete gInstance;
    gInstance = nullptr;
    return true;
}

// The cancel-all results are ignored, so a service that reports an error does not keep the others
// from being cancelled.
void Tolmar::ShutdownServices()
{
    if (gInstance == nullptr) {
        return;
    }
    Tolmar* core = gInstance;
    // Every service's cancel-all, in the order auth, locator, storage,
    // message, leaderboard, social, asset, matchmaker, configuration.
    core->AuthCancelAllRequests();
    core->CancelServiceUrlRequests();
    core->StorageCancelAllRequests();
    core->MessageCancelAllRequests();
    core->LeaderboardCancelAllRequests();
    core->SocialCancelAllRequests();
    core->AssetCancelAllRequests();
    core->MatchmakerCancelAllRequests();
    {
        const zkwebtools::LockScope facade(core->GetServiceMutex(12));
        core->mConfiguration->CancelAllRequests();
    }
    // A last update completes what the cancel-alls aborted.
    for (int32_t slot = 0; slot < kServiceCount; ++slot) {
        const zkwebtools::LockScope facade(core->GetServiceMutex(slot));
        if (core->mClients[static_cast<size_t>(slot)] != nullptr) {
            core->mClients[static_cast<size_t>(slot)]->Update();
        }
    }
}

int32_t Tolmar::CancelServiceUrlRequests()
{
    {
        const zkwebtools::LockScope lock(&mCoreLock);
        // A core that is still initialising is accepted too, so the lookup made by LocateLocator
        // can be cancelled although the flag is not up yet.
        if (!IsInitialized() && !mInitializing) {
            return kResultNotInitialized;
        }
    }
    const zkwebtools::LockScope facade(GetServiceMutex(kLocatorSlot));
    BaseServiceManager* locator = mClients[kLocatorSlot];
    if (locator == nullptr) {
        return 0;
    }
    {
        // The queue is emptied before the locator cancels its own requests. The other way round, a
        // worker could start a queued lookup after the locator had finished cancelling.
        const zkwebtools::LockScope queues(&mThreadManager->GetMutex());
        mThreadManager->GetQueue(kLocatorSlot).CancelAll();
    }
    return locator->CancelAllRequests();
}

// Can be called repeatedly, since deleting a null slot does nothing. Teardown and the destructor
// rely on that.
void Tolmar::DeleteClients()
{
    for (int32_t slot = 0; slot < kServiceCount; ++slot) {
        const zkwebtools::LockScope facade(GetServiceMutex(slot));
        // The client's destructor ends its waiting senders with 606 and
        // returns only once each of them has left it.
        delete mClients[static_cast<size_t>(slot)];
        mClients[static_cast<size_t>(slot)] = nullptr;
    }
}

// The slot keeps ownership, so the caller must not delete the client. Null means an empty slot or
// a slot number out of range.
BaseServiceManager* Tolmar::GetClient(int32_t slot)
{
    if (slot < 0 || slot >= kServiceCount) {
        return nullptr;
    }
    const zkwebtools::LockScope facade(GetServiceMutex(slot));
    return mClients[static_cast<size_t>(slot)];
}

// Takes ownership in every case: with a slot out of range the client is deleted at once. Otherwise
// it replaces the slot's client, and the old one is deleted under the same lock, so an update
// never meets it half destroyed. A null client empties the slot.
void Tolmar::SetServiceClient(int32_t slot, BaseServiceManager* client)
{
    if (slot < 0 || slot >= kServiceCount) {
        delete client;
        return;
    }
    const zkwebtools::LockScope facade(GetServiceMutex(slot));
    BaseServiceManager* previous = mClients[static_cast<size_t>(slot)];
    mClients[static_cast<size_t>(slot)] = client;
    delete previous;
}

bool Tolmar::HasUpdateThread()
{
    const zkwebtools::LockScope lock(&mCoreLock);
    return mThread != nullptr;
}

// The cast is unchecked, so whatever SetServiceClient puts into the locator slot has to be a
// Lurrow.
Lurrow* Tolmar::GetLocator()
{
    return static_cast<Lurrow*>(GetClient(kLocatorSlot));
}

void Tolmar::SetBootstrapPort(int32_t port)
{
    // The whole set is copied, changed and written back so that the other settings keep their
    // values.
    ClientSettings settings = GetClientSettings();
    settings.bootstrapPort = port;
    SetClientSettings(settings);
}

// In the asynchronous form the return value tells only how the queuing went, and address must stay
// valid until the operation has run. In the synchronous form address is written only on success;
// after a failure it keeps its old content.
int32_t Tolmar::GetServiceUrl(void* userData, RequestCallback callback, const char* serviceName, std::string* address,
                              bool async)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    const std::string name = serviceName != nullptr ? serviceName : "";
    if (async) {
        auto* request = new TypedRequest();
        request->requestCode = kServiceUrlCode;
        request->callback = callback;
        request->userData = userData;
        request->parameters["serviceName"] = name;
        request->dataOutput = address;
        return mThreadManager->AddTypedRequest(request);
    }
    Lurrow* locator = GetLocator();
    if (locator == nullptr) {
        return Lurrow::kResultNoLocator;
    }
    std::string located;
    const int32_t result = locator->LocateService(nullptr, callback, name, located, false, userData);
    if (address != nullptr && result == 0) {
        *address = located;
    }
    return result;
}

// Has no asynchronous switch: it runs on the calling thread, which is a worker when it comes
// through ServiceUrlForAccountOperation.
int32_t Tolmar::GetServiceUrlForAccount(int32_t accountType, const char* serviceName, std::string* address)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    Lurrow* locator = GetLocator();
    if (locator == nullptr) {
        return Lurrow::kResultNoLocator;
    }
    std::string located;
    const int32_t result =
        locator->LocateServiceForAccount(nullptr, serviceName != nullptr ? serviceName : "", accountType, located);
    if (address != nullptr && result == 0) {
        *address = located;
    }
    return result;
}

int32_t Tolmar::GetServiceUrl(TolmarRequest& request)
{
    if (!IsInitialized()) {
        request.SetResult(kResultNotInitialized);
        return kResultNotInitialized;
    }
    // Every parameter is checked before the valid flag is looked at.
    request.ValidateParameter("serviceName", Json::stringValue);
    const Json::Value& parameters = request.Parameters();
    // A null accountType counts as absent: {"serviceName": "asset", "accountType": null} is
    // located without an account.
    const bool forAccount = parameters.isMember("accountType") && !parameters["accountType"].isNull();
    if (forAccount) {
        request.ValidateParameter("accountType", Json::intValue);
    }
    if (!request.IsValid()) {
        return kResultMissingParameter;
    }
    request.SetRequestCode(kServiceUrlCode);
    // Queued only after the checks above, so a bad parameter is reported to the caller directly
    // and never reaches a worker.
    if (request.IsAsync()) {
        return mThreadManager->AddRequest(request);
    }
    Lurrow* locator = GetLocator();
    if (locator == nullptr) {
        request.SetResult(Lurrow::kResultNoLocator);
        return Lurrow::kResultNoLocator;
    }
    const std::string name = parameters["serviceName"].asString();
    std::string address;
    const int32_t result =
        forAccount ? locator->LocateServiceForAccount(&request, name, parameters["accountType"].asInt(), address)
                   : locator->LocateService(&request, nullptr, name, address, false, nullptr);
    request.SetResult(result);
    request.SetResponseString(address);
    return result;
}

int32_t Tolmar::GetServerTimestamp(TolmarRequest& request)
{
    if (!IsInitialized()) {
        request.SetResult(kResultNotInitialized);
        return kResultNotInitialized;
    }
    request.SetRequestCode(kServerTimeCode);
    if (request.IsAsync()) {
        return mThreadManager->AddRequest(request);
    }
    Lurrow* locator = GetLocator();
    int32_t time = 0;
    // Without a locator the request gets kResultNoLocator together with the time 0 set above.
    const int32_t result = locator != nullptr ? locator->GetServerTimestamp(time, &request)
                                              : static_cast<int32_t>(Lurrow::kResultNoLocator);
    request.SetResult(result);
    request.SetResponseInteger(time);
    return result;
}

int32_t Tolmar::GetServerTimestamp(int32_t* time, bool async, RequestCallback callback, void* userData)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    if (async) {
        auto* request = new TypedRequest();
        request->requestCode = kServerTimeCode;
        request->callback = callback;
        request->userData = userData;
        request->dataOutput = time;
        return mThreadManager->AddTypedRequest(request);
    }
    Lurrow* locator = GetLocator();
    if (locator == nullptr) {
        return Lurrow::kResultNoLocator;
    }
    // Unlike an address, the time is written whatever the result, starting from -1. An
    // uninitialised core or a missing locator returns earlier and leaves the caller's value alone.
    int32_t seconds = -1;
    const int32_t result = locator->GetServerTimestamp(seconds, nullptr);
    if (time != nullptr) {
        *time = seconds;
    }
    return result;
}

// Stops the thread before the clients it updates are deleted, and lowers the flag in between so
// that new calls are turned away. StopUpdateThread and DeleteClients run with mCoreLock held, and
// the former takes it again, so the lock must be re-entrant.
void Tolmar::Teardown()
{
    const zkwebtools::LockScope lock(&mCoreLock);
    StopUpdateThread();
    gInitialized.store(false, std::memory_order_release);
    DeleteClients();
}

void Tolmar::StopUpdateThread()
{
    // A failed asynchronous initialisation tears down on a worker while the
    // owner may be shutting down: the thread is taken out under the lock so
    // that exactly one of them joins it.
    std::unique_ptr<zkwebtools::Thread> thread;
    {
        const zkwebtools::LockScope lock(&mCoreLock);
        if (mThread == nullptr) {
            return;
        }
        mRunning = false;
        thread = std::move(mThread);
    }
    // Follows the clearing of mRunning: a thread woken earlier would still read true and wait for
    // another period. Without the wake, Join could last as long as one full period.
    WakeUpdateThread();
    thread->Join();
    thread->Release();
}

// Never returns null for a bad slot; it falls back to the shared lock, so callers can lock without
// a check. Slot 1 maps to 2 and gets mFacadeLocks[2], slot 12 maps to -3 and gets the
// configuration's own mutex. Slots 3, 8, 9, 13 and 14 share one lock and therefore wait for each
// other.
zkwebtools::Mutex* Tolmar::GetServiceMutex(int32_t slot)
{
    if (slot < 0 || slot >= kServiceCount) {
        return &mSharedLock;
    }
    const int facade = kSlotFacade[static_cast<size_t>(slot)];
    if (facade == -1) {
        return &mGeneralLock;
    }
    if (facade == -2) {
        return &mSharedLock;
    }
    if (facade == -3) {
        return mConfiguration->GetMutex();
    }
    return &mFacadeLocks[static_cast<size_t>(facade)];
}

void Tolmar::GetClientRecord(ClientRecord& record)
{
    const zkwebtools::LockScope lock(&mCoreLock);
    record = mClientRecord;
}

DeviceInfo Tolmar::GetDeviceInformation()
{
    const zkwebtools::LockScope lock(&mCoreLock);
    // Holds default values until InitializeNow has come to its last step.
    return mDeviceInfo;
}

int32_t Tolmar::CheckAccountType(int32_t accountType)
{
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    const zkwebtools::LockScope lock(&mCoreLock);
    if (accountType == kAnonymousAccount || mCredentials.count(accountType) != 0) {
        return 0;
    }
    return kResultNoCredential;
}

// The form picks the text: 0 the user name, 1 the password, 2 type and user name, 3 the type's
// name. For type 0 and user "ann", form 2 gives "facebook:ann". When an error is returned, out is
// left as it was.
int32_t Tolmar::GetCredentialString(int32_t accountType, int32_t form, std::string& out)
{
    const zkwebtools::LockScope lock(&mCoreLock);
    if (!IsInitialized()) {
        return kResultNotInitialized;
    }
    Credential credential;
    if (accountType == kAnonymousAccount) {
        credential = mAnonymous;
    } else {
        const auto found = mCredentials.find(accountType);
        if (found == mCredentials.end()) {
            return kResultNoCredential;
        }
        credential = found->second;
    }
    switch (form) {
    case 0:
        out = credential.userName;
        break;
    case 1:
        out = credential.password;
        break;
    case 2:
        out = GetAccountTypeName(accountType) + ":" + credential.userName;
        break;
    case 3:
        out = GetAccountTypeName(accountType);
        break;
    default:
        // An unknown form still returns 0, so only the text tells the caller.
        out = "ERROR";
        break;
    }
    return 0;
}

std::string Tolmar::GetLocatorAddress()
{
    // The lock is kept while the locator is read, which GetLocator would not do, so the client
    // cannot be deleted in between.
    const zkwebtools::LockScope facade(GetServiceMutex(kLocatorSlot));
    Lurrow* locator = static_cast<Lurrow*>(mClients[kLocatorSlot]);
    return locator != nullptr ? locator->GetServiceAddress() : std::string();
}

Json::Value Tolmar::GetBootstrapAnswer()
{
    // Held until the answer has been taken, as in GetLocatorAddress; without a locator the result
    // is a null JSON value.
    const zkwebtools::LockScope facade(GetServiceMutex(kLocatorSlot));
    Lurrow* locator = static_cast<Lurrow*>(mClients[kLocatorSlot]);
    return locator != nullptr ? locator->GetAnswerCache() : Json::Value();
}

}  // namespace tolmar
