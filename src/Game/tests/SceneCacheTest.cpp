// The scene cache's eviction by age and limit, its consistency with the
// live scene, and the actor that hands its node to it.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Actors/Actor.h"
#include "Game/Actors/SceneCache.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "SceneFilesFixture.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "zktest/AssertRecorder.h"

namespace {

using NodePtr = boost::intrusive_ptr<tessel::scene::ISceneNode>;
using Ages = std::map<std::string, int32_t>;

// Works whether or not the option exists yet: when SetInt returns false, AddInt creates it. The
// registry is shared by the whole program, so an earlier test may already have added the option.
void SetCacheSize(int32_t size)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    if (!registry.SetInt("SceneCache_Size", size)) {
        registry.AddInt("SceneCache_Size", size);
    }
}

// The pointer returned is the only reference to the node. Where a test passes it on as a
// temporary, the node lives past that statement only through the reference its new parent takes.
NodePtr NamedNode(const std::string& name)
{
    NodePtr node(new tessel::scene::CEmptySceneNode());
    node->setName(name);
    return node;
}

// The sink is a plain function, so the vector to fill comes in through `user`; the fixture passes
// its own `trace`.
void CollectTrace(const char* line, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(line);
}

class SceneCacheTest : public ::testing::Test, public scenetest::SceneFilesFixture {
protected:
    // The scene manager is ready here because the SceneFilesFixture base is built before this body
    // runs. A cache left by an earlier test is deleted first, so each test starts without a cache
    // root and with a limit of 2 unless it sets another.
    SceneCacheTest()
    {
        SceneCache::DeleteInstance();
        ZKLegacy::Api::SetTraceSink(&CollectTrace, &trace);
        SetCacheSize(2);
    }
    // This body runs before `trace` and the scene files base are destroyed. The sink is therefore
    // detached while its vector still exists, and the cache goes while the scene manager is still
    // there.
    ~SceneCacheTest() override
    {
        ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
        SceneCache::DeleteInstance();
    }
    // The names of the cache root's children, in child order.
    static std::vector<std::string> Cached(SceneCache& cache)
    {
        std::vector<std::string> names;
        // A new cache has no root node until something is added, so a null root counts as empty.
        if (cache.GetCacheRoot() == nullptr) {
            return names;
        }
        const tessel::scene::SSceneGraphReadLock lock;
        for (tessel::scene::ISceneNode& child : cache.GetCacheRoot()->getChildren()) {
            names.push_back(child.getName());
        }
        return names;
    }
    // Matches any part of a line, among all lines collected since the fixture was built or `trace`
    // was last cleared.
    bool Traced(const std::string& text) const
    {
        for (const std::string& line : trace) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> trace;
};

TEST_F(SceneCacheTest, TheOldestGoesWhenTheLimitIsReached)
{
    SceneCache& cache = *SceneCache::GetInstance();
    cache.Add(NamedNode("a"));
    ASSERT_NE(cache.GetCacheRoot(), nullptr);
    EXPECT_EQ(cache.GetCacheRoot()->getName(), "cache_root");
    EXPECT_FALSE(cache.GetCacheRoot()->isVisible());
    EXPECT_EQ(cache.GetCacheRoot()->getParent(), root());
    // Each added node starts at age 1 and makes the ones already listed a step older, so "a" is
    // now 2 and "b" is 1.
    cache.Add(NamedNode("b"));
    EXPECT_EQ(cache.GetCachedNames(), (Ages{{"a", 2}, {"b", 1}}));
    // Two nodes are at the limit of 2, so the oldest, "a" with age 2, is evicted before "c" goes
    // in; "b" then ages from 1 to 2.
    cache.Add(NamedNode("c"));
    EXPECT_EQ(Cached(cache), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(cache.GetCachedNames(), (Ages{{"b", 2}, {"c", 1}}));
    EXPECT_TRUE(Traced("Cache full, making room."));
}

TEST_F(SceneCacheTest, LimitsAndAges)
{
    const struct {
        const char* name;
        int32_t limit;
        std::vector<std::string> added;
        std::vector<std::string> cached;
    } cases[] = {
        // A negative limit, compared unsigned, is never reached.
        {"negative", -1, {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
        {"one", 1, {"a", "b", "c"}, {"c"}},
        // Nothing listed can make room: the node is released instead.
        {"zero", 0, {"a", "b"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneCache::DeleteInstance();
        // Clears whatever the case before left in the scene. A leftover node named "cache_root"
        // would be reported when the new cache creates its own.
        root()->removeAll();
        SetCacheSize(c.limit);
        SceneCache& cache = *SceneCache::GetInstance();
        for (const std::string& name : c.added) {
            cache.Add(NamedNode(name));
        }
        EXPECT_EQ(Cached(cache), c.cached);
        EXPECT_EQ(cache.GetCachedNames().size(), c.cached.size());
    }
}

TEST_F(SceneCacheTest, EvictAndRemove)
{
    SetCacheSize(-1);
    SceneCache& cache = *SceneCache::GetInstance();
    cache.Add(NamedNode("b"));
    cache.Add(NamedNode("a"));
    cache.Add(NamedNode("c"));  // b 3, a 2, c 1
    // Evict drops just the entry with the highest age, here "b" with 3, and leaves the other ages
    // as they are.
    cache.Evict();
    EXPECT_EQ(cache.GetCachedNames(), (Ages{{"a", 2}, {"c", 1}}));
    // A name already cached: the node is released and the age restarts.
    cache.Add(NamedNode("a"));
    EXPECT_EQ(cache.GetCachedNames(), (Ages{{"a", 1}, {"c", 2}}));
    EXPECT_EQ(Cached(cache), (std::vector<std::string>{"a", "c"}));
    // Remove goes by name whatever the age, and a name that is not cached is ignored.
    cache.Remove("c");
    cache.Remove("unknown");
    EXPECT_EQ(Cached(cache), (std::vector<std::string>{"a"}));
    cache.Evict();
    // The first call took "a", the last entry; this one finds an empty cache and must do nothing.
    cache.Evict();
    EXPECT_TRUE(Cached(cache).empty());
    EXPECT_TRUE(cache.GetCachedNames().empty());
}

TEST_F(SceneCacheTest, ALiveNameDropsTheCachedCopy)
{
    SceneCache& cache = *SceneCache::GetInstance();
    cache.Add(NamedNode("barn"));
    cache.Add(NamedNode("house"));
    NodePtr live = NamedNode("house");
    NodePtr group = NamedNode("town");
    // The live "house" sits one level down, under "town", so the cache has to search the whole
    // scene and not just the root's children.
    group->addChild(live.get());
    root()->addChild(group.get());
    NodePtr again = NamedNode("house");
    cache.Add(again);
    EXPECT_EQ(Cached(cache), std::vector<std::string>{"barn"});
    // The call did work: the subtree left behind ages.
    EXPECT_EQ(cache.GetCachedNames(), (Ages{{"barn", 3}}));
    EXPECT_EQ(again->getParent(), nullptr) << "not cached";
}

// Adding the very node that is already cached must not even age the list: "a" stays 2 and "b"
// stays 1. That differs from adding another node of the same name, which restarts that name's age
// and makes the others older.
TEST_F(SceneCacheTest, ReAddingACachedNodeChangesNothing)
{
    SceneCache& cache = *SceneCache::GetInstance();
    NodePtr a = NamedNode("a");
    cache.Add(a);
    cache.Add(NamedNode("b"));
    const Ages before = cache.GetCachedNames();
    cache.Add(a);
    EXPECT_EQ(cache.GetCachedNames(), before);
    EXPECT_EQ(Cached(cache), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SceneCacheTest, AnInconsistentListIsReportedAndRebuilt)
{
    SceneCache& cache = *SceneCache::GetInstance();
    cache.Add(NamedNode("a"));
    cache.Add(NamedNode("b"));
    // A user takes "a" back out of the cache.
    NodePtr taken = cache.GetCacheRoot()->getSceneNodeFromName("a");
    ASSERT_TRUE(taken);
    // Takes the node out of the scene behind the cache's back: the list still names "a" and "b"
    // while the root holds one child. `taken` keeps the node alive meanwhile.
    taken->remove();
    // The list is rebuilt from the children before room is counted. Only "b" is left, so "c" fits
    // within the limit of 2 and nothing is evicted.
    cache.Add(NamedNode("c"));
    EXPECT_TRUE(Traced("Inconsistent cache, listed=2, nodes=1"));
    EXPECT_EQ(Cached(cache), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(cache.GetCachedNames().size(), 2u);
    // A cached name that is live again leaves at the next Sync.
    root()->addChild(NamedNode("b").get());
    cache.Sync();
    EXPECT_EQ(Cached(cache), (std::vector<std::string>{"c"}));
}

TEST_F(SceneCacheTest, ChildrenOfOtherCodeLeaveNoRoom)
{
    SceneCache& cache = *SceneCache::GetInstance();
    cache.Add(NamedNode("a"));
    // Two children the list does not name, put there by other code.
    cache.GetCacheRoot()->addChild(NamedNode("x").get());
    cache.GetCacheRoot()->addChild(NamedNode("y").get());
    NodePtr b = NamedNode("b");
    // Three children stand against a limit of 2. Evicting "a", the one listed name, leaves two,
    // which is still the limit, so there is no place for "b".
    cache.Add(b);
    EXPECT_TRUE(Traced("Inconsistent cache, listed=1, nodes=3"));
    // "a" goes; the others cannot be evicted, so "b" is released unlisted.
    EXPECT_EQ(Cached(cache), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(cache.GetCachedNames().empty());
    EXPECT_EQ(b->getParent(), nullptr);
}

TEST_F(SceneCacheTest, ClearEmptiesTheSceneAndKeepsTheCache)
{
    SceneCache& cache = *SceneCache::GetInstance();
    // Without a cache root the whole scene goes.
    root()->addChild(NamedNode("map").get());
    cache.Clear();
    EXPECT_FALSE(root()->hasChildren());

    cache.Add(NamedNode("kept"));
    cache.Add(NamedNode("dropped"));
    root()->addChild(NamedNode("map").get());
    root()->addChild(NamedNode("dropped").get());
    // Forgets the lines of the first Clear, which also removed a "map", so that the checks below
    // can match only the second one.
    trace.clear();
    // The root's three children are the cache root, "map" and "dropped". The live "dropped" is
    // removed along with the map, so its cached namesake no longer clashes with a live name and
    // stays.
    cache.Clear();
    EXPECT_TRUE(Traced("Clearing Root, which has 3 children."));
    EXPECT_TRUE(Traced("     Removing map."));
    std::vector<std::string> left;
    {
        // The lock's own block ends before Cached takes its lock below.
        const tessel::scene::SSceneGraphReadLock lock;
        for (tessel::scene::ISceneNode& child : root()->getChildren()) {
            left.push_back(child.getName());
        }
    }
    EXPECT_EQ(left, (std::vector<std::string>{"cache_root"}));
    EXPECT_EQ(Cached(cache), (std::vector<std::string>{"kept", "dropped"})) << "names no longer live are kept";
}

TEST_F(SceneCacheTest, ASecondRootIsReported)
{
    zktest::AssertRecorder recorder;
    SceneCache& cache = *SceneCache::GetInstance();
    root()->addChild(NamedNode("cache_root").get());
    // The first call finds the name taken by the foreign node, one report. The second finds both
    // the name taken and the cache's own pointer set, two more, which makes the 3 expected.
    cache.CreateRootCacheNode();
    cache.CreateRootCacheNode();
    EXPECT_EQ(recorder.Count(), 3);
    EXPECT_TRUE(recorder.Saw("m_RootCacheSceneNode == NULL"));
    EXPECT_TRUE(recorder.Saw("getSceneNodeFromName( SCENE_CACHE_ROOT_NODE_NAME ) == NULL"));
}

class ProbeActor : public Actor {
public:
    using Actor::m_SceneNode;
};

TEST_F(SceneCacheTest, ActorsHandTheirNodeToTheCache)
{
    {
        ProbeActor empty;
    }
    EXPECT_EQ(SceneCache::GetInstance()->GetCacheRoot(), nullptr) << "a null node never touches the cache";

    // Held by the test as well, so that the node can still be checked once the actor is gone.
    NodePtr model = NamedNode("car");
    root()->addChild(model.get());
    {
        // The actor hands its node over when it is destroyed at the end of this block. The node
        // was live under the scene root until then and must end up under the cache root, listed as
        // new with age 1.
        ProbeActor actor;
        actor.SetSceneNode(model);
        actor.setScale(2.0f);
        EXPECT_EQ(model->getScale(), tessel::core::vector3df(2, 2, 2));
        actor.setPosition(tessel::core::vector3df(1, 2, 3));
        EXPECT_EQ(actor.getPosition(), tessel::core::vector3df(1, 2, 3));
        EXPECT_TRUE(actor.GetEffects().empty());
    }
    SceneCache& cache = *SceneCache::GetInstance();
    ASSERT_NE(cache.GetCacheRoot(), nullptr);
    EXPECT_EQ(model->getParent(), cache.GetCacheRoot());
    EXPECT_EQ(cache.GetCachedNames(), (Ages{{"car", 1}}));
}

}  // namespace
