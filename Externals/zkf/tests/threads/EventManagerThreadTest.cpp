/*
 * Posts and sends events from several threads while the main thread dispatches or changes the
 * receivers. Posted events are delivered by DispatchEvents on the main thread, where OrderCheck
 * verifies each producer's sequence. Sent events reach the receivers on the sending thread, so the
 * counters there are atomic. In both tests a latch that includes the main thread starts everyone
 * together, and the main loop runs until the expected number has arrived, so a lost event shows up
 * as a test that does not end.
 */
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

// The thread and sequence numbers let the receiver check each producer's order separately,
// whatever the mix between them.
struct TaggedEvent : zkf::CoreEvent {
    int32_t mThread = 0;
    int32_t mSequence = 0;
};

constexpr int kPostingThreads = 4;
constexpr int kEventsPerThread = 5000;

// Checks that every producer's events arrive complete and in posting order.
class OrderCheck : public zkf::EventReceiver {
public:
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        // The cast holds because this receiver is added for the tagged type alone.
        const auto& tagged = static_cast<const TaggedEvent&>(event);
        if (tagged.mThread < 0 || tagged.mThread >= kPostingThreads || tagged.mSequence != next[tagged.mThread]) {
            // The expected number does not advance on a mismatch, so after one lost event all
            // later ones of that producer count as out of order too.
            ++outOfOrder;
        } else {
            ++next[tagged.mThread];
        }
        ++received;
        return false;
    }

    int next[kPostingThreads] = {};
    int outOfOrder = 0;
    int received = 0;
};

TEST(EventManagerThreads, EventsPostedFromOtherThreadsDuringDispatchAllArriveInOrder)
{
    zkf::EventManager manager;
    int type = -1;
    manager.RegisterUserEventType<TaggedEvent>(type, "test::Tagged");
    OrderCheck check;
    manager.AddEventReceiver(&check, 1, {type});

    // One place for each producer and one for the main thread, so nobody posts before dispatching
    // is about to start.
    std::latch start(kPostingThreads + 1);
    std::vector<std::thread> producers;
    for (int t = 0; t < kPostingThreads; ++t) {
        producers.emplace_back([&, t] {
            TaggedEvent event;
            event.mType = static_cast<uint16_t>(type);
            event.mThread = t;
            start.arrive_and_wait();
            for (int i = 0; i < kEventsPerThread; ++i) {
                // One event object is reused for all posts, so the test depends on PostEvent
                // having its own copy when it returns.
                event.mSequence = i;
                manager.PostEvent(event);
            }
        });
    }
    start.arrive_and_wait();
    // The main thread's frames run while the producers post.
    while (check.received < kPostingThreads * kEventsPerThread)
        manager.DispatchEvents();
    for (std::thread& producer : producers)
        producer.join();
    // One more dispatch after the joins would deliver any duplicate still queued and push the
    // count over 20000.
    manager.DispatchEvents();

    EXPECT_EQ(check.received, kPostingThreads * kEventsPerThread);
    EXPECT_EQ(check.outOfOrder, 0);
    for (int t = 0; t < kPostingThreads; ++t)
        EXPECT_EQ(check.next[t], kEventsPerThread);
}

// Receivers come and go on the main thread while other threads send.
TEST(EventManagerThreads, SendFromOtherThreadsWhileReceiversChange)
{
    zkf::EventManager manager;
    int type = -1;
    manager.RegisterUserEventType<TaggedEvent>(type, "test::Sent");

    struct Counter : zkf::EventReceiver {
        // Several senders may be in OnEvent at once. Relaxed order is enough, as only the total
        // matters.
        std::atomic<int> count{0};
        bool OnEvent(const zkf::CoreEvent&) override
        {
            count.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    } permanent, transient;
    // Added without a type list, unlike the receiver in the test above, and still expected to get
    // each of the 4 * 3000 = 12000 events.
    manager.AddEventReceiver(&permanent, 1);

    constexpr int kSends = 3000;
    std::latch start(kPostingThreads + 1);
    std::vector<std::thread> senders;
    for (int t = 0; t < kPostingThreads; ++t) {
        senders.emplace_back([&] {
            TaggedEvent event;
            event.mType = static_cast<uint16_t>(type);
            start.arrive_and_wait();
            for (int i = 0; i < kSends; ++i)
                manager.SendEvent(event);
        });
    }
    start.arrive_and_wait();
    while (permanent.count.load() < kPostingThreads * kSends) {
        // Adding and removing goes on for as long as events are arriving, so sends keep meeting a
        // changing receiver list.
        manager.AddEventReceiver(&transient, 2);
        manager.RemoveEventReceiver(&transient);
    }
    for (std::thread& sender : senders)
        sender.join();

    EXPECT_EQ(permanent.count.load(), kPostingThreads * kSends);
    // How many events the transient receiver catches depends on timing, so only an upper limit can
    // be checked: no event may reach it twice.
    EXPECT_LE(transient.count.load(), kPostingThreads * kSends);
    EXPECT_EQ(manager.GetReceiverCount(), 1);
}

}  // namespace
