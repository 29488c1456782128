/*
 * Checks how a list of weak listener references fills and reuses its slots, notifies and advances
 * its entries, and how queued local connection messages reach script methods. The list tests hold
 * their listeners in strong references, since the list keeps none alive, and make entries die by
 * dropping those references. Listeners write to a log the test owns, so its order is the call
 * order. The connection test records its calls in the same way, through a file-level pointer set
 * while the test runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/WeakListenerList.h"

namespace {

using swfcore::ASObject;
using swfcore::StrongRef;
using swfcore::WeakListenerList;
using swftest::make_object;

// A listener that notes its events and advances in a shared log; it may
// take itself off a list when called.
class WeakListEntry : public ASObject {
public:
    WeakListEntry(std::string name, std::vector<std::string>* log)
        : ASObject(nullptr), mName(std::move(name)), mLog(log)
    {
    }

    bool onEvent(const swfcore::EventId& event) override
    {
        mLog->push_back(mName + ":" + std::to_string(event.getId()));
        // The removal comes before the add, so the added object can take the slot this listener
        // has just freed.
        if (removeFrom != nullptr) {
            removeFrom->remove(this);
        }
        if (addTo != nullptr) {
            addTo->add(added);
        }
        return true;
    }
    void advance(float) override { ++advances; }

    WeakListenerList* removeFrom = nullptr;
    WeakListenerList* addTo = nullptr;
    ASObject* added = nullptr;
    int advances = 0;

private:
    std::string mName;
    std::vector<std::string>* mLog;
};

TEST(WeakListenerList, AddingKeepsOneEntryAndReusesTheLastFreeSlot)
{
    swftest::ScopedLibrary library;
    std::vector<std::string> log;
    auto a = make_object<WeakListEntry>("A", &log);
    auto b = make_object<WeakListEntry>("B", &log);
    auto c = make_object<WeakListEntry>("C", &log);
    auto d = make_object<WeakListEntry>("D", &log);
    WeakListenerList list;
    // The second add of A and the null both leave the list as it was, so the size stays 1.
    list.add(a.get());
    list.add(a.get());
    list.add(nullptr);
    EXPECT_EQ(list.size(), 1);

    // [A, dead, B, dead, C]
    auto dead1 = make_object<WeakListEntry>("x", &log);
    auto dead2 = make_object<WeakListEntry>("y", &log);
    list.add(dead1.get());
    list.add(b.get());
    list.add(dead2.get());
    list.add(c.get());
    dead1 = nullptr;
    dead2 = nullptr;
    EXPECT_EQ(list.liveCount(), 3);
    // D goes into the later of the two dead slots, index 3, which gives [A, dead, B, D, C]. The
    // size stays 5, and getLive counts live entries alone: 0 is A, 1 is B, 2 is D, 3 is C.
    list.add(d.get());
    EXPECT_EQ(list.size(), 5);
    EXPECT_EQ(list.getLive(2), d.get());
    EXPECT_EQ(list.getLive(3), c.get());

    // Text is read by its leading digits: "2x" gives 2, "none" gives 0 and so A, and "5" is past
    // the four live entries.
    const struct {
        const char* name;
        ASObject* expected;
    } byName[] = {{"1", b.get()}, {"none", a.get()}, {"2x", d.get()}, {"5", nullptr}};
    for (const auto& entry : byName) {
        EXPECT_EQ(list.getLive(swfcore::String(entry.name)), entry.expected) << entry.name;
    }
    EXPECT_EQ(list.getLive(-1), nullptr);

    // Removal frees the slot without closing the gap: four live entries become three in the same
    // five slots.
    list.remove(b.get());
    EXPECT_EQ(list.liveCount(), 3);
    EXPECT_EQ(list.size(), 5);
}

TEST(WeakListenerList, NotifyRunsOnACopyOfTheList)
{
    swftest::ScopedLibrary library;
    std::vector<std::string> log;
    auto a = make_object<WeakListEntry>("A", &log);
    auto b = make_object<WeakListEntry>("B", &log);
    auto late = make_object<WeakListEntry>("L", &log);
    WeakListenerList list;
    list.add(a.get());
    list.add(b.get());
    a->removeFrom = &list;
    a->addTo = &list;
    a->added = late.get();
    // A's handler turns the list into [L, B] during this call. B is still reached and L is not,
    // because the round follows the entries present when it began.
    list.notify(swfcore::EventId(swfcore::EventId::kKeyDown));
    EXPECT_EQ(log, (std::vector<std::string>{"A:16", "B:16"}));
    log.clear();
    a->addTo = nullptr;
    list.notify(swfcore::EventId(swfcore::EventId::kKeyUp));
    // A took itself off; the one it added is called from now on, in the
    // slot A left.
    EXPECT_EQ(log, (std::vector<std::string>{"L:17", "B:17"}));
}

TEST(WeakListenerList, AdvancingUpToSixtyFourAllocatesNothing)
{
    swftest::ScopedLibrary library;
    std::vector<std::string> log;
    std::vector<StrongRef<WeakListEntry>> listeners;
    WeakListenerList list;
    for (int i = 0; i < WeakListenerList::kInlineAdvance; ++i) {
        listeners.push_back(make_object<WeakListEntry>("n", &log));
        list.add(listeners.back().get());
    }
    // This first round goes uncounted, so the comparison below covers a repeat round alone. It
    // still adds to advances, hence the 2 at the end.
    list.advanceAll(0.1f);
    const int64_t before = swftest::CountingAllocator::allocations();
    list.advanceAll(0.1f);
    EXPECT_EQ(swftest::CountingAllocator::allocations(), before);
    for (const auto& listener : listeners) {
        EXPECT_EQ(listener->advances, 2);
    }
}

// The arguments each call of the connections' method received, by name.
std::vector<std::string>* sCalls = nullptr;

void record_call(const swfcore::FunctionCall& call)
{
    // userData carries a pointer to the connection's label, which tells the callers of this one
    // function apart.
    std::string text = reinterpret_cast<const char*>(call.userData);
    for (int32_t i = 0; i < call.nargs; ++i) {
        // The cast to int makes 1 come out as "1" and not "1.000000".
        text += " " + std::to_string(int(call.arg(i).toNumber()));
    }
    sCalls->push_back(text);
}

TEST(LocalConnection, MessagesReachEveryConnectionOfExactlyThatName)
{
    std::vector<std::string> calls;
    sCalls = &calls;
    swftest::LoadedMovie movie(R"({"version": 8, "as3": false, "tags": [{"type": "frame"}]})");
    const char* names[] = {"abc", "ABC", "abc"};
    const char* labels[] = {"first", "upper", "second"};
    std::vector<StrongRef<ASObject>> connections;
    for (int i = 0; i < 3; ++i) {
        connections.push_back(swftest::make_plain_object());
        auto method = swftest::make_native(record_call, reinterpret_cast<uintptr_t>(labels[i]));
        connections.back()->setMemberByName(swfcore::String("hello"), swfcore::ASValue(method.get()));
        movie.movie->addLocalConnection(connections.back().get(), swfcore::String(names[i]));
    }
    swfcore::LocalConnectionMessage message;
    message.connectionName = "abc";
    message.methodName = "hello";
    message.arguments.push_back(swfcore::ASValue(1));
    message.arguments.push_back(swfcore::ASValue(2));
    movie.movie->queueLocalConnectionMessage(message);
    // The connection name matches but no object has this method, so nothing is called; the message
    // still leaves the queue.
    swfcore::LocalConnectionMessage missing = message;
    missing.methodName = "absent";
    movie.movie->queueLocalConnectionMessage(missing);
    // Delivery happens inside the advance, even one of zero seconds. The name is compared by case,
    // so "upper" stays silent.
    movie.movie->advance(0.0f, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1 2", "second 1 2"}));
    EXPECT_EQ(movie.movie->getQueuedMessageCount(), 0);
    // The log is a local of this test, so the pointer must not outlive it.
    sCalls = nullptr;
}

}  // namespace
