// The high-detail vehicle: its own geometry, the clip player's crossfade,
// darkness, drop shadows and unloading.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/DialogVehicle.h"
#include "MenuVehicleStage.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/scene/CShadowProjectionSceneNode.h"
#include "tessel/scene/IMeshSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"

namespace hirescartest {

using menuvehiclestage::kClipNames;
using tessel::scene::ISceneNode;
using NodeList = std::vector<boost::intrusive_ptr<ISceneNode>>;

// Not a number on purpose. As an expected height it means "skip the check"; as a measured height
// it makes the check fail, since no comparison with it holds.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

NodeList SkinnedMeshNodes(ISceneNode* root)
{
    // A null root gives an empty list, so a model that did not load fails the callers' check on
    // the count instead of being followed.
    NodeList nodes;
    if (root != nullptr) {
        root->getSceneNodesFromType(tessel::collada::ESNT_COLLADA_SKINNED_MESH, nodes);
    }
    return nodes;
}

float BodyHeight(const DialogVehicle& vehicle)
{
    // The vehicle has to be loaded, because its scene node is used without a check. A missing bone
    // gives kAny, which fails a height check.
    ISceneNode* body = vehicle.GetSceneNode()->getSceneNodeFromName("Bn_bodyRoll_05").get();
    return body != nullptr ? body->getPosition().Y : kAny;
}

class HiResCarTest : public menuvehiclestage::MenuVehicleStageTest {};

// Loads one file in two ways and compares who owns the working geometry. The default factory is
// the counterpart that shows the sharing flag can be true for this very file.
TEST_F(HiResCarTest, SkinnedMeshesOfTheVehicleFactoryKeepTheirOwnGeometry)
{
    BuildVehicle("TEST");
    std::unique_ptr<DialogVehicle> vehicle = MakeVehicle("TEST");
    ASSERT_TRUE(vehicle->IsLoaded());
    // The same file through the engine's default factory, which shares.
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> shared =
        tessel::collada::CColladaDatabase::constructScene("TEST_high.bdae", m_driver.get(), nullptr);
    ASSERT_TRUE(shared);
    const struct {
        const char* what;
        ISceneNode* root;
        bool sharing;
    } cases[] = {
        {"the vehicle's factory", vehicle->GetSceneNode(), false},
        {"the default factory", shared.get(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NodeList nodes = SkinnedMeshNodes(c.root);
        ASSERT_EQ(nodes.size(), 2u) << "body and cabin";
        for (const auto& node : nodes) {
            auto* meshNode = dynamic_cast<tessel::scene::IMeshSceneNode*>(node.get());
            ASSERT_NE(meshNode, nullptr);
            // The node gives its mesh through the general mesh interface, so the cast is needed to
            // ask about the buffer, and it also proves that the mesh is a skinned one.
            auto* skinned = dynamic_cast<tessel::collada::CColladaSkinnedMesh*>(meshNode->getMesh().get());
            ASSERT_NE(skinned, nullptr);
            EXPECT_EQ(skinned->isSharingProcessBuffer(), c.sharing);
        }
    }
}

// The clip player over time: each step plays a slot or runs a frame (the
// vehicle, then the scene), then checks the clip's weight in the blend
// (the frozen pose has the rest), the current slot and the body's height,
// which tells the clips apart (see the fixture).
TEST_F(HiResCarTest, TheClipPlayerFadesOverTheFrozenPose)
{
    // One row serves for both kinds of step. A play step uses loop, blend and value as arguments;
    // a frame step uses value as its time and slot as the expected result.
    struct Step {
        bool play;
        int32_t slot;  // played, or expected after the step
        bool loop;
        bool blend;
        float value;  // blend time (s) to play, dt (ms) for a frame
        float clipWeight;
        float bodyY;  // kAny: not checked
    };
    // The height is left unchecked after a play step; the frame that follows checks the pose.
    const auto play = [](int32_t slot, bool loop, bool blend, float time, float weight) {
        return Step{true, slot, loop, blend, time, weight, kAny};
    };
    const auto frame = [](float dt, int32_t slot, float weight, float y) {
        return Step{false, slot, false, false, dt, weight, y};
    };
    DialogVehicle::ClipNames withoutTalking = kClipNames;
    // A name that matches no clip, so slot 5 exists but has nothing to play. The cases keep
    // references to the name lists, so this one has to outlive them.
    withoutTalking[5] = "no_such_clip";
    // After 100 ms of a 0.3 s blend the clip has a third of the weight. The frozen pose is at 10
    // and listening at 30, so the body is at 10 + 20 / 3, about 16.67. After 350 ms the weight
    // stays at 1. In the stretched blend, 50 ms of 0.1 s gives 0.5 and a height of 20. In the
    // second switch the frozen pose is the 20 reached so far, so halfway to 40 is 30.
    const float third = 1.0f / 3.0f;
    const struct {
        const char* what;
        const DialogVehicle::ClipNames& names;
        std::vector<Step> steps;
    } cases[] = {
        {"a blend of 0.3 s from the intro's first pose into listening",
         kClipNames,
         {play(1, false, false, 0.3f, 1), frame(0, 1, 1, 10), play(3, true, true, 0.3f, 0), frame(0, 3, 0, 10),
          frame(100, 3, third, 10 + 20 * third), frame(100, 3, 2 * third, 10 + 40 * third), frame(150, 3, 1, 30),
          frame(100, 3, 1, 30)}},
        {"a shorter blend is stretched to 0.1 s",
         kClipNames,
         {play(1, false, false, 0.3f, 1), frame(0, 1, 1, 10), play(3, true, true, 0.05f, 0), frame(50, 3, 0.5f, 20),
          frame(50, 3, 1, 30)}},
        {"without a blend the clip shows at once",
         kClipNames,
         {play(1, false, false, 0.3f, 1), frame(0, 1, 1, 10), play(3, true, false, 0.3f, 1), frame(0, 3, 1, 30)}},
        {"a second blended switch right after the first starts from the pose blended so far",
         kClipNames,
         {play(1, false, false, 0.3f, 1), frame(0, 1, 1, 10), play(3, true, true, 0.3f, 0), frame(150, 3, 0.5f, 20),
          play(5, true, true, 0.3f, 0), frame(0, 5, 0, 20), frame(150, 5, 0.5f, 30), frame(150, 5, 1, 40)}},
        {"a slot without a clip stops animating with slot 0",
         withoutTalking,
         {play(1, false, false, 0.3f, 1), frame(500, 1, 1, 15), play(5, true, true, 0.3f, 0), frame(0, 0, 0, 15),
          frame(500, 0, 0, 15)}},
    };
    BuildVehicle("TEST");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new vehicle for each case, so no pose, weight or current slot carries over from the
        // case before.
        std::unique_ptr<DialogVehicle> vehicle = MakeVehicle("TEST", c.names);
        ASSERT_TRUE(vehicle->IsLoaded());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            if (s.play) {
                // The call must return whether the slot has a clip, so the missing one gives
                // false. The weights are still checked after it: 0 for the clip and 1 for the
                // frozen pose.
                EXPECT_EQ(vehicle->PlayAnimation(s.slot, s.loop, s.blend, s.value), vehicle->GetClipIndex(s.slot) >= 0);
            } else {
                Frame(*vehicle, s.value);
                // After the missing clip the expected slot is 0, not the 5 that was asked for, and
                // the body stays at 15 however much time passes.
                EXPECT_EQ(vehicle->GetCurrentClipSlot(), s.slot);
            }
            EXPECT_NEAR(vehicle->GetClipWeight(), s.clipWeight, 1e-5);
            // The two weights have to add up to 1 after each step, or the blended pose would be
            // scaled.
            EXPECT_NEAR(vehicle->GetSnapshotWeight(), 1 - s.clipWeight, 1e-5);
            if (!std::isnan(s.bodyY)) {
                EXPECT_NEAR(BodyHeight(*vehicle), s.bodyY, 1e-3);
            }
        }
    }
}

TEST_F(HiResCarTest, ADropShadowHangsUnderEverySkinnedMesh)
{
    BuildVehicle("TEST");
    std::unique_ptr<DialogVehicle> vehicle = MakeVehicle("TEST");
    ASSERT_TRUE(vehicle->IsLoaded());
    // Set before the shadows are made, because their ground plane is checked against this height.
    vehicle->SetBasePosition(tessel::core::vector3df(3, 5, 7));
    vehicle->CreateDropShadows();
    const NodeList meshes = SkinnedMeshNodes(vehicle->GetSceneNode());
    ASSERT_EQ(meshes.size(), 2u);
    for (const auto& mesh : meshes) {
        SCOPED_TRACE(mesh->getName());
        std::vector<ISceneNode*> shadows;
        {
            // The read lock is held just for the walk over the child list. The pointers are used
            // after it, which works because nothing in this test changes the tree in between.
            tessel::scene::SSceneGraphReadLock lock;
            for (ISceneNode& child : mesh->getChildren()) {
                shadows.push_back(&child);
            }
        }
        ASSERT_EQ(shadows.size(), 1u);
        auto* shadow = dynamic_cast<tessel::scene::CShadowProjectionSceneNode*>(shadows[0]);
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->getName(), "TEST_shadow");
        EXPECT_EQ(shadow->getShadowColor(), tessel::video::SColor(250, 0, 0, 0));
        // Each shadow must be cast by the mesh it hangs under, so body and cabin each have their
        // own.
        EXPECT_EQ(shadow->getCaster(), mesh.get());
        EXPECT_TRUE(shadow->isVisible());
        // The ground through the base height, lowered by the bias.
        EXPECT_EQ(shadow->getPlane().Normal, tessel::core::vector3df(0, 1, 0));
        // The height 5 and the bias 0.1 give -5.1. The 3 and 7 of the base position play no part,
        // since the normal points straight up.
        EXPECT_NEAR(shadow->getPlane().D, -5.0f - 0.1f, 1e-6);
    }
}

