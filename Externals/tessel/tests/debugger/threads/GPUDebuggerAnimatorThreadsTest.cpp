// The engine debugger's animator registry under threads: a worker creates
// and destroys animators, the watched one among them, while the tool watches
// it in every frame and lists the animators.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../ToolConnection.h"
#include "TesselDecoders.h"
#include "TestColladaAnimator.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "zkf/debugger/ObjectIds.h"

namespace animatorthreads {
namespace {

using debuggertest::Ints;
using debuggertest::Tool;
using tessel::debugger::CGPUDebugger;

constexpr int kWorkerAnimators = 400;

TEST(GPUDebuggerAnimatorThreadsTest, AnimatorsComeAndGoWhileTheToolWatchesOne)
{
    ASSERT_TRUE(debuggertest::StartHost());
    CGPUDebugger debugger;
    debugger.setDevice(nullptr);
    boost::intrusive_ptr<tessel::scene::CEmptySceneNode> parent(new tessel::scene::CEmptySceneNode);
    boost::intrusive_ptr<tessel::scene::CEmptySceneNode> node(new tessel::scene::CEmptySceneNode);
    parent->addChild(node.get());

    boost::intrusive_ptr<tesseltest::CTestColladaAnimator> watched(new tesseltest::CTestColladaAnimator);
    debugger.registerAnimator(watched.get(), node.get());

    Tool tool;
    ASSERT_TRUE(tool.connect());
    dbgclient::PayloadWriter watch;
    watch.String("").Int32(static_cast<int32_t>(zkf::debugger::ObjectIds::GetId(watched.get())));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_WATCH_ANIMATOR, watch.Data()));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_ANIMATOR_FRAMES, Ints({-1})));
    ASSERT_TRUE(tool.fence());
    ASSERT_EQ(debugger.getWatchedAnimator(), watched.get());

    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        for (int i = 0; i < kWorkerAnimators; ++i) {
            boost::intrusive_ptr<tesseltest::CTestColladaAnimator> animator(new tesseltest::CTestColladaAnimator);
            debugger.registerAnimator(animator.get(), node.get());
            if (i == kWorkerAnimators / 2) {
                watched = nullptr;
            }
            animator = nullptr;
        }
        workerDone.store(true);
    });
    // The frames go on meanwhile: state reports, the list the tool asks for
    // and the one owed for the watched animator's end all go out here.
    while (!workerDone.load()) {
        debugger.Update();
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_ANIMATORS));
        debuggertest::Host().PumpNetwork();
        tool.drain();
    }
    worker.join();
    debugger.Update();
    ASSERT_TRUE(tool.fence());
    tool.drain();
    EXPECT_EQ(debugger.getWatchedAnimator(), nullptr);
    EXPECT_EQ(debugger.getAnimatorCount(), 0u);

    // The stream stayed whole: a list asked for now arrives intact and
    // empty, and no state report follows the watch's end.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_ANIMATORS));
    debugger.Update();
    ASSERT_TRUE(tool.fence());
    const std::vector<dbgclient::Message> messages = tool.drain();
    ASSERT_EQ(Tool::types(messages), std::vector<int32_t>{CGPUDebugger::EOM_ANIMATORS});
    std::vector<dbgclient::TesselAnimator> listed;
    EXPECT_TRUE(dbgclient::DecodeTesselAnimatorList(messages[0].payload, listed));
    EXPECT_TRUE(listed.empty());
    tool.close();
}

}  // namespace
}  // namespace animatorthreads
