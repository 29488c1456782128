// The dialogue and carousel vehicle: its animation states, its shadow plane
// and a vehicle whose files are missing.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/DialogVehicle.h"
#include "MenuVehicleStage.h"
#include "bdae/MenuVehicleEffect.h"
#include "bdae/Writer.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/ISceneNode.h"

namespace dialogvehicletest {

using menuvehiclestage::kClipNames;
using tessel::scene::ISceneNode;

// NaN compares unequal even to itself, so the checks must ask std::isnan and never compare with
// ==. BodyHeight also returns it for a missing joint, and EXPECT_NEAR against a real height then
// fails instead of passing by luck.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

// Reads in binary so that the text arrives byte for byte. A file that cannot be opened raises no
// error here: nothing is inserted and the result is an empty string.
std::string ReadKitModel(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the joint's position relative to its parent, so the height comes from the clips and not
// from where the stage stands. The scene node is dereferenced unchecked: call this only on a
// loaded vehicle, which is why the steps after an unload carry kAny.
float BodyHeight(const DialogVehicle& vehicle)
{
    ISceneNode* body = vehicle.GetSceneNode()->getSceneNodeFromName("Bn_bodyRoll_05").get();
    return body != nullptr ? body->getPosition().Y : kAny;
}

// Each value stands for one call in Run. The carousel intro, reset and unload take no argument, so
// their steps carry a placeholder 0.
enum class Op { kIntro, kTalk, kListen, kCarouselIntro, kCarouselIdle, kFrame, kReset, kUnload };

struct Step {
    Op op;
    // The intro reads this as left; talking, listening and the carousel idle read it as force. The
    // later loops take their side from the intro: after a left intro an unforced talking request
    // ends in slot 5, after a right one in slot 6.
    float arg;  // the flag (left, force) or the frame's dt in ms
    // As the table uses them: 0 not loaded, 1 idle, 2 intro, 3 and 4 intro with talking or
    // listening waiting, 5 talking, 6 listening, 7 carousel intro, 8 the same with the idle
    // waiting, 9 carousel idle.
    int32_t state;
    // 0 means nothing plays. Slots 1 and 2 are the left and right intro, 3 and 4 the listening
    // loops, 5 and 6 the talking loops, 7 and 8 the carousel intro and idle.
    int32_t slot;
    float clipWeight;  // kAny: not checked
    float bodyY;       // kAny: not checked
};

class DialogVehicleTest : public menuvehiclestage::MenuVehicleStageTest {
protected:
    void Run(DialogVehicle& vehicle, const Step& s) const
    {
        // One float serves both meanings: the requests see only zero or non-zero, while a frame
        // passes the number on as its length.
        const bool flag = s.arg != 0.0f;
        switch (s.op) {
        case Op::kIntro:
            vehicle.StartIntro(flag);
            break;
        case Op::kTalk:
            vehicle.StartTalking(flag);
            break;
        case Op::kListen:
            vehicle.StartListening(flag);
            break;
        case Op::kCarouselIntro:
            vehicle.StartCarouselIntro();
            break;
        case Op::kCarouselIdle:
            vehicle.StartCarouselIdle(flag);
            break;
        case Op::kFrame:
            Frame(vehicle, s.arg);
            break;
        case Op::kReset:
            vehicle.Reset();
            break;
        case Op::kUnload:
            vehicle.Unload();
            break;
        }
    }
};

// Each case a fresh vehicle (state 1, nothing playing) and a list of
// requests and frames; after each: the state, the slot playing, the clip's
// weight in the blend and the body's height (the fixture's clips each hold
// a height of their own).
TEST_F(DialogVehicleTest, TheAnimationStates)
{
    // In the first case the left intro lifts the body from 10 to 20 in 1000 ms, so 500 ms give 15
    // and 1100 ms stop at 20. The frame that reaches the end keeps the waiting state; the next one
    // switches with weight 0. After 150 of the 300 ms the weight is 0.5 and the height 20 + 0.5 *
    // (40 - 20) = 30.
    const struct {
        const char* what;
        // The steps build on each other: inserting or removing one shifts the clip time, and with
        // it the expected values of the steps after it.
        std::vector<Step> steps;
    } cases[] = {
        {"a talking request during the intro waits for its end, then crossfades 0.3 s into the loop",
         {{Op::kIntro, 1, 2, 1, 1, kAny},
          {Op::kFrame, 0, 2, 1, 1, 10},
          {Op::kTalk, 0, 3, 1, 1, 10},
          {Op::kFrame, 500, 3, 1, 1, 15},
          {Op::kFrame, 600, 3, 1, 1, 20},  // the intro stops at its end
          {Op::kFrame, 100, 5, 5, 0, 20},
          {Op::kFrame, 150, 5, 5, 0.5f, 30},
          {Op::kFrame, 150, 5, 5, 1, 40},
          {Op::kFrame, 1000, 5, 5, 1, 40}}},
        {"a talking request when the intro stands exactly at its end switches at once",
         {{Op::kIntro, 0, 2, 2, 1, kAny},
          {Op::kFrame, 500, 2, 2, 1, 16},
          {Op::kFrame, 500, 2, 2, 1, 21},
          {Op::kTalk, 0, 5, 6, 0, 21},
          {Op::kFrame, 300, 5, 6, 1, 41}}},
        {"a listening request waits for the intro too",
         {{Op::kIntro, 0, 2, 2, 1, kAny},
          {Op::kListen, 0, 4, 2, 1, kAny},
          {Op::kFrame, 1100, 4, 2, 1, 21},
          {Op::kFrame, 0, 6, 4, 0, 21},
          {Op::kFrame, 300, 6, 4, 1, 31}}},
        {"during a listening loop talking switches at once",
         {{Op::kIntro, 1, 2, 1, 1, kAny},
          {Op::kListen, 1, 6, 3, 0, kAny},
          {Op::kFrame, 300, 6, 3, 1, 30},
          {Op::kTalk, 0, 5, 5, 0, 30},
          {Op::kFrame, 300, 5, 5, 1, 40},
          {Op::kListen, 0, 6, 3, 0, 40}}},
        {"a carousel idle request waits for the end of the carousel intro",
         {{Op::kCarouselIntro, 0, 7, 7, 1, kAny},
          {Op::kCarouselIdle, 0, 8, 7, 1, kAny},
          {Op::kFrame, 600, 8, 7, 1, 80},
          {Op::kFrame, 700, 8, 7, 1, 90},
          {Op::kFrame, 0, 9, 8, 0, 90},
          {Op::kFrame, 300, 9, 8, 1, 0}}},
        {"a forced carousel idle right after the carousel intro starts crossfades from its first pose",
         {{Op::kCarouselIntro, 0, 7, 7, 1, kAny},
          {Op::kFrame, 0, 7, 7, 1, 70},
          {Op::kCarouselIdle, 1, 9, 8, 0, 70},
          {Op::kFrame, 0, 9, 8, 0, 70},
          {Op::kFrame, 150, 9, 8, 0.5f, 35},
          {Op::kFrame, 150, 9, 8, 1, 0}}},
        {"reset stops the clip and hides the vehicle; unload forgets everything",
         {{Op::kIntro, 1, 2, 1, 1, kAny},
          {Op::kFrame, 300, 2, 1, 1, 13},
          {Op::kReset, 0, 1, 0, 1, kAny},
          {Op::kTalk, 1, 5, 5, 0, kAny},
          {Op::kUnload, 0, 0, 0, kAny, kAny},
          {Op::kIntro, 1, 0, 0, kAny, kAny},
          {Op::kFrame, 300, 0, 0, kAny, kAny}}},
    };
    // The files have to exist before MakeVehicle runs, since a vehicle made without them stays in
    // the not loaded state and the first assertion in the loop would stop the test.
    BuildVehicle("TEST");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<DialogVehicle> vehicle = MakeVehicle("TEST");
        ASSERT_EQ(vehicle->GetState(), DialogVehicle::kIdle);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            Run(*vehicle, s);
            EXPECT_EQ(vehicle->GetState(), s.state);
            EXPECT_EQ(vehicle->GetCurrentClipSlot(), s.slot);
            if (!std::isnan(s.clipWeight)) {
                // After a reset the weight is expected to be 1 although no clip plays: the blend
                // is not left half way.
                EXPECT_NEAR(vehicle->GetClipWeight(), s.clipWeight, 1e-5);
            }
            if (!std::isnan(s.bodyY)) {
                EXPECT_NEAR(BodyHeight(*vehicle), s.bodyY, 1e-3);
            }
            if (s.op == Op::kReset) {
                // Reset only hides the node and keeps it, so it can still be asked here; after an
                // unload the steps make no such query.
                EXPECT_FALSE(vehicle->GetSceneNode()->isVisible());
            }
        }
    }
}

