// The engine debugger's animator registry and watch: animators of a scene
// written with the bdae writer, listed, described and reported to the test
// client over loopback.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AnimationSceneFixtures.h"
#include "TesselDecoders.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CSceneNodeAnimator.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/debugger/ObjectIds.h"

#include "ToolConnection.h"

namespace animatortest {
namespace {

using boost::intrusive_ptr;
using debuggertest::Ints;
using debuggertest::Tool;
using tessel::collada::CRootSceneNode;
using tessel::collada::CSceneNodeAnimator;
using tessel::debugger::CGPUDebugger;

// Each test gets its own debugger, a one-node animated file and a connected tool. Scenes are built
// from that file on a null driver, while the debugger itself has no device, so the animator
// registry is tested apart from rendering.
class GPUDebuggerAnimatorTest : public ::testing::Test, public tesseltest::AnimationFilesFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(debuggertest::StartHost());
        debugger = std::make_unique<CGPUDebugger>();
        debugger->setDevice(nullptr);
        // The file holds one library with the node "cube", and the scene refers to it as "#lib".
        // The animation runs from 0 to 1000, the range that the details test expects back as its
        // single clip.
        bdae::Scene scene;
        bdae::Node cube;
        cube.id = cube.name = "cube";
        scene.nodeLibraries = {{"lib", "Library", {cube}}};
        scene.scenes = {{6, "#lib"}};
        scene.animation = tesseltest::animationOf({{"cube", 1}}, 0, 1000);
        writeScene("walk.bdae", scene);
        ASSERT_TRUE(tool.connect());
    }
    void TearDown() override
    {
        // The tool leaves first and the debugger goes last, so that nodes and animators are
        // released while the debugger that counts them still exists.
        tool.close();
        scenes.clear();
        parent = nullptr;
        debugger.reset();
    }

    // A scene of the file, linked under a parent node unless `linked` is
    // false.
    intrusive_ptr<CRootSceneNode> makeScene(bool linked = true)
    {
        intrusive_ptr<CRootSceneNode> root =
            tessel::collada::CColladaDatabase::constructScene("walk.bdae", driver.get(), 0, nullptr);
        EXPECT_TRUE(root);
        // The parent is built on first use from the same file and shared by later scenes. It
        // carries no animators, so it adds nothing to the counts.
        if (!parent) {
            parent = tessel::collada::CColladaDatabase::constructScene("walk.bdae", driver.get(), 0, nullptr);
        }
        if (root && linked) {
            parent->addChild(root.get());
        }
        // This reference keeps the scene alive until TearDown even if the test drops its own. A
        // test that wants the node destroyed has to clear the vector first.
        scenes.push_back(root);
        return root;
    }
    // Attaching through addAnimator also gets the animator into the debugger's count. The node and
    // the returned pointer each hold a reference, so both must be dropped before the animator is
    // destroyed.
    intrusive_ptr<CSceneNodeAnimator> animate(CRootSceneNode& root)
    {
        intrusive_ptr<CSceneNodeAnimator> animator(
            new CSceneNodeAnimator(tessel::collada::CColladaDatabase("walk.bdae")));
        root.addAnimator(animator.get());
        return animator;
    }
    // The fence stands between sending and draining so that the answers are in before they are
    // collected. Draining also empties the queue, so the next check sees just what follows.
    std::vector<dbgclient::Message> exchange(int32_t type, const std::vector<uint8_t>& payload = {})
    {
        EXPECT_TRUE(tool.send(type, payload));
        EXPECT_TRUE(tool.fence());
        return tool.drain();
    }
    // Anything but exactly one list message fails the expectation and yields an empty list, so the
    // caller's own size check fails too rather than reading a missing payload.
    std::vector<dbgclient::TesselAnimator> list()
    {
        const std::vector<dbgclient::Message> messages = exchange(CGPUDebugger::EIM_ANIMATORS);
        std::vector<dbgclient::TesselAnimator> listed;
        EXPECT_EQ(Tool::types(messages), std::vector<int32_t>{CGPUDebugger::EOM_ANIMATORS});
        if (messages.size() == 1) {
            EXPECT_TRUE(dbgclient::DecodeTesselAnimatorList(messages[0].payload, listed));
        }
        return listed;
    }
    // Frames run, and the state reports they sent.
    size_t statesOver(int frames)
    {
        // One Update stands for one frame. A message of another type fails the test and is left
        // out of the sum.
        for (int i = 0; i < frames; ++i) {
            debugger->Update();
        }
        EXPECT_TRUE(tool.fence());
        size_t states = 0;
        for (const dbgclient::Message& message : tool.drain()) {
            EXPECT_EQ(message.type, CGPUDebugger::EOM_ANIMATOR_STATE);
            states += message.type == CGPUDebugger::EOM_ANIMATOR_STATE ? 1 : 0;
        }
        return states;
    }
    // The name is the same for every id, so differing answers come from the id alone. The cast
    // keeps the bits of the unsigned id.
    static std::vector<uint8_t> watch(uint32_t id)
    {
        dbgclient::PayloadWriter writer;
        writer.String("walk");
        writer.Int32(static_cast<int32_t>(id));
        return writer.Data();
    }
    static uint32_t idOf(const void* animator) { return zkf::debugger::ObjectIds::GetId(animator); }

