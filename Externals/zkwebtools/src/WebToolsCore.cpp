/*
 * Runs the life of a core: Init builds the user agent, starts the optional thread and the task
 * groups, and publishes the core as initialised last. Update, called by that thread or by the
 * caller, passes the elapsed time to groups and connections and then deletes objects that are
 * ready to go. One mutex guards the maps, the reference count and the closing flag, while the
 * initialised flag is atomic and can be read without it. Teardown runs CancelAll, WaitIdle, then
 * Shutdown; a core that is not initialised goes through Abandon instead.
 */
#include "WebToolsCore.h"

#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "GlobalStartup.h"
#include "Graveyard.h"
#include "HandleTable.h"
#include "HandleTypeRegistry.h"
#include "zkwebtools/Handle.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/Time.h"

namespace zkwebtools {

namespace {

// Counts every connection and request the process creates; its low bits are
// the serial of their handle identifiers.
std::atomic<uint32_t> gCreationCounter{0};

}  // namespace

WebToolsCore::WebToolsCore() : mClock(&GetTimeMs)
{
    mStreamingGroup.SetWakeup(&mWakeup);
    mOpenSslCounted = OpenSslUserIn();
    mCurlCounted = CurlUserIn();
}

WebToolsCore::~WebToolsCore()
{
    if (IsInitialized()) {
        CancelAll();
        WaitIdle(500);
        Shutdown();
    } else {
        Abandon();
    }
    if (mCurlCounted) {
        CurlUserOut();
    }
    if (mOpenSslCounted) {
        OpenSslUserOut();
    }
}

bool WebToolsCore::CanBeDestroyed()
{
    LockScope lock(&mMutex);
    return mRefCount <= 0 && mConnections.empty() && mRequests.empty();
}

int32_t WebToolsCore::AddRef()
{
    LockScope lock(&mMutex);
    return ++mRefCount;
}

int32_t WebToolsCore::Release()
{
    LockScope lock(&mMutex);
    if (mRefCount > 0) {
        --mRefCount;
    }
    return mRefCount;
}

int32_t WebToolsCore::GetRefCount()
{
    LockScope lock(&mMutex);
    return mRefCount;
}

int32_t WebToolsCore::Init(const CreationSettings& settings)
{
    if (IsInitialized()) {
        return kResultInvalidState;
    }
    if (HandleTypeRegistry::RegisterObjectTypes() != kResultOk) {
        return kResultTooManyTypes;
    }
    std::string agent;
    if (!settings.appName.empty()) {
        agent = settings.appName + "/" + settings.appVersion;
    }
    agent += " ZkWebTools/2.0 " + settings.osName + "/" + settings.osVersion + " (" + settings.deviceName + ")";
    // With appName "Demo", appVersion "1.2", system "Linux" "5" and device "PC" this is "Demo/1.2
    // ZkWebTools/2.0 Linux/5 (PC)".
    mUserAgent = agent;
    // Transfers need libcurl's global state and OpenSSL's locking.
    if (!mCurlCounted || !IsCurlReady() || !mOpenSslCounted || !IsOpenSslLockingInPlace()) {
        return kResultNotRunning;
    }
    mSettings = settings;
    if (mSettings.useThread) {
        mThread.reset(new (std::nothrow) Thread());
        if (mThread == nullptr) {
            return kResultNotRunning;
        }
        mThread->Init(&WebToolsCore::ThreadLoop, this, nullptr, kThreadName);
        // Must be true before Start, or the new thread could leave its loop at once. Until
        // mInitialized is set below, its updates leave the groups alone.
        mThreadRunning.store(true);
        mThread->Start(static_cast<uint32_t>(mSettings.threadPriority));
    }
    const int32_t result = CreateTaskGroup(kDefaultTaskGroupName, mSettings.taskGroup);
    if (result != kResultOk) {
        // The thread may already be running here; Abandon, called from Terminate or the
        // destructor, stops it.
        return result;
    }
    mStreamingGroup.Configure({0, TaskGroupSettings::kUnlimited, 2, 0, 1000});
    if (mSettings.instanceName.empty()) {
        char text[32];
        // The address in hex tells live cores apart; 64 bits take at most 16 digits plus the
        // terminator, well inside 32 characters.
        std::snprintf(text, sizeof(text), "%jx", static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(this)));
        mSettings.instanceName = text;
    }
    // The release store comes last, so whoever reads true through IsInitialized also sees the
    // finished settings and user agent.
    mInitialized.store(true, std::memory_order_release);
    return kResultOk;
}

