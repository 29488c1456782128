/*
 * Eight producer threads add 320 requests under three codes, half typed and half handles, while
 * the test thread keeps updating the manager and cancels every third handle. Each request has its
 * own counter, raised by its callback. Once the producers are done and the queues idle, each
 * counter must be exactly 1: 0 would be a lost callback, 2 a repeated one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tolmar/RequestDispatch.h"
#include "tolmar/ThreadManager.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"

namespace {

using tolmar::ThreadManager;
using tolmar::TolmarRequest;
using tolmar::TypedRequest;

// Storage, leaderboard and social work.
constexpr int32_t kCodes[] = {1005, 2005, 4005};
constexpr int kProducers = 8;
constexpr int kItemsEach = 40;

int32_t TypedWork(TypedRequest& /*request*/)
{
    return 0;
}

int32_t HandleWork(TolmarRequest& request)
{
    request.SetResponseString("done");
    return 0;
}

// The user pointer is the request's own counter, so a cancelled request counts just like one that
// ran.
void Count(int32_t /*code*/, const std::string& /*text*/, int32_t /*result*/, void* user)
{
    static_cast<std::atomic<int>*>(user)->fetch_add(1);
}

bool Idle(ThreadManager& manager)
{
    for (int32_t slot = 0; slot < ThreadManager::kQueueCount; ++slot) {
        if (manager.GetQueue(slot).GetQueued() > 0 || manager.GetQueue(slot).GetRunning() > 0) {
            return false;
        }
    }
    return true;
}

TEST(RequestQueuesStressTest, EveryCallbackRunsOnceWhileProducersUpdatersAndCancelsMeet)
{
    for (const int32_t code : kCodes) {
        tolmar::SetTypedOperation(code, &TypedWork);
        tolmar::SetHandleOperation(code, &HandleWork);
    }
    ThreadManager* manager = ThreadManager::GetInstance();
    // Sized once and never grown, because the requests keep raw pointers to its elements.
    std::vector<std::atomic<int>> calls(kProducers * kItemsEach);
    std::mutex handlesMutex;
    std::vector<TolmarRequest> handles;
    std::atomic<int> producing{kProducers};

    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer) {
        producers.emplace_back([&, producer] {
            for (int item = 0; item < kItemsEach; ++item) {
                // Gives each request a distinct counter. Producer 2 with item 7 gets index 87; 87
                // % 3 is 0, so its code is 1005, and being odd it goes out as a handle with
                // priority 7 % 5 * 20 = 40.
                const int index = producer * kItemsEach + item;
                const int32_t code = kCodes[index % 3];
                if (item % 2 == 0) {
                    auto* request = new TypedRequest();
                    request->requestCode = code;
                    request->callback = &Count;
                    request->userData = &calls[static_cast<size_t>(index)];
                    manager->AddTypedRequest(request);
                } else {
                    TolmarRequest request;
                    request.SetRequestCode(code);
                    request.SetPriority(item % 5 * 20);
                    request.SetResultCallback(&Count, &calls[static_cast<size_t>(index)]);
                    {
                        // The copy is published before the request is queued, so a cancel can land
                        // before, during or after its time in the queue. The lock is needed
                        // because push_back may move the elements the test thread is reading.
                        const std::lock_guard<std::mutex> lock(handlesMutex);
                        handles.push_back(request);
                    }
                    manager->AddRequest(request);
                }
            }
            // Lowered after the producer's last add, so zero means that nothing more will arrive.
            producing.fetch_sub(1);
        });
    }
    // Kept across passes, so each handle is considered once, in the order of publication: 0, 3, 6
    // and so on are cancelled.
    size_t seen = 0;
    // Idle counts only after the producers finish; before that, queues may be empty for a moment
    // between two adds.
    while (producing.load() > 0 || !Idle(*manager)) {
        manager->Update();
        {
            const std::lock_guard<std::mutex> lock(handlesMutex);
            for (; seen < handles.size(); ++seen) {
                if (seen % 3 == 0) {
                    handles[seen].Cancel();
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    // Workers end before the counters are read, and the operations are unregistered last, when
    // nothing can still call them.
    manager->Shutdown();
    handles.clear();
    for (size_t index = 0; index < calls.size(); ++index) {
        EXPECT_EQ(calls[index].load(), 1) << index;
    }
    manager->Release();
    for (const int32_t code : kCodes) {
        tolmar::SetTypedOperation(code, nullptr);
        tolmar::SetHandleOperation(code, nullptr);
    }
}

}  // namespace
