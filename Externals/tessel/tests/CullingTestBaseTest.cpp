/*
 * Checks how the default culling test and the scene manager count their work while nodes are
 * registered for drawing. The fixture builds one subtree in view and one out of view, and each
 * case registers subtrees or lists and compares three counters: nodes traversed, tests made and
 * nodes culled. The cases show that these counters describe the latest registration rather than a
 * running total. The last case goes through the manager and its statistics, which must survive
 * frames that have no active camera.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "SceneTestKit.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneCullingStrategy.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneProcessor.h"

namespace tessel::scene {
namespace {

using tesseltest::CLogNode;
using tesseltest::CTransformDriver;
using tesseltest::LogNodePtr;

// Bundles the three counters so that one comparison covers them. The defaulted equality goes
// member by member, so a change in a single counter is enough to fail an expectation.
struct SCounts {
    u32 traversed;
    u32 tested;
    u32 culled;
    bool operator==(const SCounts&) const = default;
};

SCounts countsOf(const ICullingTest& test)
{
    return {test.getTraversedNodeCount(), test.getCullingTestCount(), test.getCulledNodeCount()};
}

// Counts the registrations the scene manager asks of it.
class CCountingProcessor final : public ISceneProcessor {
public:
    // Both overloads feed the same counter, so a total of zero shows that neither the list form
    // nor the single node form was reached.
    void registerSceneNodes(CSceneManager&, ISceneNode* const*, u32) override { ++calls; }
    void registerSceneNodes(CSceneManager&, ISceneNode*) override { ++calls; }
    u32 calls = 0;
};

// A scene of two start nodes under the root, each with one child; the
// second subtree lies behind the camera and is culled by its box.
class CullingTestBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager is built on the raw driver pointer. The driver member is declared before the
        // manager member, so it is destroyed after it.
        manager = new CSceneManager(driver.get(), nullptr);
        ISceneNode* root = manager->getRootSceneNode().get();
        camera = new CCameraSceneNode(-1, core::vector3df(0, 0, 10), core::vector3df(0, 0, 0));
        root->addChild(camera.get());
        for (LogNodePtr* start : {&front, &back}) {
            *start = new CLogNode("start", &log, true);
            (*start)->setCullingMode(EAC_FRUSTUM_BOX);
            root->addChild(start->get());
            LogNodePtr child(new CLogNode("child", &log, true));
            child->setCullingMode(EAC_FRUSTUM_BOX);
            (*start)->addChild(child.get());
        }
        // The camera stands at z = 10 and faces the origin, so z = 50 is at its back. The child
        // keeps its local place and moves along with its parent. The update follows the move so
        // that the tests work on the settled scene.
        back->setPosition(core::vector3df(0, 0, 50));
        manager->update(0.0f);
    }

    std::vector<std::string> log;
    boost::intrusive_ptr<CTransformDriver> driver{new CTransformDriver};
    boost::intrusive_ptr<CSceneManager> manager;
    boost::intrusive_ptr<CCameraSceneNode> camera;
    LogNodePtr front;
    LogNodePtr back;
};

TEST_F(CullingTestBaseTest, ANewTestCountsNothingAndTheNotificationsChangeNothing)
{
    boost::intrusive_ptr<CDefaultCullingTest> test(new CDefaultCullingTest);
    EXPECT_EQ(countsOf(*test), (SCounts{0, 0, 0}));
    EXPECT_FALSE(test->isCulled(*manager, *front));
    EXPECT_EQ(test->getTestFlags(), 0u);

    manager->setActiveCamera(camera.get());
    test->registerSubtree(*manager, front.get());
    // The snapshot must differ from zero; otherwise the comparison at the end would also hold for
    // notifications that clear the counters.
    const SCounts before = countsOf(*test);
    EXPECT_NE(before, (SCounts{0, 0, 0}));
    test->onNodeChanged(nullptr, front.get());
    test->onNodeChanged(front.get(), back.get());
    test->onNodeVisibilityChanged(front.get());
    test->onActiveCameraChanged(*manager);
    test->onNodeSceneManagerChanged(manager.get(), back.get());
    EXPECT_EQ(countsOf(*test), before);
}

TEST_F(CullingTestBaseTest, ANodeListCountsTheSumsOfItsSubtrees)
{
    manager->setActiveCamera(camera.get());
    boost::intrusive_ptr<CDefaultCullingTest> test(new CDefaultCullingTest);
    test->registerSubtree(*manager, front.get());
    // A copy is needed here because the next registration starts its counters afresh.
    const SCounts frontCounts = countsOf(*test);
    test->registerSubtree(*manager, back.get());
    const SCounts backCounts = countsOf(*test);
    // Makes sure the back subtree really contributes culled nodes, so the sums below do not hold
    // merely because both sides are zero.
    EXPECT_GT(backCounts.culled, 0u);

    ISceneNode* const starts[] = {front.get(), back.get()};
    // The return value is the number of culled nodes, the same figure that the third counter gives
    // afterwards.
    EXPECT_EQ(test->registerNodeList(*manager, starts, 2), frontCounts.culled + backCounts.culled);
    EXPECT_EQ(countsOf(*test),
              (SCounts{frontCounts.traversed + backCounts.traversed, frontCounts.tested + backCounts.tested,
                       frontCounts.culled + backCounts.culled}));

    // An empty list may come with a null pointer. It still counts as a registration, so the sums
    // of the previous list give way to zeros.
    EXPECT_EQ(test->registerNodeList(*manager, nullptr, 0), 0u);
    EXPECT_EQ(countsOf(*test), (SCounts{0, 0, 0}));
}

TEST_F(CullingTestBaseTest, WithoutACameraRegistrationAsksNoTestAndKeepsTheStatistics)
{
    // A first frame with the camera leaves statistics to keep.
    manager->setActiveCamera(camera.get());
    manager->registerSceneNodes(nullptr);
    const u32 statistics[] = {manager->getStatistic(CSceneManager::ES_VISITED),
                              manager->getStatistic(CSceneManager::ES_TESTED),
                              manager->getStatistic(CSceneManager::ES_CULLED)};
    EXPECT_GT(statistics[0], 0u);

    // Added only after the first frame, so its count covers just the two registrations made
    // without a camera.
    boost::intrusive_ptr<CCountingProcessor> counting(new CCountingProcessor);
    manager->addSceneProcessor(counting.get());
    manager->setActiveCamera(nullptr);
    std::vector<boost::intrusive_ptr<ISceneNode>> starts{front, back};
    manager->registerSceneNodes(nullptr);
    manager->registerSceneNodes(starts);
    EXPECT_EQ(counting->calls, 0u);
    EXPECT_EQ(manager->getStatistic(CSceneManager::ES_VISITED), statistics[0]);
    EXPECT_EQ(manager->getStatistic(CSceneManager::ES_TESTED), statistics[1]);
    EXPECT_EQ(manager->getStatistic(CSceneManager::ES_CULLED), statistics[2]);
}

}  // namespace
}  // namespace tessel::scene
