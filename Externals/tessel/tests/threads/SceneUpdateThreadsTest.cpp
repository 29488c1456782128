/*
 * A scene manager updates a wide tree for five frames while helper threads run its update tasks
 * and poster threads queue edits to the same tree. The shutdown order matters: posters are joined
 * first, then the helpers are stopped, and only then is the edit queue drained. Positions and
 * child counts are checked once a single thread is left.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/SceneTaskQueues.h"
#include "zkf/task/TaskManager.h"

namespace tessel::scene {
namespace {

using EmptyPtr = boost::intrusive_ptr<CEmptySceneNode>;

// The fanned-out update over 1000 root children runs on this thread and two
// helpers while four threads post deferred edits; the edits land once this
// thread runs the scene-edit queue.
TEST(SceneUpdateThreads, FanOutRunsBesideDeferredEdits)
{
    constexpr int kChildren = 1000;
    constexpr int kPosters = 4;
    constexpr int kEditsPerPoster = 50;
    boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(nullptr, nullptr));
    manager->setThreadedUpdate(true);
    std::vector<EmptyPtr> children;
    for (int i = 0; i < kChildren; ++i) {
        EmptyPtr child(new CEmptySceneNode(i + 1));
        child->setPosition(core::vector3df(static_cast<f32>(i), 0, 0));
        // The ID -1 tells this first grandchild from the posted nodes, which carry -2.
        child->addChild(new CEmptySceneNode(-1));
        manager->getRootSceneNode()->addChild(child.get());
        children.push_back(child);
    }

    std::atomic<bool> stop{false};
    std::vector<std::thread> helpers;
    for (int i = 0; i < 2; ++i) {
        helpers.emplace_back([&stop] {
            while (!stop.load()) {
                if (!getSceneUpdateTaskManager().RunOneTask()) {
                    std::this_thread::yield();
                }
            }
        });
    }
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&children, p] {
            for (int e = 0; e < kEditsPerPoster; ++e) {
                // Posters work on separate parents: poster 3 covers 3 * 50 + 0 to 3 * 50 + 49,
                // that is 150 to 199, and children from 200 on get no edits.
                ISceneNode* parent = children[static_cast<size_t>(p * kEditsPerPoster + e)].get();
                EmptyPtr added(new CEmptySceneNode(-2));
                // The three edits must run in the order posted, since a removal run last would
                // leave the node out of the final count. The local handle ends with this pass,
                // possibly before the edits run.
                parent->addChildDeferred(added.get());
                added->removeDeferred();
                parent->addChildDeferred(added.get());
            }
        });
    }
    for (int frame = 0; frame < 5; ++frame) {
        manager->update(16.0f);
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    stop = true;
    for (std::thread& helper : helpers) {
        helper.join();
    }
    // No poster is left to add work, so the first false return means the queue is empty.
    while (getSceneEditTaskManager().RunOneTask()) {}

    for (int i = 0; i < kChildren; ++i) {
        EXPECT_EQ(children[static_cast<size_t>(i)]->getAbsolutePosition().X, static_cast<f32>(i));
    }
    int added = 0;
    for (const EmptyPtr& child : children) {
        for (ISceneNode* node = child->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
            added += node->getID() == -2 ? 1 : 0;
        }
    }
    // 4 * 50 = 200 nodes, each present once despite being added twice.
    EXPECT_EQ(added, kPosters * kEditsPerPoster);
}

}  // namespace
}  // namespace tessel::scene
