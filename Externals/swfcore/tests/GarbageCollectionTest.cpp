/*
 * Runs the player's collector step by step and checks which objects die, in what order, and which
 * state the collector is left in. The collection tests follow one pattern: make heap objects, call
 * beginCollection, mark the roots, then call collectGarbage until the expected state is reached.
 * Destructors write names into a vector owned by the test, so that vector is declared before the
 * player and outlives it. An object still held by a StrongRef leaves the heap list without being
 * deleted, which lets the tests tell removal from death. One test covers the movie cache, where
 * counting alone decides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::Player;
using swfcore::String;
using swfcore::StrongRef;
using swftest::ScopedLibrary;
using swftest::ScopedTestClock;

// A script object that notes its own deletion.
class WatchedObject : public ASObject {
public:
    // Keeps both pointers as given. The vector must outlive the object, and the name must too,
    // which string literals satisfy.
    WatchedObject(Player* player, std::vector<std::string>* deaths, const char* name)
        : ASObject(player), mDeaths(deaths), mName(name)
    {
    }

protected:
    ~WatchedObject() override { mDeaths->push_back(mName); }

private:
    std::vector<std::string>* mDeaths;
    const char* mName;
};

// Makes an object of the player held only by its heap list.
ASObject* make_heap_object(Player& player, std::vector<std::string>& deaths, const char* name)
{
    // The temporary reference gives up its count as the statement ends, so the returned pointer
    // stays valid only until a collection or another release drops the object.
    return swftest::make_object<WatchedObject>(&player, &deaths, name).get();
}

void link(ASObject* from, const char* member, ASObject* to)
{
    from->setMemberByName(String(member), ASValue(to));
}

// Nothing is marked in either cycle. What saves "young" in the first is only that it was made
// after beginCollection; by the second cycle it is an ordinary unmarked object and goes.
TEST(GarbageCollection, ObjectsBornDuringACycleSurviveIt)
{
    ScopedLibrary library;
    ScopedTestClock clock;
    std::vector<std::string> deaths;
    Player player;
    make_heap_object(player, deaths, "old");
    player.beginCollection();
    make_heap_object(player, deaths, "young");
    player.collectGarbage(Player::kNoDeadline);
    EXPECT_EQ(deaths, std::vector<std::string>{"old"});
    EXPECT_EQ(player.getHeapObjectCount(), 1);
    player.beginCollection();
    player.collectGarbage(Player::kNoDeadline);
    EXPECT_EQ(player.getHeapObjectCount(), 0);
}

// markAlive follows members, so marking "root" also keeps "kept". Nothing but the heap list holds
// "lost", so it is deleted as soon as it is removed, and the same call ends in kIdle.
TEST(GarbageCollection, UnreferencedGarbageNeedsNoClearingPass)
{
    ScopedLibrary library;
    ScopedTestClock clock;
    std::vector<std::string> deaths;
    Player player;
    ASObject* root = make_heap_object(player, deaths, "root");
    link(root, "kept", make_heap_object(player, deaths, "kept"));
    make_heap_object(player, deaths, "lost");
    player.beginCollection();
    root->markAlive();
    player.collectGarbage(Player::kNoDeadline);
    EXPECT_EQ(deaths, std::vector<std::string>{"lost"});
    EXPECT_EQ(player.getCollectionState(), Player::kIdle);
    EXPECT_EQ(player.getHeapObjectCount(), 2);
}

// Two objects that hold each other never run out of counts by themselves, so the collector has to
// break the loop. That leaves a clearing pass to do, and a second collectGarbage call is needed to
// reach kIdle.
TEST(GarbageCollection, CyclesAreRemovedAndForceAClearingPass)
{
    ScopedLibrary library;
    ScopedTestClock clock;
    std::vector<std::string> deaths;
    Player player;
    ASObject* a = make_heap_object(player, deaths, "a");
    ASObject* b = make_heap_object(player, deaths, "b");
    link(a, "next", b);
    link(b, "next", a);
    player.beginCollection();
    player.collectGarbage(Player::kNoDeadline);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(deaths, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(player.getHeapObjectCount(), 0);
    EXPECT_EQ(player.getCollectionState(), Player::kClearRefsPass);
    player.collectGarbage(Player::kNoDeadline);
    EXPECT_EQ(player.getCollectionState(), Player::kIdle);
}

TEST(GarbageCollection, SurvivorsLetGoOfRemovedObjects)
{
    ScopedLibrary library;
    ScopedTestClock clock;
    std::vector<std::string> deaths;
    Player player;
    ASObject* survivor = make_heap_object(player, deaths, "survivor");
    StrongRef<ASObject> held = make_heap_object(player, deaths, "held");
    link(survivor, "gone", held.get());
    link(held.get(), "back", survivor);
    // Marked as a root without following its members: the member then
    // points at an object removed this cycle.
    player.beginCollection();
    // setMark touches this object alone, where markAlive would also have marked "held" through the
    // member.
    survivor->setMark(player.getCollectionMark());
    player.collectGarbage(Player::kNoDeadline);
    EXPECT_FALSE(player.isHeapObject(held.get()));
    // Between the two passes the member still leads to the removed object. That is harmless here
    // because the StrongRef keeps it in existence; the next call turns the member into undefined.
    EXPECT_EQ(ASValue(survivor).getMemberValue(String("gone")).toObject(), held.get());
    player.collectGarbage(Player::kNoDeadline);
    EXPECT_TRUE(ASValue(survivor).getMemberValue(String("gone")).isUndefined());
    EXPECT_TRUE(deaths.empty());
}

// With the clock at 100, a deadline of 50 has already passed, so a call does the least it can: one
// batch of kCollectionSteps objects.
TEST(GarbageCollection, PassedDeadlinesAdvanceByOneBatchPerCall)
{
    ScopedLibrary library;
    ScopedTestClock clock;
    ScopedTestClock::now = 100;
    std::vector<std::string> deaths;
    Player player;
    // Three full batches and a remainder of 10. The loop below sees 2 * kCollectionSteps + 10,
    // then kCollectionSteps + 10, then 10 objects left; a fourth call takes the last 10 and
    // finishes the cycle.
    const int32_t count = 3 * Player::kCollectionSteps + 10;
    for (int32_t i = 0; i < count; ++i) {
        make_heap_object(player, deaths, "garbage");
    }
    player.beginCollection();
    for (int32_t left = count - Player::kCollectionSteps; left > 0; left -= Player::kCollectionSteps) {
        player.collectGarbage(50);
        EXPECT_EQ(player.getHeapObjectCount(), left);
    }
    player.collectGarbage(50);
    EXPECT_EQ(player.getHeapObjectCount(), 0);
    EXPECT_EQ(player.getCollectionState(), Player::kIdle);
    // The time is a static member, so it is set back rather than left at 100.
    ScopedTestClock::now = 0;
}

TEST(GarbageCollection, ObjectsTakenOutDuringAPassDoNotStallIt)
{
    ScopedLibrary library;
    ScopedTestClock clock;
    std::vector<std::string> deaths;
    Player player;
    std::vector<StrongRef<ASObject>> held;
    for (int32_t i = 0; i < 2000; ++i) {
        held.push_back(make_heap_object(player, deaths, "held"));
    }
    player.beginCollection();
    // Shrinks the heap list from 2000 to 500 after the cycle has begun, so the pass must cope with
    // a list shorter than the one it started with.
    for (int32_t i = 0; i < 1500; ++i) {
        player.removeHeapObject(held[i].get());
    }
    player.collectGarbage(Player::kNoDeadline);
    EXPECT_EQ(player.getHeapObjectCount(), 0);
    player.collectGarbage(Player::kNoDeadline);
    EXPECT_EQ(player.getCollectionState(), Player::kIdle);
    EXPECT_TRUE(deaths.empty());
}

TEST(GarbageCollection, CollectAllKeepsOnlyWhatNativeCodeHolds)
{
    ScopedLibrary library;
    ScopedTestClock clock;
    std::vector<std::string> deaths;
    StrongRef<ASObject> outside;
    {
        // The inner scope ends the player before the count of "outside" is read.
        Player player;
        ASObject* global = make_heap_object(player, deaths, "global");
        player.setGlobal(global);
        link(global, "member", make_heap_object(player, deaths, "member"));
        outside = make_heap_object(player, deaths, "outside");
        link(global, "outside", outside.get());
        player.collectAll();
        EXPECT_EQ(player.getHeapObjectCount(), 0);
        // "member" had no holder but the global, so it dies. The global is out of the heap list
        // too, but the player's own reference keeps it until setGlobal(nullptr).
        EXPECT_EQ(deaths, std::vector<std::string>{"member"});
        player.setGlobal(nullptr);
        EXPECT_EQ(deaths, (std::vector<std::string>{"member", "global"}));
    }
    EXPECT_EQ(outside->getRefCount(), 1);
}

// A movie definition stand-in that notes its deletion.
class DefinitionDouble : public ASObject {
public:
    explicit DefinitionDouble(bool* deleted) : ASObject(nullptr), mDeleted(deleted) {}
    bool is(int32_t classId) const override { return classId == 14; }

protected:
    ~DefinitionDouble() override { *mDeleted = true; }

private:
    bool* mDeleted;
};

// The reference here, the cache and the two extra addRef calls make four counts. Leaving the scope
// returns one, hence the 3 in the report. The cache must delete the definition in spite of the two
// counts left over.
TEST(GarbageCollection, LeakedMovieDefinitionsAreReportedAndReleased)
{
    ScopedLibrary library;
    bool deleted = false;
    Player player;
    {
        auto definition = swftest::make_object<DefinitionDouble>(&deleted);
        player.addMovieDefinition(String("Menus/Main.swf"), definition.get());
        EXPECT_EQ(player.findMovieDefinition(String("menus/main.swf")), definition.get());
        // Two counts that nobody will give back.
        definition->addRef();
        definition->addRef();
    }
    testing::internal::CaptureStdout();
    player.releaseMovieCache();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It stops at 0x because the address differs from run to run.
    EXPECT_EQ(printed.rfind("memory leaks is found out: on exit MovieDefinitionSub ref_count > 1\nthis = 0x", 0), 0u);
    EXPECT_NE(printed.find(", ref_count = 3\n"), std::string::npos);
    EXPECT_EQ(player.getMovieCache().count(), 0);
    EXPECT_TRUE(deleted);
}

// A marker that called itself once per link would go 100000 calls deep here and could run out of
// stack. The mark is checked on the tail, the object furthest from the root.
TEST(GarbageCollection, LongChainsAreMarkedWithoutDeepRecursion)
{
    ScopedLibrary library;
    ScopedTestClock clock;
    std::vector<std::string> deaths;
    Player player;
    ASObject* head = make_heap_object(player, deaths, "node");
    ASObject* tail = head;
    const String next("next");
    for (int32_t i = 1; i < 100000; ++i) {
        ASObject* node = make_heap_object(player, deaths, "node");
        tail->setMemberByName(next, ASValue(node));
        tail = node;
    }
    make_heap_object(player, deaths, "lost");
    player.beginCollection();
    head->markAlive();
    EXPECT_EQ(tail->getMark(), player.getCollectionMark());
    player.collectGarbage(Player::kNoDeadline);
    EXPECT_EQ(deaths, std::vector<std::string>{"lost"});
    EXPECT_EQ(player.getHeapObjectCount(), 100000);
}

}  // namespace