TEST_F(HiResCarTest, UnloadTakesTheModelOffItsParentAndIsHarmlessAgain)
{
    BuildVehicle("TEST");
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "loaded" : "never loaded");
        // No vehicle is built under the name "NONE", so this one stays unloaded and Unload runs on
        // an object that has nothing to give up.
        std::unique_ptr<DialogVehicle> vehicle = MakeVehicle(loaded ? "TEST" : "NONE");
        ASSERT_EQ(vehicle->IsLoaded(), loaded);
        // An own reference, so the model outlives Unload and its parent can still be looked at. It
        // is empty when nothing was loaded.
        const boost::intrusive_ptr<ISceneNode> model = vehicle->GetSceneNode();
        // The second round runs on a vehicle that is already unloaded and must leave the same
        // empty state.
        for (int round = 0; round < 2; ++round) {
            vehicle->Unload();
            EXPECT_FALSE(vehicle->IsLoaded());
            EXPECT_EQ(vehicle->GetSceneNode(), nullptr);
            EXPECT_EQ(vehicle->GetAnimator(), nullptr);
            EXPECT_EQ(vehicle->GetClipSet(), nullptr);
            EXPECT_EQ(vehicle->GetBlendGroup(), nullptr);
            EXPECT_EQ(vehicle->GetParentNode(), nullptr);
        }
        vehicle.reset();
        // Checked after the vehicle itself is destroyed, so neither Unload nor the destructor may
        // leave a node on the stage.
        EXPECT_FALSE(m_stage->hasChildren());
        if (model) {
            // Not handed to the scene cache, which would have kept it.
            EXPECT_EQ(model->getParent(), nullptr);
        }
    }
}

}  // namespace hirescartest