    intrusive_ptr<tessel::video::IVideoDriver> driver{tessel::video::createNullDriver(nullptr)};
    std::unique_ptr<CGPUDebugger> debugger;
    intrusive_ptr<CRootSceneNode> parent;
    std::vector<intrusive_ptr<CRootSceneNode>> scenes;
    Tool tool;
};

TEST_F(GPUDebuggerAnimatorTest, ListsOnlyAnimatorsOfVisibleLinkedNodes)
{
    auto shown = makeScene();
    auto unlinked = makeScene(false);
    auto hidden = makeScene();
    hidden->setVisible(false);
    auto listedOne = animate(*shown);
    animate(*unlinked);
    animate(*hidden);
    // All three are registered although one is listed below: hidden and unlinked nodes are
    // filtered when the list is made, not when the animator is added.
    EXPECT_EQ(debugger->getAnimatorCount(), 3u);

    const std::vector<dbgclient::TesselAnimator> listed = list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, listedOne->getName());
    EXPECT_EQ(listed[0].id, idOf(listedOne.get()));
}

TEST_F(GPUDebuggerAnimatorTest, WatchAnswersDetailsForAKnownAnimatorAndTheListOtherwise)
{
    auto root = makeScene();
    auto animator = animate(*root);
    struct Case {
        const char* label;
        uint32_t id;
        std::vector<int32_t> answer;
        bool watching;
    };
    // The second id belongs to a real object, the debugger, so being a given id is not enough; the
    // third tests an id that no object received. Zero is the one case that expects no message at
    // all.
    const Case cases[] = {
        {"registered", idOf(animator.get()), {CGPUDebugger::EOM_ANIMATOR}, true},
        {"not an animator", idOf(debugger.get()), {CGPUDebugger::EOM_ANIMATORS}, false},
        {"never given", 0x7FFFFFF0u, {CGPUDebugger::EOM_ANIMATORS}, false},
        {"zero only clears", 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a watch, which it must replace or clear.
        exchange(CGPUDebugger::EIM_WATCH_ANIMATOR, watch(idOf(animator.get())));
        // Without this check a case expecting no watch could pass merely because the first watch
        // had failed.
        ASSERT_EQ(debugger->getWatchedAnimator(), animator.get());
        const std::vector<dbgclient::Message> messages = exchange(CGPUDebugger::EIM_WATCH_ANIMATOR, watch(c.id));
        EXPECT_EQ(Tool::types(messages), c.answer);
        EXPECT_EQ(debugger->getWatchedAnimator(), c.watching ? animator.get() : nullptr);
    }

    // The details: one source, the file, one clip over its range, then the
    // animator as the tree's only node.
    const std::vector<dbgclient::Message> details =
        exchange(CGPUDebugger::EIM_WATCH_ANIMATOR, watch(idOf(animator.get())));
    ASSERT_EQ(details.size(), 1u);
    dbgclient::TesselAnimatorDetails decoded;
    ASSERT_TRUE(dbgclient::DecodeTesselAnimatorDetails(details[0].payload, decoded));
    ASSERT_EQ(decoded.sources.size(), 1u);
    EXPECT_EQ(decoded.sources[0].file, "walk.bdae");
    ASSERT_EQ(decoded.sources[0].clips.size(), 1u);
    // These are the limits that SetUp passed to animationOf.
    EXPECT_EQ(decoded.sources[0].clips[0].first, 0u);
    EXPECT_EQ(decoded.sources[0].clips[0].second, 1000u);
    ASSERT_EQ(decoded.nodes.size(), 1u);
    EXPECT_EQ(decoded.nodes[0].name, animator->getName());
    EXPECT_EQ(decoded.nodes[0].children, 0);
}

TEST_F(GPUDebuggerAnimatorTest, StateReportsFollowTheFrameCount)
{
    auto root = makeScene();
    auto animator = animate(*root);

    // Nothing watched: the count is ignored.
    exchange(CGPUDebugger::EIM_ANIMATOR_FRAMES, Ints({-1}));
    EXPECT_EQ(statesOver(2), 0u);

    exchange(CGPUDebugger::EIM_WATCH_ANIMATOR, watch(idOf(animator.get())));
    // Still no reports: the -1 sent before the watch was dropped, not kept for later, and a watch
    // alone starts none.
    EXPECT_EQ(statesOver(2), 0u);
    exchange(CGPUDebugger::EIM_ANIMATOR_FRAMES, Ints({3}));
    // The count runs down with the frames: 3 requested over 5 updates gives 3 reports and then
    // silence.
    EXPECT_EQ(statesOver(5), 3u);
    exchange(CGPUDebugger::EIM_ANIMATOR_FRAMES, Ints({-1}));
    // A count of -1 has no end, so 6 updates give 6 reports.
    EXPECT_EQ(statesOver(6), 6u);

    // One report: the time, the animator active at full weight, no clip or
    // blend node.
    debugger->Update();
    ASSERT_TRUE(tool.fence());
    const std::vector<dbgclient::Message> state = tool.drain();
    ASSERT_EQ(state.size(), 1u);
    dbgclient::TesselAnimatorState decoded;
    ASSERT_TRUE(dbgclient::DecodeTesselAnimatorState(state[0].payload, decoded));
    EXPECT_GT(decoded.time, 0);
    EXPECT_TRUE(decoded.active);
    EXPECT_EQ(decoded.weight, 1.0f);
    EXPECT_TRUE(decoded.tree.empty());
    EXPECT_EQ(decoded.nodeCount, 0u);

    // The tool going away ends the watch.
    tool.close();
    // No fence is possible on a closed connection, so the watch must be gone by the time close
    // returns.
    EXPECT_EQ(debugger->getWatchedAnimator(), nullptr);
}

TEST_F(GPUDebuggerAnimatorTest, DestroyingTheWatchedAnimatorSendsTheListAndStopsTheReports)
{
    auto root = makeScene();
    auto kept = animate(*root);
    auto watched = animate(*root);
    exchange(CGPUDebugger::EIM_WATCH_ANIMATOR, watch(idOf(watched.get())));
    exchange(CGPUDebugger::EIM_ANIMATOR_FRAMES, Ints({-1}));

    // The node's reference goes here and the test's in the next line. Either one would keep the
    // animator alive, and the list is sent on its destruction.
    root->removeAnimator(watched.get());
    watched = nullptr;
    ASSERT_TRUE(tool.fence());
    const std::vector<dbgclient::Message> messages = tool.drain();
    ASSERT_EQ(Tool::types(messages), std::vector<int32_t>{CGPUDebugger::EOM_ANIMATORS});
    std::vector<dbgclient::TesselAnimator> listed;
    ASSERT_TRUE(dbgclient::DecodeTesselAnimatorList(messages[0].payload, listed));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, idOf(kept.get()));
    // The unlimited count set above must not carry on with the remaining animator.
    EXPECT_EQ(statesOver(3), 0u);
    EXPECT_EQ(debugger->getAnimatorCount(), 1u);
}

