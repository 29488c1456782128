// The town's distance-based animated elements: made by the data manager,
// deleted with the town objects, their nodes handed to the scene cache.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Actors/SceneCache.h"
#include "Game/GameData/DataManager.h"
#include "Game/Town/DistanceBasedAnimatedElement.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "SceneFilesFixture.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CEmptySceneNode.h"

namespace {

// `user` is the fixture's `trace` vector. Lines are kept with their line breaks, so the expected
// texts end in one too.
void CollectElementTrace(const char* line, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(line);
}

class TownElementsTest : public ::testing::Test, public scenetest::SceneFilesFixture {
protected:
    // A cache left by an earlier test is dropped first, and the size option is in place before the
    // test asks for a new one.
    TownElementsTest()
    {
        SceneCache::DeleteInstance();
        GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
        if (!registry.SetInt("SceneCache_Size", 4)) {
            registry.AddInt("SceneCache_Size", 4);
        }
        ZKLegacy::Api::SetTraceSink(&CollectElementTrace, &trace);
    }
    ~TownElementsTest() override
    {
        // The sink holds a pointer to `trace`, so it is detached before that member is destroyed.
        ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
        SceneCache::DeleteInstance();
    }

    std::vector<std::string> trace;
};

TEST_F(TownElementsTest, ClearingTheTownDeletesElementsAndCachesTheirNodes)
{
    DataManager data;
    // This reference keeps the node alive after its element is deleted, so its parent can still be
    // checked at the end.
    boost::intrusive_ptr<tessel::scene::ISceneNode> fountain(new tessel::scene::CEmptySceneNode());
    fountain->setName("fountain");
    root()->addChild(fountain.get());
    data.AddDistanceAnimatedElement(fountain, nullptr, tessel::core::vector3df(1, 2, 3));
    // An element may have no node; deleting it then traces only the opening and closing lines.
    data.AddDistanceAnimatedElement(nullptr, nullptr, tessel::core::vector3df(0, 0, 0));
    ASSERT_EQ(data.GetDistanceAnimatedElements().size(), 2u);
    // The reference is valid only until ClearTownObjects deletes the element.
    const DistanceBasedAnimatedElement& first = *data.GetDistanceAnimatedElements()[0];
    EXPECT_EQ(first.GetSceneNode(), fountain.get());
    EXPECT_EQ(first.GetPosition(), tessel::core::vector3df(1, 2, 3));
    EXPECT_TRUE(first.IsActive());

    data.ClearTownObjects();
    EXPECT_TRUE(data.GetDistanceAnimatedElements().empty());
    // Four lines for the element with a node, then two for the one without: deletion follows the
    // order of adding.
    const std::vector<std::string> expected = {
        "******* DELETING DistanceBasedAnimatedElement: \n",
        " sceneNodeGet!\n",
        " Ptr Deleted!\n",
        "******* DELETING DistanceBasedAnimatedElement:  Completed!\n",
        "******* DELETING DistanceBasedAnimatedElement: \n",
        "******* DELETING DistanceBasedAnimatedElement:  Completed!\n",
    };
    EXPECT_EQ(trace, expected);
    SceneCache& cache = *SceneCache::GetInstance();
    ASSERT_NE(cache.GetCacheRoot(), nullptr);
    // The node began under the scene root, so this shows that it was moved and not merely
    // released.
    EXPECT_EQ(fountain->getParent(), cache.GetCacheRoot());
}

}  // namespace
