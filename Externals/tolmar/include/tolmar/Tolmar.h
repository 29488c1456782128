#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <json/value.h>

#include "tolmar/ClientRecord.h"
#include "tolmar/DeviceInfo.h"
#include "tolmar/RequestCallback.h"
#include "zkwebtools/Mutex.h"
#include "zkwebtools/Thread.h"
#include "zkwebtools/WebTools.h"

namespace tolmar {

class ThreadManager;

// A login the client can use: its account type and the name and password.
struct Credential {
    int32_t accountType = 0;
    std::string userName;
    std::string password;
};

// The single object of the online-services client: its identity, the
// anonymous account, the located locator, the per-service locks and the
// update thread. Every service operation starts from GetInstance and the
// initialised flag.
class Tolmar {
public:
    static constexpr int kServiceCount = 15;
    static constexpr int32_t kAnonymousAccount = 16;
    // The fixed port of the bootstrap configuration endpoint.
    static constexpr int32_t kBootstrapPort = 20001;
    // The request code of queued initialisation.
    static constexpr int32_t kInitializeCode = 501;

    // Results of the core.
    static constexpr int32_t kResultThreadNotMade = -14;
    static constexpr int32_t kResultNoCredential = -19;
    static constexpr int32_t kResultNotInitialized = -21;
    static constexpr int32_t kResultMissingParameter = -22;
    static constexpr int32_t kResultInitializing = -23;
    // A transfer whose answer carried no HTTP status.
    static constexpr int32_t kResultNoStatus = -220;

    // Created on first use; the first call comes from the application's
    // thread before any client thread exists.
    static Tolmar* GetInstance();
    static bool IsInitialized();

    // Locates the locator through the bootstrap endpoint and makes the
    // anonymous account from the machine's identity. The asynchronous form
    // queues the work (request code 501) and answers 0 at once; the callback
    // then gets the synchronous form's result.
    int32_t Initialize(const char* clientId, bool async, RequestCallback callback, void* userData);
    // One pass of the update thread.
    void Update();
    // Ends the client unless a user keeps it: false without a core or while
    // the user count is 1 or more.
    static bool Shutdown();
    virtual bool CanShutdown();

    // Makes the process's identity on first use and copies it into the core.
    static void RefreshClientRecord(Tolmar* core);
    // Ends every service's outstanding work and lets each client finish what
    // that aborted; nothing without a core.
    static void ShutdownServices();
    static void UpdateThread(void* core, void* unused);

    // The slot's facade lock; slots without a facade of their own (and any
    // other number) share one.
    zkwebtools::Mutex* GetServiceMutex(int32_t slot);
    void GetClientRecord(ClientRecord& record);
    DeviceInfo GetDeviceInformation();
    // -21 when not initialised; 0 for the anonymous type or a stored one; else -19.
    int32_t CheckAccountType(int32_t accountType);
    // Forms: 0 user name, 1 password, 2 type name ":" user name, 3 type name;
    // any other form gives "ERROR".
    int32_t GetCredentialString(int32_t accountType, int32_t form, std::string& out);
    // The locator's own address from the bootstrap answer, and that whole answer.
    std::string GetLocatorAddress();
    Json::Value GetBootstrapAnswer();
    const std::string& GetClientId() const { return mClientId; }

    void Teardown();
    void StopUpdateThread();

    void AddUser() { ++mUserCount; }
    // Tests and tools: whether initialisation starts the update thread.
    void SetStartThread(bool start) { mStartThread = start; }
    // Tests: the bootstrap endpoint's port (always 127.0.0.1).
    void SetBootstrapPort(int32_t port) { mBootstrapPort = port; }

protected:
    Tolmar();
    virtual ~Tolmar();
    Tolmar(const Tolmar&) = delete;
    Tolmar& operator=(const Tolmar&) = delete;

private:
    int32_t InitializeNow(const std::string& clientId);
    // The bootstrap request: fills the locator's address and the answer.
    int32_t LocateLocator();

    ThreadManager* mThreadManager = nullptr;
    std::array<const char*, kServiceCount> mServiceNames{};
    std::array<std::string, kServiceCount> mLocatedAddresses;
    zkwebtools::Mutex mGeneralLock;
    zkwebtools::Mutex mSharedLock;
    std::atomic<int32_t> mUserCount{0};
    std::string mClientId;
    ClientRecord mClientRecord;
    DeviceInfo mDeviceInfo;
    Credential mAnonymous;
    std::map<int32_t, Credential> mCredentials;
    zkwebtools::Mutex mCoreLock;
    std::array<zkwebtools::Mutex, kServiceCount> mSlotLocks;
    uint32_t mThreadPriority = zkwebtools::Thread::kAboveNormal;
    std::unique_ptr<zkwebtools::Thread> mThread;
    std::atomic<bool> mRunning{false};
    bool mStartThread = true;
    // Facade locks of locator, auth, storage, message, leaderboard, social,
    // asset and matchmaker, then the configuration facade's.
    std::array<zkwebtools::Mutex, 9> mFacadeLocks;
    std::unique_ptr<zkwebtools::WebTools> mWebTools;
    uint32_t mUpdateSleepMs = 100;
    int32_t mBootstrapPort = kBootstrapPort;
    bool mInitializing = false;
    zkwebtools::Mutex mLocatorLock;
    std::string mLocatorAddress;
    Json::Value mBootstrapAnswer;
};

}  // namespace tolmar
