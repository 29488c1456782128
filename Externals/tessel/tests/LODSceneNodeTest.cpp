// The level-of-detail node: one level shown at a time, chosen once a frame,
// and the process-wide pool its level trees come from.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CLODSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"

namespace {

using namespace tessel;
using namespace tessel::scene;

// Answers the level it is told and counts the questions.
class CScriptedSelector : public ILODSelector {
public:
    explicit CScriptedSelector(s32 levels) : m_Levels(levels) {}
    s32 selectLevel(ICameraSceneNode* /*camera*/, const core::aabbox3df& /*bounds*/, s32 current, f32 fixed) override
    {
        ++asked;
        lastCurrent = current;
        lastFixed = fixed;
        return level;
    }
    s32 getLevelCount() const override { return m_Levels; }

    s32 level = 0;
    int asked = 0;
    s32 lastCurrent = -2;
    f32 lastFixed = 0;

private:
    s32 m_Levels;
};

boost::intrusive_ptr<ISceneNode> named(const char* name)
{
    boost::intrusive_ptr<ISceneNode> node(new CEmptySceneNode());
    node->setName(name);
    return node;
}

std::vector<std::string> visibleChildren(ISceneNode& node)
{
    std::vector<std::string> names;
    SSceneGraphReadLock lock;
    for (ISceneNode& child : node.getChildren()) {
        if (child.isVisible()) {
            names.push_back(child.getName());
        }
    }
    return names;
}

class LODSceneNodeTest : public ::testing::Test {
protected:
    // Two levels: the root's node "coarse" with the further node "shell";
    // two finer tree nodes "left" and "right".
    boost::intrusive_ptr<CLODSceneNode> makeNode(CScriptedSelector* selector)
    {
        boost::intrusive_ptr<CLODSceneNode> lod(new CLODSceneNode(selector));
        SLODTreeNode& tree = lod->getLevelTree();
        tree.Node = named("coarse");
        tree.FurtherNodes.push_back(named("shell"));
        for (const char* name : {"left", "right"}) {
            SLODTreeNode* level = SLODTreeNodePool::allocate();
            level->Parent = &tree;
            level->Node = named(name);
            tree.Children.push_back(level);
        }
        lod->attachLevels();
        manager->getRootSceneNode()->addChild(lod.get());
        return lod;
    }
    void animate(CLODSceneNode& lod)
    {
        SSceneGraphReadLock lock;
        lod.onAnimate(0.0f);
    }

    boost::intrusive_ptr<video::IVideoDriver> driver{video::createNullDriver(nullptr)};
    boost::intrusive_ptr<CSceneManager> manager{new CSceneManager(driver.get(), nullptr)};
};

TEST_F(LODSceneNodeTest, LevelsChangeOncePerFrameAndShowTheirNodes)
{
    boost::intrusive_ptr<CScriptedSelector> selector(new CScriptedSelector(2));
    boost::intrusive_ptr<CLODSceneNode> lod = makeNode(selector.get());
    EXPECT_EQ(lod->getType(), 0x5F646F6Cu);
    EXPECT_FALSE(lod->clone());
    EXPECT_EQ(visibleChildren(*lod), (std::vector<std::string>{"coarse", "shell", "left", "right"}));

    // No camera: the finest level, without asking the selector.
    os::Timer::tick();
    animate(*lod);
    EXPECT_EQ(selector->asked, 0);
    EXPECT_EQ(lod->getCurrentLevel(), 0);
    EXPECT_EQ(visibleChildren(*lod), (std::vector<std::string>{"shell", "left", "right"}));

    boost::intrusive_ptr<CCameraSceneNode> camera(new CCameraSceneNode());
    manager->getRootSceneNode()->addChild(camera.get());
    manager->setActiveCamera(camera.get());
    selector->level = 1;
    animate(*lod);  // same frame: nothing chosen
    EXPECT_EQ(selector->asked, 0);
    os::Timer::tick();
    animate(*lod);
    EXPECT_EQ(selector->asked, 1);
    EXPECT_EQ(selector->lastCurrent, 0);
    EXPECT_EQ(selector->lastFixed, -1.0f);
    EXPECT_EQ(visibleChildren(*lod), (std::vector<std::string>{"coarse"}));

    // From 1 back to 0: the root's further nodes and every depth-1 node.
    selector->level = 0;
    os::Timer::tick();
    animate(*lod);
    EXPECT_EQ(visibleChildren(*lod), (std::vector<std::string>{"shell", "left", "right"}));
}

TEST_F(LODSceneNodeTest, ASubtreeRegistrationShowsEveryLevelUntilTheNextUpdate)
{
    boost::intrusive_ptr<CScriptedSelector> selector(new CScriptedSelector(2));
    boost::intrusive_ptr<CLODSceneNode> lod = makeNode(selector.get());
    os::Timer::tick();
    animate(*lod);
    ASSERT_EQ(visibleChildren(*lod).size(), 3u);
    {
        SSceneGraphReadLock lock;
        EXPECT_TRUE(lod->onRegisterRenderable(0));
    }
    EXPECT_EQ(visibleChildren(*lod).size(), 4u);
    // The same level chosen again still hides the other levels: a still
    // camera does not keep every level drawn.
    os::Timer::tick();
    animate(*lod);
    EXPECT_EQ(visibleChildren(*lod), (std::vector<std::string>{"shell", "left", "right"}));
}

TEST_F(LODSceneNodeTest, DismantledTreesGiveTheirNodesBackToThePool)
{
    const u32 used = SLODTreeNodePool::getUsedCount();
    SLODTreeNode* first = nullptr;
    {
        boost::intrusive_ptr<CScriptedSelector> selector(new CScriptedSelector(2));
        boost::intrusive_ptr<CLODSceneNode> lod = makeNode(selector.get());
        first = lod->getLevelTree().Children[0];
        EXPECT_EQ(SLODTreeNodePool::getUsedCount(), used + 2);
        lod->remove();
    }
    EXPECT_EQ(SLODTreeNodePool::getUsedCount(), used);
    // The lowest free address is handed out first: the freed node again.
    SLODTreeNode* again = SLODTreeNodePool::allocate();
    EXPECT_EQ(again, first);
    SLODTreeNodePool::release(again);
}

}  // namespace
