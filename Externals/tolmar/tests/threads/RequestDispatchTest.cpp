/*
 * Sends single requests, typed ones and handles, through the thread manager and checks what their
 * callbacks receive. The fixture registers operations for one code; a test adds a request, calls
 * Update to get a worker started, and waits for the callback to fill a Seen. Shutdown then ends
 * the workers before that Seen leaves the stack.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tolmar/RequestDispatch.h"
#include "tolmar/ThreadManager.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::ThreadManager;
using tolmar::TolmarRequest;
using tolmar::TypedRequest;

constexpr int32_t kStorageCode = 1005;
constexpr int32_t kUnknownCode = 1017;

// The starting text differs from the empty string, so a callback that delivers an empty text can
// be told from one that never came.
struct Seen {
    int32_t code = 0;
    std::string text = "unset";
    int32_t result = 0;
    void* user = nullptr;
    std::thread::id callbackThread;
    zkf::SyncEvent done;
};

std::thread::id gOperationThread;
// Starts as true, so only an operation that ran and found its request synchronous can make it
// false.
bool gAsyncWhileRunning = true;
std::atomic<bool> gHoldHandle{false};
zkf::SyncEvent gReleaseHandle;

// Returns a parameter as the result: 304 coming back shows that the parameters reached the worker
// and the result reached the callback.
int32_t StorageOperation(TypedRequest& request)
{
    gOperationThread = std::this_thread::get_id();
    return request.parameters["answer"].asInt();
}

int32_t StorageHandleOperation(TolmarRequest& request)
{
    gAsyncWhileRunning = request.IsAsync();
    if (gHoldHandle.load()) {
        gReleaseHandle.Wait();
    }
    return 404;
}

void OnDispatched(int32_t code, const std::string& text, int32_t result, void* user)
{
    Seen& seen = *static_cast<Seen*>(user);
    seen.code = code;
    seen.text = text;
    seen.result = result;
    seen.user = user;
    seen.callbackThread = std::this_thread::get_id();
    // Set last, so whoever wakes from the wait finds the other fields filled in.
    seen.done.Set();
}

class RequestDispatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        tolmar::SetTypedOperation(kStorageCode, &StorageOperation);
        tolmar::SetHandleOperation(kStorageCode, &StorageHandleOperation);
        manager = ThreadManager::GetInstance();
    }
    // The service hook goes first, so this Shutdown can't call into a test's counter. The
    // operations stay registered until the workers have ended.
    void TearDown() override
    {
        ThreadManager::SetServiceShutdown(nullptr);
        manager->Shutdown();
        manager->Release();
        tolmar::SetTypedOperation(kStorageCode, nullptr);
        tolmar::SetHandleOperation(kStorageCode, nullptr);
    }

    ThreadManager* manager = nullptr;
};

TEST_F(RequestDispatchTest, TypedRequestsRunOnAWorkerAndCallBack)
{
    struct Case {
        int32_t code;
        int32_t result;
    };
    // A code without an operation still completes and calls back.
    const Case cases[] = {{kStorageCode, 304}, {kUnknownCode, tolmar::kResultNoOperation}};
    for (const Case& c : cases) {
        Seen seen;
        auto* request = new TypedRequest();
        request->requestCode = c.code;
        request->callback = &OnDispatched;
        request->userData = &seen;
        request->parameters["answer"] = 304;
        EXPECT_EQ(manager->AddTypedRequest(request), 0);
        // Counted before Update, which takes the entry out of the queue. The code without an
        // operation, 1017, lands in queue 1 as well.
        EXPECT_EQ(manager->GetQueue(1).GetQueued(), 1u) << "storage work goes to the storage queue";
        manager->Update();
        ASSERT_TRUE(seen.done.Wait(0));
        EXPECT_EQ(seen.code, c.code);
        EXPECT_EQ(seen.text, "");
        EXPECT_EQ(seen.result, c.result);
        EXPECT_EQ(seen.user, &seen);
        EXPECT_NE(seen.callbackThread, std::this_thread::get_id());
        // Ends the worker before this round's `seen` is destroyed; the next round then uses the
        // same manager again.
        manager->Shutdown();
    }
    EXPECT_NE(gOperationThread, std::this_thread::get_id());
}

TEST_F(RequestDispatchTest, AQueuedHandleCopyRunsSynchronouslyAndIsReleased)
{
    // Taken as a baseline, so states that other code keeps alive don't matter. The count returns
    // to it only when both the caller's handle and the queued copy have let go.
    const int32_t before = TolmarRequest::LiveSharedStates();
    Seen seen;
    TolmarRequest request;
    request.SetRequestCode(kStorageCode);
    request.SetAsync(true);
    request.SetResultCallback(&OnDispatched, &seen);
    EXPECT_EQ(manager->AddRequest(request), 0);
    manager->Update();
    ASSERT_TRUE(seen.done.Wait(0));
    manager->Shutdown();
    EXPECT_FALSE(gAsyncWhileRunning);
    // The caller's own handle sees the 404 although the queue ran a copy, because copies share
    // their state.
    EXPECT_EQ(request.GetResult(), 404);
    EXPECT_EQ(seen.result, 404);
    request.Release();
    EXPECT_EQ(TolmarRequest::LiveSharedStates(), before) << "the queued copy was released";
}

int gServiceShutdowns = 0;
void CountServiceShutdown()
{
    // The shutdown is what unblocks the worker.
    if (gServiceShutdowns++ == 0) {
        // The flag is cleared before the event is set, so a worker that hasn't tested the flag yet
        // skips the wait. Later calls only count, which is why the test accepts one or more.
        gHoldHandle = false;
        gReleaseHandle.Set();
    }
}

TEST_F(RequestDispatchTest, ShutdownShutsTheServicesDownOnlyWhileAWorkerRuns)
{
    gServiceShutdowns = 0;
    ThreadManager::SetServiceShutdown(&CountServiceShutdown);
    manager->Shutdown();
    EXPECT_EQ(gServiceShutdowns, 0) << "idle queues end in one pass";

    // Must be set before Update starts the worker; otherwise the operation could return at once
    // and leave Shutdown nothing to interrupt.
    gHoldHandle = true;
    Seen seen;
    TolmarRequest request;
    request.SetRequestCode(kStorageCode);
    request.SetResultCallback(&OnDispatched, &seen);
    manager->AddRequest(request);
    manager->Update();
    manager->Shutdown();
    EXPECT_GE(gServiceShutdowns, 1);
    EXPECT_EQ(manager->GetQueue(1).GetRunning(), 0);
    EXPECT_EQ(seen.result, 404);
}

}  // namespace