TEST_F(DialogVehicleTest, WithoutItsFilesAVehicleStaysUnloadedAndEveryOperationReturnsEarly)
{
    // The plane's own file is present, so the missing plane checked below comes from the vehicle
    // not being loaded and not from a missing plane file.
    BuildShadowPlane();
    // Only the model is written, without the matching _high_ani file, so this name covers a
    // vehicle that has its meshes but no clips.
    Build(menuvehiclestage::kVehicleDescription, "CLIPLESS_high.bdae");
    for (const char* name : {"NOTHING", "CLIPLESS"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<DialogVehicle> vehicle = MakeVehicle(name);
        // Load returns true even when it finds nothing, so its result does not tell whether the
        // vehicle can be used; GetState or IsLoaded does.
        EXPECT_TRUE(vehicle->Load(name, kClipNames, true));
        EXPECT_EQ(vehicle->GetState(), DialogVehicle::kNotLoaded);
        EXPECT_EQ(vehicle->GetSceneNode(), nullptr);
        EXPECT_EQ(vehicle->GetAnimator(), nullptr);
        EXPECT_FALSE(vehicle->PlayAnimation(1, false, false, 0.3f));
        vehicle->StartIntro(true);
        vehicle->StartTalking(true);
        vehicle->StartListening(true);
        vehicle->StartCarouselIntro();
        vehicle->StartCarouselIdle(true);
        vehicle->Reset();
        vehicle->AttachShadowPlane("vertex_shadowplane.bdae", "root", "Bn_bodyRoll_05");
        vehicle->SwitchMaterialVariant("Korvale_NO_REFLECTION");
        vehicle->SetDarkness(0.5f);
        vehicle->CreateDropShadows();
        Frame(*vehicle, 100);
        vehicle->Unload();
        EXPECT_EQ(vehicle->GetState(), DialogVehicle::kNotLoaded);
        EXPECT_EQ(vehicle->GetCurrentClipSlot(), 0);
        EXPECT_EQ(vehicle->GetShadowPlane(), nullptr);
        // Matters most for CLIPLESS, whose model file does exist: a load that gives up half way
        // must leave no node behind on the stage.
        EXPECT_FALSE(m_stage->hasChildren());
    }
    // Nor does a vehicle that was never given a scene manager.
    BuildVehicle("TEST");
    // The files for TEST have just been built, so the only thing this vehicle lacks is the scene
    // manager.
    DialogVehicle orphan;
    EXPECT_TRUE(orphan.Load("TEST", kClipNames, true));
    EXPECT_FALSE(orphan.IsLoaded());
    EXPECT_EQ(orphan.GetSceneNode(), nullptr);
}

// The plane follows the reference node ("root", turned 70 degrees, which
// also turns the body joint the plane hangs under) except for its own yaw: "BRUNDT" keeps it, "KORVALE" always turns by
// -40, the others by the offset (0 in dialogues, 40 in the carousel).
TEST_F(DialogVehicleTest, TheShadowPlaneTurnsWithTheReferenceNode)
{
    // The offset is subtracted from the reference node's 70 degrees: HASK with 40 ends at 70 - 40
    // = 30. KORVALE reaches the same 30 with either offset, and BRUNDT stays at 70 with both.
    const struct {
        const char* name;
        float offset;
        float yaw;
    } cases[] = {
        {"BRUNDT", 0, 70},   {"BRUNDT", 40, 70}, {"KORVALE", 0, 30},
        {"KORVALE", 40, 30}, {"HASK", 0, 70},    {"HASK", 40, 30},
    };
    BuildShadowPlane();
    for (const char* name : {"BRUNDT", "KORVALE", "HASK"}) {
        BuildVehicle(name);
    }
    // A stage away from the origin: the plane's place is in world space.
    m_stage->setPosition(tessel::core::vector3df(300, 20, -50));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " offset " + std::to_string(c.offset));
        std::unique_ptr<DialogVehicle> vehicle = MakeVehicle(c.name);
        ASSERT_TRUE(vehicle->IsLoaded());
        EXPECT_EQ(vehicle->GetShadowYawOffset(), 0.0f);
        vehicle->SetShadowYawOffset(c.offset);
        m_sceneManager->update(0);
        vehicle->AttachShadowPlane("vertex_shadowplane.bdae", "root", "Bn_bodyRoll_05");
        ISceneNode* plane = vehicle->GetShadowPlane();
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(plane->getParent(), vehicle->GetAttachNode());
        ASSERT_NE(vehicle->GetReferenceNode(), nullptr);
        EXPECT_EQ(vehicle->GetReferenceNode()->getName(), "root");
        // A frame of zero length runs the vehicle's update without moving time on, so the plane is
        // measured against a body that has not been animated further.
        Frame(*vehicle, 0);
        // Placed in world space: its absolute transformation, the scale
        // taken out of the rotation.
        tessel::core::matrix4 placed = plane->getAbsoluteTransformation();
        const tessel::core::vector3df scale = placed.getScale();
        // Keeps the divisions below from dividing by zero, and also catches a plane mirrored along
        // one axis, whose product would be negative.
        ASSERT_GT(scale.X * scale.Y * scale.Z, 0);
        // Brings each row of the rotation part back to unit length, since the angles are wanted
        // from a pure rotation. The translation is still read from this matrix further down, so
        // this step must leave it alone.
        placed.scaleRows(tessel::core::vector3df(1 / scale.X, 1 / scale.Y, 1 / scale.Z));
        const tessel::core::vector3df degrees = placed.getRotationDegrees();
        // std::remainder folds the angle into -180 to 180, so 359.9999 counts as -0.0001 and not
        // as almost a full turn.
        EXPECT_NEAR(std::remainder(degrees.X, 360.0f), 0, 1e-3);
        EXPECT_NEAR(std::remainder(degrees.Z, 360.0f), 0, 1e-3);
        // Equal headings may be reported a full turn apart: -290 against an expected 70 differs by
        // -360, which folds to 0.
        EXPECT_NEAR(std::remainder(degrees.Y - c.yaw, 360.0f), 0, 1e-3);
        // On the ground at the reference node's height, under the body.
        const tessel::core::vector3df body = vehicle->GetAttachNode()->getAbsolutePosition();
        const tessel::core::vector3df at = placed.getTranslation();
        EXPECT_NEAR(at.X, body.X, 1e-3);
        EXPECT_NEAR(at.Y, vehicle->GetReferenceNode()->getAbsolutePosition().Y, 1e-3);
        EXPECT_NEAR(at.Z, body.Z, 1e-3);
        // Stretched from its unit square to the vehicle's size (some hundred
        // units across), flat.
        EXPECT_GT(scale.X, 100);
        EXPECT_NEAR(scale.Y, 1, 1e-4);
        EXPECT_GT(scale.Z, 100);
    }
}

