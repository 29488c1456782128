#include "tolmar/Tolmar.h"

#include <json/reader.h>

#include <mutex>
#include <sstream>

#include "tolmar/DeviceIdentity.h"
#include "tolmar/Log.h"
#include "tolmar/RequestDispatch.h"
#include "tolmar/ThreadManager.h"
#include "tolmar/TypedRequest.h"
#include "zkwebtools/Base64.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/Time.h"
#include "zkwebtools/UrlResponse.h"

namespace tolmar {

namespace {

Tolmar* gInstance = nullptr;
std::atomic<bool> gInitialized{false};

// The slots whose services the locator knows by name; slot 0 has none.
constexpr std::array<const char*, Tolmar::kServiceCount> kServiceNames = {
    nullptr,   "storage", "message", "feeds",  "leaderboard", "social", "asset",    "matchmaker",
    "lottery", "voice",   "auth",    "lurrow", "config",      "alert",  "schedule",
};

// Which of the facade locks a slot takes: an index into the core's facade
// locks, -1 for the general lock and -2 for the shared one.
constexpr std::array<int, Tolmar::kServiceCount> kSlotFacade = {-1, 2, 3, -2, 4, 5, 6, 7, -2, -2, 1, 0, 8, -2, -2};

// The bootstrap endpoint's host (its port and the "/config/" path are fixed).
const char* const kBootstrapHost = "127.0.0.1";

// Queued initialisation: the synchronous form with the given client id.
int32_t InitializeOperation(TypedRequest& request)
{
    const std::string clientId = request.parameters["clientID"].asString();
    return Tolmar::GetInstance()->Initialize(clientId.c_str(), false, nullptr, nullptr);
}

// The name of an account type in credential texts.
std::string AccountTypeName(int32_t accountType)
{
    return accountType == Tolmar::kAnonymousAccount ? "anonymous" : "";
}

}  // namespace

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

Tolmar::Tolmar()
{
    SetLogThreshold(0);
    mThreadManager = ThreadManager::GetInstance();
    SetTypedOperation(kInitializeCode, &InitializeOperation);
    mServiceNames = kServiceNames;
}

Tolmar::~Tolmar()
{
    if (IsInitialized()) {
        Log(4, "Calling destructor on ZkWebTools before deintialization");
        Teardown();
    }
    StopUpdateThread();
    mThreadManager->Release();
    if (mWebTools != nullptr) {
        mWebTools->Terminate();
    }
}

void Tolmar::RefreshClientRecord(Tolmar* core)
{
    core->mClientRecord = DeviceIdentity();
}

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
        mThreadManager->Update();
        return 0;
    }
    return InitializeNow(id);
}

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
        mAnonymous = {kAnonymousAccount, userName, record.code};
    }
    if (mStartThread) {
        const zkwebtools::LockScope lock(&mCoreLock);
        mRunning = true;
        auto thread = std::make_unique<zkwebtools::Thread>();
        thread->Init(&Tolmar::UpdateThread, this, nullptr, "Tolmar Thread");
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
    }
    const int32_t located = LocateLocator();
    if (located != 0) {
        Teardown();
        const zkwebtools::LockScope lock(&mCoreLock);
        gInitialized.store(false, std::memory_order_release);
        mInitializing = false;
        return located;
    }
    const zkwebtools::LockScope lock(&mCoreLock);
    mDeviceInfo = GetDeviceInfo();
    gInitialized.store(true, std::memory_order_release);
    mInitializing = false;
    return 0;
}

int32_t Tolmar::LocateLocator()
{
    if (mWebTools == nullptr) {
        auto tools = std::make_unique<zkwebtools::WebTools>();
        zkwebtools::CreationSettings settings;
        // This wait drives the transfer itself.
        settings.useThread = false;
        const int32_t made = tools->Initialize(settings);
        if (made != zkwebtools::kResultOk) {
            return made;
        }
        mWebTools = std::move(tools);
    }
    std::string encodedId;
    zkwebtools::UrlEncode(mClientId, encodedId);
    const std::string url =
        "http://" + std::string(kBootstrapHost) + ":" + std::to_string(mBootstrapPort) + "/config/" + encodedId;
    zkwebtools::UrlRequest request;
    mWebTools->CreateUrlRequest(&request);
    request.SetUrl(url.c_str());
    request.SetMethod(zkwebtools::UrlRequest::kGet);
    zkwebtools::UrlConnection connection;
    mWebTools->CreateUrlConnectionDefault(&connection);
    const int32_t started = connection.StartRequest(request);
    if (started != zkwebtools::kResultOk) {
        return started;
    }
    while (connection.IsRunning()) {
        mWebTools->Update();
        zkwebtools::Sleep(1);
    }
    if (connection.HasFailed()) {
        const int32_t error = connection.GetLastError();
        return error != 0 ? error : kResultNoStatus;
    }
    zkwebtools::UrlResponse response;
    connection.GetUrlResponse(&response);
    const int32_t status = response.GetResponseCode();
    if (status == 0) {
        return kResultNoStatus;
    }
    if (status != 200 && status != 202) {
        return status;
    }
    std::string text;
    response.GetResponseData(&text);
    Json::Value answer;
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::istringstream stream(text);
    std::string errors;
    // An answer that does not parse leaves the locator without an address.
    if (Json::parseFromStream(builder, stream, &answer, &errors) && answer.isObject()) {
        const zkwebtools::LockScope lock(&mLocatorLock);
        mLocatorAddress = answer["lurrow"].isString() ? answer["lurrow"].asString() : std::string();
        mBootstrapAnswer = answer;
    }
    return 0;
}

void Tolmar::Update() {}

void Tolmar::UpdateThread(void* core, void* /*unused*/)
{
    Tolmar* self = static_cast<Tolmar*>(core);
    while (self->mRunning.load()) {
        self->Update();
        zkwebtools::Sleep(self->mUpdateSleepMs);
    }
}

bool Tolmar::CanShutdown()
{
    return mUserCount.load() < 1;
}

bool Tolmar::Shutdown()
{
    if (gInstance == nullptr || !gInstance->CanShutdown()) {
        return false;
    }
    gInstance->StopUpdateThread();
    ShutdownServices();
    gInstance->mThreadManager->Shutdown();
    gInstance->Teardown();
    delete gInstance;
    gInstance = nullptr;
    return true;
}

void Tolmar::ShutdownServices()
{
    // Each service's cancel-all and its client's last update join here as
    // the services land; until then no service has outstanding work.
}

void Tolmar::Teardown()
{
    const zkwebtools::LockScope lock(&mCoreLock);
    StopUpdateThread();
    gInitialized.store(false, std::memory_order_release);
    const zkwebtools::LockScope locator(&mLocatorLock);
    mLocatorAddress.clear();
    mBootstrapAnswer = Json::Value();
}

void Tolmar::StopUpdateThread()
{
    if (mThread == nullptr) {
        return;
    }
    mRunning = false;
    mThread->Join();
    mThread->Release();
    mThread.reset();
}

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
        out = AccountTypeName(accountType) + ":" + credential.userName;
        break;
    case 3:
        out = AccountTypeName(accountType);
        break;
    default:
        out = "ERROR";
        break;
    }
    return 0;
}

std::string Tolmar::GetLocatorAddress()
{
    const zkwebtools::LockScope lock(&mLocatorLock);
    return mLocatorAddress;
}

Json::Value Tolmar::GetBootstrapAnswer()
{
    const zkwebtools::LockScope lock(&mLocatorLock);
    return mBootstrapAnswer;
}

}  // namespace tolmar
