/*
 * A tree iterator holds the scene-graph lock for reading while it stands on a node, and the test
 * probes this from a second thread. The probe is made after begin, after each step and after
 * reset.
 */
#include <thread>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CSceneNodeTreeIterator.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "zkf/core/ReadWriteSpinLock.h"

namespace tessel::scene {
namespace {

class CPlainNode final : public ISceneNode {
public:
    u32 getType() const override { return 'n' | 'o' << 8 | 'd' << 16 | 'e' << 24; }
    const core::aabbox3df& getBoundingBox() const override { return m_box; }

private:
    core::aabbox3df m_box;
};

// Whether another thread could take the scene-graph lock for writing. With
// no time to wait it fails exactly when some reader holds the lock.
bool writerCouldEnter()
{
    bool entered = false;
    // The probe needs its own thread, because the calling thread is the one whose iterator may
    // hold the lock.
    std::thread writer([&entered] {
        entered = getSceneGraphLock().LockWrite(0);
        if (entered) {
            getSceneGraphLock().UnlockWrite();
        }
    });
    // Joining before the read lets a plain bool carry the answer.
    writer.join();
    return entered;
}

TEST(SceneTraversalThreads, WritersWaitWhileTheIteratorIsPositioned)
{
    boost::intrusive_ptr<ISceneNode> root(new CPlainNode);
    boost::intrusive_ptr<ISceneNode> child(new CPlainNode);
    root->addChild(child.get());

    CSceneNodeTreeIterator iterator;
    iterator.begin(root.get());
    EXPECT_FALSE(writerCouldEnter());
    EXPECT_EQ(iterator.next(), child.get());
    EXPECT_FALSE(writerCouldEnter());
    // Stepping past the last node gives up the lock without a reset.
    EXPECT_EQ(iterator.next(), nullptr);
    EXPECT_TRUE(writerCouldEnter());

    // Here reset gives it up midway, with the child still unvisited.
    iterator.begin(root.get());
    iterator.reset();
    EXPECT_TRUE(writerCouldEnter());
}

}  // namespace
}  // namespace tessel::scene
