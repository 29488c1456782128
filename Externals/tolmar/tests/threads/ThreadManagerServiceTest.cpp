#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tolmar/RequestDispatch.h"
#include "tolmar/ThreadManagerService.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkf/core/SyncEvent.h"
#include "zkwebtools/Thread.h"

namespace {

using tolmar::ThreadManagerService;
using tolmar::TolmarRequest;
using tolmar::TypedRequest;

constexpr int32_t kTypedCode = 7001;
constexpr int32_t kHandleCode = 7002;

// What the queue did, in order: "<label>" for work that ran, "<label>:606"
// for work it dropped.
std::mutex gEventsMutex;
std::vector<std::string> gEvents;
// While set, a running operation waits for `gRelease` before it returns.
std::atomic<bool> gHold{false};
zkf::SyncEvent gRelease;

void Record(const std::string& event)
{
    const std::lock_guard<std::mutex> lock(gEventsMutex);
    gEvents.push_back(event);
}

std::vector<std::string> Events()
{
    const std::lock_guard<std::mutex> lock(gEventsMutex);
    return gEvents;
}

void Hold()
{
    if (gHold.load()) {
        gRelease.Wait();
    }
}

int32_t TypedOperation(TypedRequest& request)
{
    Record(request.parameters["label"].asString());
    Hold();
    return 0;
}

int32_t HandleOperation(TolmarRequest& request)
{
    Record(request.Parameters()["label"].asString());
    Hold();
    return 0;
}

void OnDone(int32_t /*code*/, const std::string& /*text*/, int32_t result, void* user)
{
    if (result == TolmarRequest::kResultCancelled) {
        Record(*static_cast<std::string*>(user) + ":606");
    }
}

// One queued piece of work of a script: a handle of the given priority
// (cancelled or not) or, with priority 0, a typed request.
struct Work {
    std::string label;
    int32_t priority;
    bool cancelled = false;
};

class ThreadManagerServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        tolmar::SetTypedOperation(kTypedCode, &TypedOperation);
        tolmar::SetHandleOperation(kHandleCode, &HandleOperation);
        gEvents.clear();
        gHold = false;
    }
    void TearDown() override
    {
        tolmar::SetTypedOperation(kTypedCode, nullptr);
        tolmar::SetHandleOperation(kHandleCode, nullptr);
        zkwebtools::Thread::SetStartHook(nullptr);
    }

    void Add(const Work& work)
    {
        labels.push_back(std::make_unique<std::string>(work.label));
        if (work.priority == 0) {
            auto* request = new TypedRequest();
            request->requestCode = kTypedCode;
            request->parameters["label"] = work.label;
            request->callback = &OnDone;
            request->userData = labels.back().get();
            queue.AddTypedRequest(request);
            return;
        }
        TolmarRequest request;
        request.SetRequestCode(kHandleCode);
        request.SetPriority(work.priority);
        request.SetParameter("label", work.label);
        request.SetResultCallback(&OnDone, labels.back().get());
        if (work.cancelled) {
            request.Cancel();
        }
        queue.AddRequest(new TolmarRequest(request));
    }

    // Waits (without sleeping) until the running worker has been reaped.
    void Reap()
    {
        while (queue.GetRunning() > 0) {
            queue.ReapThreads();
            std::this_thread::yield();
        }
    }

    // Updates the queue until it is empty and idle.
    void Drain()
    {
        while (queue.GetQueued() > 0 || queue.GetRunning() > 0) {
            queue.Update();
            Reap();
        }
    }

    ThreadManagerService queue{1};
    std::vector<std::unique_ptr<std::string>> labels;
};

TEST_F(ThreadManagerServiceTest, ScriptsRunByPriorityThenArrival)
{
    struct Case {
        const char* name;
        std::vector<Work> work;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"higher first, equal in arrival order", {{"a", 50}, {"b", 80}, {"c", 50}}, {"b", "a", "c"}},
        {"typed after a handle of 50", {{"a", 50}, {"t", 0}}, {"a", "t"}},
        {"typed after a handle of 10", {{"a", 10}, {"t", 0}}, {"t", "a"}},
        {"cancelled front entry", {{"x", 90, true}, {"a", 50}}, {"x:606", "a"}},
        {"only cancelled", {{"x", 60, true}, {"y", 50, true}}, {"x:606", "y:606"}},
    };
    for (const Case& c : cases) {
        gEvents.clear();
        for (const Work& work : c.work) {
            Add(work);
        }
        Drain();
        EXPECT_EQ(Events(), c.events) << c.name;
    }
}

TEST_F(ThreadManagerServiceTest, CancelledEntriesEndInTheSamePass)
{
    Add({"x", 90, true});
    Add({"a", 50});
    queue.Update();
    EXPECT_EQ(queue.GetRunning(), 1) << "the next entry starts in the pass that dropped the cancelled one";
    EXPECT_EQ(queue.GetQueued(), 0u);
    Reap();
    Add({"y", 60, true});
    Add({"z", 50, true});
    queue.Update();
    EXPECT_EQ(queue.GetRunning(), 0);
    EXPECT_EQ(queue.GetQueued(), 0u);
    EXPECT_EQ(Events(), (std::vector<std::string>{"x:606", "a", "y:606", "z:606"}));
}