TEST_F(GPUDebuggerAnimatorTest, DestroyingANodeForgetsItsAnimatorsSilentlyUnlessOneIsWatched)
{
    struct Case {
        const char* label;
        // Attached animators are detached as the node goes; registered ones
        // stay attached nowhere, so only the node's own unregistration can
        // remove them.
        bool attached;
        bool watching;
    };
    const Case cases[] = {
        {"attached", true, false},
        {"registered", false, false},
        {"registered, one watched", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The scene is left unlinked and the fixture's reference is cleared, so `root` holds the
        // node alone and setting it to null destroys it.
        intrusive_ptr<CRootSceneNode> root = makeScene(false);
        scenes.clear();
        // The array keeps both animators alive past the node, so a count of 0 afterwards comes
        // from the node's end and not from the animators being destroyed.
        intrusive_ptr<CSceneNodeAnimator> animators[2];
        for (intrusive_ptr<CSceneNodeAnimator>& animator : animators) {
            if (c.attached) {
                animator = animate(*root);
            } else {
                animator = new CSceneNodeAnimator(tessel::collada::CColladaDatabase("walk.bdae"));
                debugger->registerAnimator(animator.get(), root.get());
            }
        }
        if (c.watching) {
            // The exchange also collects the answer to the watch, so the drain after the node's
            // end finds only what that end caused.
            exchange(CGPUDebugger::EIM_WATCH_ANIMATOR, watch(idOf(animators[1].get())));
            exchange(CGPUDebugger::EIM_ANIMATOR_FRAMES, Ints({-1}));
        }
        ASSERT_EQ(debugger->getAnimatorCount(), 2u);
        root = nullptr;
        EXPECT_EQ(debugger->getAnimatorCount(), 0u);
        EXPECT_EQ(debugger->getWatchedAnimator(), nullptr);
        ASSERT_TRUE(tool.fence());
        EXPECT_EQ(Tool::types(tool.drain()),
                  c.watching ? std::vector<int32_t>{CGPUDebugger::EOM_ANIMATORS} : std::vector<int32_t>{});
        // The -1 of the watched case would still produce a report here if the watch had survived
        // the node.
        EXPECT_EQ(statesOver(1), 0u);
    }
}

}  // namespace
}  // namespace animatortest