void WebToolsCore::ThreadLoop(void* raw, void* /*unused*/)
{
    WebToolsCore* core = static_cast<WebToolsCore*>(raw);
    while (core->mThreadRunning.load()) {
        core->Update();
        // A skipped update may have swallowed a wake-up: try again soon.
        core->mWakeup.Wait(core->mUpdateSkipped.load() ? 1 : core->mSettings.threadSleepMs);
    }
}

int32_t WebToolsCore::Update()
{
    const uint64_t now = mClock.load()();
    // The exchange hands each stretch of time to one caller, even when the thread and a user
    // update together. The first update finds 0 and counts no time; updates at 5000 and 5016 give
    // 16.
    const uint64_t last = mLastUpdateMs.exchange(now);
    uint64_t elapsed = 0;
    if (last != 0) {
        elapsed = now >= last ? now - last : (std::numeric_limits<uint64_t>::max() - last) + now;
    }
    mLastElapsedMs.store(elapsed);
    if (!mMutex.TryLock()) {
        mUpdateSkipped.store(true);
        return kResultOk;
    }
    mUpdateSkipped.store(false);
    int32_t result = kResultOk;
    if (!IsInitialized()) {
        result = kResultInvalidState;
    } else if (HandleTable::Instance() == nullptr) {
        // CollectDestroyable uses the table without a null check, so the pass ends here when there
        // is none.
        result = kResultCannotProceed;
    } else {
        for (auto& [name, group] : mTaskGroups) {
            result = group->Update(elapsed);
            if (result != kResultOk) {
                // One failing group ends the pass: later groups, the connections and the clean-up
                // wait for another update.
                break;
            }
        }
        if (result == kResultOk) {
            result = mStreamingGroup.Update(elapsed);
        }
        if (result == kResultOk) {
            for (auto& [key, connection] : mConnections) {
                connection->Update(elapsed);
            }
            CollectDestroyable(mConnections);
            CollectDestroyable(mRequests);
        }
    }
    mMutex.Unlock();
    return result;
}

void WebToolsCore::CollectDestroyable(ObjectMap& objects)
{
    for (auto it = objects.begin(); it != objects.end();) {
        if (it->second->CanBeDestroyed()) {
            // The table was given a bare pointer to the object, so its entry goes before the
            // object is deleted.
            HandleTable::Instance()->Remove(it->second->GetIdentifier());
            it = objects.erase(it);
        } else {
            ++it;
        }
    }
}

// Adds up the measured length of each 10 ms sleep, so time spent in Update is not counted. The
// result is kResultOk on a timeout too; callers check CanBeDestroyed afterwards.
int32_t WebToolsCore::WaitIdle(uint32_t milliseconds)
{
    if (CanBeDestroyed()) {
        return kResultOk;
    }
    uint64_t total = 0;
    do {
        const uint64_t before = GetTimeMs();
        Sleep(10);
        total += GetTimeMs() - before;
        if (mThread == nullptr) {
            Update();
        }
    } while (!CanBeDestroyed() && total < milliseconds);
    return kResultOk;
}