TEST_F(ThreadManagerServiceTest, OneWorkerAtATimeAndCancelAllLeavesIt)
{
    gHold = true;
    Add({"a", 50});
    queue.Update();
    ASSERT_EQ(queue.GetRunning(), 1);
    while (Events().empty()) {
        std::this_thread::yield();  // until "a" runs and holds
    }
    Add({"urgent", 99});
    Add({"b", 50});
    queue.Update();
    EXPECT_EQ(queue.GetRunning(), 1);
    EXPECT_EQ(queue.GetQueued(), 2u) << "a second request waits however high its priority";
    queue.CancelAll();
    EXPECT_EQ(queue.GetQueued(), 0u);
    EXPECT_EQ(queue.GetRunning(), 1);
    gHold = false;
    gRelease.Set();
    Drain();
    EXPECT_EQ(Events(), (std::vector<std::string>{"a", "urgent:606", "b:606"}));
}

TEST_F(ThreadManagerServiceTest, APriorityRaisedWhileQueuedCounts)
{
    Add({"a", 50});
    Add({"b", 50});
    Drain();
    TolmarRequest late;
    late.SetRequestCode(kHandleCode);
    late.SetParameter("label", "late");
    Add({"c", 50});
    queue.AddRequest(new TolmarRequest(late));
    late.SetPriority(90);
    Drain();
    EXPECT_EQ(Events(), (std::vector<std::string>{"a", "b", "late", "c"}));
}

// Changes after the queue put its entries in order, with nothing new
// arriving, still count; equal priorities keep the order they had.
TEST_F(ThreadManagerServiceTest, PrioritiesChangedAfterTheQueueWasOrderedCount)
{
    std::vector<TolmarRequest> handles(4);
    const char* const names[] = {"a", "b", "c", "d"};
    for (size_t i = 0; i < handles.size(); ++i) {
        handles[i].SetRequestCode(kHandleCode);
        handles[i].SetParameter("label", names[i]);
        queue.AddRequest(new TolmarRequest(handles[i]));
    }
    queue.Update();
    Reap();
    handles[3].SetPriority(90);
    queue.Update();
    Reap();
    handles[1].SetPriority(10);
    Drain();
    EXPECT_EQ(Events(), (std::vector<std::string>{"a", "d", "c", "b"}));
}

// An entry raised past others and then set back to their priority keeps
// the place it reached: equal priorities run in the order the queue holds
// them, which is arrival order only until a change moved an entry.
TEST_F(ThreadManagerServiceTest, EqualPrioritiesKeepTheOrderTheQueueHolds)
{
    std::vector<TolmarRequest> handles(4);
    const char* const names[] = {"a", "b", "c", "d"};
    const int32_t priorities[] = {10, 10, 30, 90};
    for (size_t i = 0; i < handles.size(); ++i) {
        handles[i].SetRequestCode(kHandleCode);
        handles[i].SetParameter("label", names[i]);
        handles[i].SetPriority(priorities[i]);
        queue.AddRequest(new TolmarRequest(handles[i]));
    }
    queue.Update();
    Reap();
    handles[2].SetPriority(10);
    Add({"e", 10});
    Drain();
    EXPECT_EQ(Events(), (std::vector<std::string>{"d", "c", "a", "b", "e"}));
}

// Many entries, some cancelled, taken one start at a time: each start takes
// the first by priority, ties by arrival, as a stable sort of the arrivals
// orders them; entries arriving between starts join in the same way.
TEST_F(ThreadManagerServiceTest, ManyEntriesRunInStableSortOrder)
{
    std::vector<Work> script;
    for (int i = 0; i < 300; ++i) {
        script.push_back({"w" + std::to_string(i), (i * 37) % 5 * 20 + 10, i % 11 == 3});
    }
    const size_t firstBatch = 200;
    for (size_t i = 0; i < firstBatch; ++i) {
        Add(script[i]);
    }
    // The rest arrive once half of the first batch has run.
    std::vector<Work> waiting(script.begin(), script.begin() + firstBatch);
    std::vector<std::string> expected;
    auto takeFirst = [&]() {
        std::stable_sort(waiting.begin(), waiting.end(),
                         [](const Work& a, const Work& b) { return a.priority > b.priority; });
        // Cancelled entries at the front end in the same pass.
        while (!waiting.empty() && waiting.front().cancelled) {
            expected.push_back(waiting.front().label + ":606");
            waiting.erase(waiting.begin());
        }
        if (!waiting.empty()) {
            expected.push_back(waiting.front().label);
            waiting.erase(waiting.begin());
        }
    };
    while (waiting.size() > firstBatch / 2) {
        takeFirst();
        queue.Update();
        Reap();
    }
    for (size_t i = firstBatch; i < script.size(); ++i) {
        Add(script[i]);
        waiting.push_back(script[i]);
    }
    while (!waiting.empty()) {
        takeFirst();
    }
    Drain();
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(queue.GetQueued(), 0u);
}

int gRefusals = 0;
int RefuseOnce()
{
    return gRefusals++ == 0 ? 11 : 0;
}

TEST_F(ThreadManagerServiceTest, AWorkerThatCannotStartIsRetriedLater)
{
    gRefusals = 0;
    zkwebtools::Thread::SetStartHook(&RefuseOnce);
    Add({"a", 50});
    queue.Update();
    EXPECT_EQ(queue.GetRunning(), 1);
    queue.ReapThreads();
    EXPECT_EQ(queue.GetRunning(), 0);
    EXPECT_EQ(queue.GetQueued(), 1u) << "the entry is back in the queue";
    EXPECT_TRUE(Events().empty());
    Drain();
    EXPECT_EQ(Events(), (std::vector<std::string>{"a"}));
}

}  // namespace
