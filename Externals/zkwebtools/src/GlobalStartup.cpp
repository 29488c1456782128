#include "GlobalStartup.h"

#include <curl/curl.h>

#include <atomic>
#include <new>

#include "platform/OpenSslCalls.h"
#include "zkwebtools/DebuggerModule.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Time.h"

namespace zkwebtools {

namespace {

int RealCurlInit(long flags)
{
    return static_cast<int>(curl_global_init(flags));
}

void RealCurlCleanup()
{
    curl_global_cleanup();
}

constexpr CurlGlobalCalls kRealCurlCalls{&RealCurlInit, &RealCurlCleanup};

std::atomic<const CurlGlobalCalls*> gCurlCalls{&kRealCurlCalls};

// Counts are changed atomically; the readiness marker is published with a
// release store and polled with acquire loads, so a poller that sees it also
// sees the finished start-up.
std::atomic<int32_t> gCurlUsers{0};
std::atomic<char*> gCurlMarker{nullptr};
std::atomic<int32_t> gOpenSslUsers{0};

// Waits while users remain and the marker is not yet published.
void WaitForCurlSettled()
{
    while (gCurlMarker.load(std::memory_order_acquire) == nullptr && gCurlUsers.load() > 0) {
        Sleep(1);
    }
}

}  // namespace

void SetCurlGlobalCalls(const CurlGlobalCalls* calls)
{
    gCurlCalls.store(calls != nullptr ? calls : &kRealCurlCalls);
}

bool CurlUserIn()
{
    // The library shows itself in the desktop debugger from its first start
    // on (made once; later calls find it).
    DebuggerModule::GetInstance();
    const int32_t count = gCurlUsers.fetch_add(1) + 1;
    if (count != 1) {
        Log(kLogVerbose, "Skip Curl initialization (%d instances).", count);
        WaitForCurlSettled();
        return true;
    }
    Log(kLogVerbose, "Initialize Curl (%d instances).", count);
    // A teardown still running clears the marker only once it has finished.
    while (gCurlMarker.load(std::memory_order_acquire) != nullptr) {
        Sleep(1);
    }
    char* marker = new (std::nothrow) char(1);
    if (marker == nullptr) {
        gCurlUsers.exchange(0);
        return false;
    }
    const CurlGlobalCalls* calls = gCurlCalls.load();
    if (calls->init(CURL_GLOBAL_ALL) != 0) {
        // Publishing the marker anyway would report a working library whose
        // every transfer then fails: report the failure instead.
        calls->cleanup();
        delete marker;
        gCurlUsers.exchange(0);
        Log(kLogMajor, "Curl initialization failed (%d instances).", 0);
        return false;
    }
    gCurlMarker.store(marker, std::memory_order_release);
    return true;
}

void CurlUserOut()
{
    const int32_t count = gCurlUsers.fetch_sub(1) - 1;
    if (count != 0) {
        Log(kLogVerbose, "Skip Curl destruction (%d instances).", count);
        WaitForCurlSettled();
        return;
    }
    Log(kLogVerbose, "Destroy Curl (%d instances).", 0);
    char* marker = nullptr;
    while ((marker = gCurlMarker.load(std::memory_order_acquire)) == nullptr) {
        Sleep(1);
    }
    gCurlCalls.load()->cleanup();
    // Cleared only after the cleanup, so a new first user waits for it.
    gCurlMarker.store(nullptr, std::memory_order_release);
    delete marker;
    Log(kLogVerbose, "Curl destroyed (%d instances).", 0);
}

bool IsCurlReady()
{
    return gCurlMarker.load(std::memory_order_acquire) != nullptr;
}

bool OpenSslUserIn()
{
    const int32_t count = gOpenSslUsers.fetch_add(1) + 1;
    if (count != 1) {
        Log(kLogVerbose, "Skip OpenSSL initialization (%d instances)", count);
        return true;
    }
    Log(kLogVerbose, "Initialize OpenSSL (%d instances).", count);
    if (!platform::OpenSslLocksInternally()) {
        gOpenSslUsers.exchange(0);
        return false;
    }
    return true;
}

void OpenSslUserOut()
{
    const int32_t count = gOpenSslUsers.fetch_sub(1) - 1;
    if (count != 0) {
        Log(kLogVerbose, "Skip OpenSSL destruction (%d instances).", count);
        return;
    }
    Log(kLogVerbose, "Destroy OpenSSL (%d instances).", 0);
    Log(kLogVerbose, "OpenSSL destroyed (%d instances).", 0);
}

bool IsOpenSslLockingInPlace()
{
    return platform::OpenSslLocksInternally();
}

}  // namespace zkwebtools