int32_t WebToolsCore::CancelAll()
{
    LockScope lock(&mMutex);
    if (!IsInitialized() || mClosing) {
        return kResultOk;
    }
    // Stays set until Shutdown, which makes CreateObject refuse and a second CancelAll return at
    // once.
    mClosing = true;
    bool running = false;
    for (auto& [key, connection] : mConnections) {
        running = running || connection->IsRunning();
    }
    if (running) {
        for (auto& [key, connection] : mConnections) {
            connection->Cancel();
        }
    }
    return kResultOk;
}

void WebToolsCore::StopThread()
{
    mThreadRunning.store(false);
    // Raised after the flag is cleared, so the woken loop sees false; without it Join could last a
    // whole threadSleepMs.
    mWakeup.Raise();
    if (mThread != nullptr) {
        // The thread's updates only try the core mutex, so joining under it
        // cannot deadlock.
        mThread->Join();
        mThread.reset();
    }
}

void WebToolsCore::StopGroups()
{
    mTaskGroups.clear();
    mStreamingGroup.Clear();
}

void WebToolsCore::ReleaseObjects(ObjectMap& objects)
{
    for (auto& [key, object] : objects) {
        HandleTable* table = HandleTable::Instance();
        if (table != nullptr) {
            table->Remove(object->GetIdentifier());
        }
        if (!object->CanBeDestroyed()) {
            // Moving leaves a null pointer in the map, so the clear below deletes only the objects
            // that were not buried.
            Bury(std::move(object));
        }
    }
    objects.clear();
}

void WebToolsCore::Shutdown()
{
    LockScope lock(&mMutex);
    if (!IsInitialized()) {
        return;
    }
    mClosing = false;
    // Groups end first so that no worker still runs a transfer when the connections are released
    // below.
    StopGroups();
    StopThread();
    ReleaseObjects(mConnections);
    ReleaseObjects(mRequests);
    mInitialized.store(false, std::memory_order_release);
}

void WebToolsCore::Abandon()
{
    LockScope lock(&mMutex);
    StopGroups();
    StopThread();
}

int32_t WebToolsCore::CreateTaskGroup(const std::string& name, const TaskGroupSettings& settings)
{
    LockScope lock(&mMutex);
    if (mTaskGroups.count(name) != 0) {
        return kResultInvalidArgument;
    }
    std::unique_ptr<TaskGroup> group(new (std::nothrow) TaskGroup());
    if (group == nullptr) {
        return kResultOutOfMemory;
    }
    group->SetWakeup(&mWakeup);
    const int32_t result = group->Configure(settings);
    if (result != kResultOk) {
        return result;
    }
    mTaskGroups.emplace(name, std::move(group));
    return kResultOk;
}

// The pointer stays owned by the core and is valid until StopGroups clears the map.
TaskGroup* WebToolsCore::FindTaskGroup(const std::string& name)
{
    LockScope lock(&mMutex);
    auto it = mTaskGroups.find(name);
    return it != mTaskGroups.end() ? it->second.get() : nullptr;
}

bool WebToolsCore::CreateObject(ObjectKind kind, std::unique_ptr<ManagedObject> object, Handle* handle)
{
    // Held until the handle is set: an Update in between could find the object unreferenced and
    // delete it.
    LockScope lock(&mMutex);
    HandleTable* table = HandleTable::Instance();
    if (!IsInitialized() || mClosing || object == nullptr || handle == nullptr || table == nullptr) {
        return false;
    }
    const uint32_t type =
        kind == kConnection ? HandleTypeRegistry::ConnectionType() : HandleTypeRegistry::RequestType();
    const uint32_t serial = gCreationCounter.fetch_add(1) + 1;
    uint32_t identifier = 0;
    if (!table->Add(type, serial, object.get(), &identifier)) {
        return false;
    }
    object->SetIdentifier(identifier);
    ManagedObject* key = object.get();
    MapOf(kind).emplace(key, std::move(object));
    *handle = Handle(identifier);
    return true;
}

size_t WebToolsCore::GetObjectCount(ObjectKind kind)
{
    LockScope lock(&mMutex);
    return MapOf(kind).size();
}

}  // namespace zkwebtools