// The plane is still loaded when neither node name is found, but it gets no parent and stays at
// the origin.
TEST_F(DialogVehicleTest, MissingNodesLeaveTheShadowPlaneUnplaced)
{
    BuildShadowPlane();
    BuildVehicle("TEST");
    std::unique_ptr<DialogVehicle> vehicle = MakeVehicle("TEST");
    ASSERT_TRUE(vehicle->IsLoaded());
    vehicle->AttachShadowPlane("vertex_shadowplane.bdae", "no_reference", "no_attach");
    ASSERT_NE(vehicle->GetShadowPlane(), nullptr);
    EXPECT_EQ(vehicle->GetShadowPlane()->getParent(), nullptr);
    EXPECT_EQ(vehicle->GetShadowPlane()->getPosition(), tessel::core::vector3df(0, 0, 0));
    // Updating has to cope with the absent nodes as well: a frame must neither fail nor move the
    // plane.
    Frame(*vehicle, 100);
    EXPECT_EQ(vehicle->GetShadowPlane()->getPosition(), tessel::core::vector3df(0, 0, 0));
}

// The kit's own menu vehicles, as the sample data holds them: every clip
// slot finds its clip, and the shadow plane hangs under the body joint the
// managers name for each model.
TEST_F(DialogVehicleTest, TheKitsVehiclesFindEveryClipAndTheirShadowNodes)
{
    const std::vector<uint8_t> effect = bdae::writePackage(bdae::buildResource(bdae::menuVehicleEffect()));
    // The string is built from a pair of iterators, so zero bytes inside the package do not cut it
    // short.
    m_folder.Write(bdae::kMenuVehicleEffectFile, std::string(effect.begin(), effect.end()));
    const std::string models = std::string(MODELKIT_MODELS) + "/";
    Build(ReadKitModel(models + "vertex_shadowplane.json"), "vertex_shadowplane.bdae");
    const struct {
        const char* name;
        const char* model;
        const char* reference;
        const char* attach;
        const char* badge;
    } cases[] = {
        {"KORVALE", "menu_vehicle.json", "root", "Bn_bodyRoll_05", "Bn_wheelFront_L"},
        {"BRUNDT", "menu_vehicle_brundt.json", "brundt_root", "Ctrl_Center", "tire00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string description = ReadKitModel(models + c.model);
        Build(description, std::string(c.name) + "_high.bdae");
        // The same description is built twice, once with its meshes as the model and once without
        // them as the animation file, so the joint names in both agree.
        Build(description, std::string(c.name) + "_high_ani.bdae", "--no-meshes");
        std::unique_ptr<DialogVehicle> vehicle = MakeVehicle(c.name);
        ASSERT_TRUE(vehicle->IsLoaded());
        // Slot 0 stands for no clip, so it has no index and the loop below starts at 1.
        EXPECT_EQ(vehicle->GetClipIndex(0), -1);
        std::vector<int16_t> indices;
        for (int32_t slot = 1; slot < DialogVehicle::kClipSlotCount; ++slot) {
            EXPECT_GE(vehicle->GetClipIndex(slot), 0) << kClipNames[static_cast<size_t>(slot)];
            indices.push_back(vehicle->GetClipIndex(slot));
        }
        std::sort(indices.begin(), indices.end());
        // Sorting puts equal indices side by side, and std::unique returns the end only if it
        // found no such pair. Indices 1, 2, 2 would return an earlier position, showing two slots
        // sharing a clip.
        EXPECT_EQ(std::unique(indices.begin(), indices.end()), indices.end()) << "one clip per slot";
        vehicle->AttachShadowPlane("vertex_shadowplane.bdae", c.reference, c.attach);
        ASSERT_NE(vehicle->GetShadowPlane(), nullptr);
        // Needed before the comparison below: an unplaced plane has a null parent, which would
        // equal a null attach node and let the check pass.
        ASSERT_NE(vehicle->GetAttachNode(), nullptr);
        EXPECT_EQ(vehicle->GetShadowPlane()->getParent(), vehicle->GetAttachNode());
        EXPECT_NE(vehicle->GetReferenceNode(), nullptr);
        EXPECT_NE(vehicle->GetSceneNode()->getSceneNodeFromName(c.badge), nullptr);
        // The intro plays through into the listening loop.
        vehicle->StartIntro(true);
        // Not forced, so the request waits for the intro to finish instead of cutting it off.
        vehicle->StartListening(false);
        // At most 80 frames of 16 ms, or 1280 ms, so an intro that never ends fails the check
        // below instead of hanging the test.
        for (int frame = 0; frame < 80 && vehicle->GetState() != DialogVehicle::kListening; ++frame) {
            Frame(*vehicle, 16);
        }
        EXPECT_EQ(vehicle->GetState(), DialogVehicle::kListening);
        // Slot 3 is the left listening loop, which follows from the intro having been started with
        // left set.
        EXPECT_EQ(vehicle->GetCurrentClipSlot(), 3);
    }
}

}  // namespace dialogvehicletest
