// The race camera: its state after construction, the three springs of a race
// step against steps worked out by hand, the edge cases of the race and map
// views in one table, the map bounds from the town's objects, the names the
// map screen uses, and screen points taken to the ground and projected back
// under the null driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CameraTestOptions.h"
#include "CarTestAccess.h"
#include "CarTestOptions.h"
#include "Game/Actors/SceneCache.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RaceCamera.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "SceneFilesFixture.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "zktest/TempFolder.h"

namespace racecameratest {

using tessel::core::vector2df;
using tessel::core::vector2di;
using tessel::core::vector3df;

// One frame at 60 per second, in milliseconds; the springs work in seconds, so a step is
// 0.016666668 s.
constexpr float kStep = 16.666668f;
constexpr int32_t kWidth = 1136;
constexpr int32_t kHeight = 640;
const vector3df kCarStart(1000.0f, 0.0f, 2000.0f);

// Compares component by component, so the tolerance holds per axis and not for the distance
// between the points.
void ExpectNear(const vector3df& actual, const vector3df& expected, float tolerance)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// The camera options, at the sample values.
void SetCameraOptions()
{
    cameratestoptions::SetSampleCameraOptions();
}

// A quick-time event whose type the test sets.
class ScriptedEvent : public QuickTimeEvent {
public:
    explicit ScriptedEvent(Car* car) : QuickTimeEvent(car) {}
    void SetType(int32_t type) { m_type = type; }
};

// A car without a model on a straight along +x, half its maximum speed,
// the camera set up behind it.
struct Rig {
    // The raw pointer has to be taken before the event is moved into the car. SetupForRace() comes
    // last because it snaps the camera to the car's position at that moment; a position set later
    // would leave the springs with a distance to cover. Speed 750 of 1500 gives the ratio of 0.5
    // used in the worked steps further down.
    Rig() : car(0, 0, 0.0f)
    {
        auto owned = std::make_unique<ScriptedEvent>(&car);
        event = owned.get();
        CarTestAccess::SetQuickTimeEvent(car, std::move(owned));
        car.SetSimPosition(kCarStart);
        car.SetHeading(vector3df(1.0f, 0.0f, 0.0f));
        car.SetMaxSpeed(1500.0f);
        car.SetLookAhead(vector3df(100.0f, 0.0f, 0.0f), 0, 0.0f);
        SetAccelerating(true);
        car.SetSpeed(750.0f);
        camera.SetupForRace(&car);
    }

    // The car's own steps decide this; a busy event makes the acceleration
    // step set it without changing the speed.
    void SetAccelerating(bool accelerating)
    {
        const float speed = car.GetSpeed();
        const int32_t type = event->GetType();
        if (accelerating) {
            event->SetType(QuickTimeEvent::kTap);
            car.Accelerate(0.0f);
        } else {
            event->SetType(QuickTimeEvent::kNone);
            car.Decelerate(0.0f, false);
        }
        event->SetType(type);
        car.SetSpeed(speed);
        ASSERT_EQ(car.IsAccelerating(), accelerating);
    }

    // Advances the camera alone. The car stays where it is, so the chase point moves just when a
    // test changes the car.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            camera.UpdateRace(kStep);
        }
    }

    // The car is declared before the camera and therefore destroyed after it, so the camera does
    // not outlive the car it follows. The event pointer does not own anything: the car holds the
    // event, and the pointer is valid as long as the car keeps it.
    Car car;
    ScriptedEvent* event = nullptr;
    RaceCamera camera;
};

// The car's world and data singletons live in a folder of the test's own;
// the scene is a scene manager over the null driver with a 1136 x 640
// screen.
class RaceCameraTest : public ::testing::Test {
protected:
    // The working directory moves to the temporary folder first, so that relative paths used by
    // the singletons end up there. The driver's size and the render target agree on 1136 x 640,
    // which the camera reads when it is constructed.
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
        cartestoptions::SetDrivable();
        SetCameraOptions();
        m_scene.driver->onResize(tessel::core::dimension2di(kWidth, kHeight));
        m_scene.driver->pushRenderTarget(
            new tessel::video::CScreenRenderTarget(m_scene.driver.get(), tessel::core::dimension2di(kWidth, kHeight)));
    }
    // The singletons go while the temporary folder is still the working directory. The old
    // directory is then restored before the fixture's members are destroyed, as the folder should
    // not be current when it is removed.
    void TearDown() override
    {
        SceneCache::DeleteInstance();
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        DataManager::DestroyInstance();
        UserData::DestroyInstance();
        std::filesystem::current_path(m_previous);
    }

    tessel::scene::CCollisionManager& Collision() { return *m_scene.sceneManager->getCollisionManager(); }

    // Declared first and so destroyed last, after the scene that was used inside it.
    zktest::TempFolder m_folder{"race-camera"};
    std::filesystem::path m_previous;
    scenetest::SceneFilesFixture m_scene;
};

TEST_F(RaceCameraTest, ConstructionHangsTheNodeAndLooksAtTheTownCentre)
{
    RaceCamera camera;
    tessel::scene::CCameraSceneNode* node = camera.GetNode().get();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getName(), std::string("cameraObject"));
    EXPECT_EQ(node->getParent(), m_scene.root());
    EXPECT_EQ(m_scene.sceneManager->getActiveCamera().get(), node);

    EXPECT_EQ(camera.GetScreenWidth(), static_cast<uint32_t>(kWidth));
    EXPECT_EQ(camera.GetScreenHeight(), static_cast<uint32_t>(kHeight));
    EXPECT_EQ(camera.GetLookAt(), vector3df(5500.0f, 0.0f, 5500.0f));
    EXPECT_EQ(node->getTarget(), vector3df(5500.0f, 0.0f, 5500.0f));
    EXPECT_EQ(camera.GetAnchor(), vector2df(0.5f, 0.5f));
    EXPECT_EQ(camera.GetFollowedCar(), nullptr);
    EXPECT_EQ(camera.GetLookAtVelocity(), vector3df(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(camera.GetShakeOffset(), vector3df(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(camera.GetFlatBlend(), 0.0f);
    EXPECT_FLOAT_EQ(camera.GetYaw(), 0.0f);
    // Four zeros stand for no bounds: SetTarget() then takes a point as it is.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(camera.GetBounds()[i], 0.0f) << i;
    }

    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 0.9f);
    EXPECT_FLOAT_EQ(node->getFOV(), 0.9f);
    EXPECT_FLOAT_EQ(camera.GetNear(), 10.0f);
    EXPECT_FLOAT_EQ(camera.GetFar(), 20000.0f);
    EXPECT_FLOAT_EQ(node->getNearValue(), 10.0f);
    EXPECT_FLOAT_EQ(node->getFarValue(), 20000.0f);
    EXPECT_FLOAT_EQ(camera.GetViewHeight(), 2500.0f);
    EXPECT_FLOAT_EQ(camera.GetViewDistance(), 2500.0f);
    EXPECT_FLOAT_EQ(camera.GetMinFOV(), 0.4f);
    EXPECT_FLOAT_EQ(camera.GetMaxFOV(), 1.2f);
    EXPECT_FLOAT_EQ(camera.GetFlatFOV(), 0.6f);
    EXPECT_FLOAT_EQ(camera.GetFlatHeight(), 1200.0f);
    EXPECT_FLOAT_EQ(camera.GetQteSpringConstant(), 40.0f);
    // Twice the root of the spring constant is critical damping, about 12.65 for 40: the spring
    // settles as fast as it can without swinging past its target.
    EXPECT_NEAR(camera.GetQteDamping(), 2.0f * std::sqrt(40.0f), 1e-5f);

    // 1 / tan(0.45) = 2.0702 on the diagonal, over the aspect 1136 / 640.
    const tessel::core::matrix4& projection = node->getProjectionMatrix();
    EXPECT_FALSE(node->isOrthogonal());
    const float focal = 1.0f / std::tan(0.45f);
    // A right-handed perspective matrix. The first entry is 2.0702 / 1.775 = 1.1663. The depth
    // entries come from near 10 and far 20000: -(20000 + 10) / (20000 - 10), and -2 x 10 x 20000 /
    // 19990 = -400000 / 19990. The -1 puts the negated view depth into w.
    const float expected[16] = {
        focal / (1136.0f / 640.0f), 0, 0, 0, 0, focal, 0, 0, 0, 0, -20010.0f / 19990.0f, -1, 0, 0,
        -400000.0f / 19990.0f,      0};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(projection[i], expected[i], 1e-4f) << i;
    }

    // Yaw 0: the angles are a = -45 and b = 45 degrees, so the camera sits
    // (2500 / 2, 2500 / 2, -2500 / sqrt 2) from the look-at point.
    const vector3df position(6750.0f, 1250.0f, 5500.0f - 1767.767f);
    ExpectNear(camera.GetStoredPosition(), position, 1e-2f);
    ExpectNear(camera.GetPosition(), position, 1e-2f);
    EXPECT_EQ(node->getUpVector(), vector3df(0.0f, 1.0f, 0.0f));
}

TEST_F(RaceCameraTest, SetupForRaceSnapsToTheCar)
{
    Rig rig;
    RaceCamera& camera = rig.camera;
    EXPECT_EQ(camera.GetFollowedCar(), &rig.car);
    // Compared exactly, not within a tolerance: the look-at point is copied from the car and has
    // not been eased towards it.
    EXPECT_EQ(camera.GetLookAt(), kCarStart);
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 0.9f);
    EXPECT_FLOAT_EQ(camera.GetViewHeight(), 350.0f);
    EXPECT_FLOAT_EQ(camera.GetViewDistance(), 600.0f);
    EXPECT_FLOAT_EQ(camera.GetNode()->getNearValue(), 10.0f);
    EXPECT_FLOAT_EQ(camera.GetNode()->getFarValue(), 20000.0f);
    // (600 / 2, 350 / 2, -600 / sqrt 2) behind and above the car.
    ExpectNear(camera.GetPosition(), kCarStart + vector3df(300.0f, 175.0f, -424.26407f), 1e-2f);
    EXPECT_EQ(camera.GetNode()->getTarget(), kCarStart);

    // A shake offset waits until Apply() brings it to the node. Clearing it needs another Apply()
    // as well, after which the target is exactly the car again, so the shake does not build up in
    // the look-at point.
    camera.SetShakeOffset(vector3df(3.0f, -2.0f, 1.0f));
    camera.Apply();
    EXPECT_EQ(camera.GetNode()->getTarget(), kCarStart + vector3df(3.0f, -2.0f, 1.0f));
    camera.ClearShakeOffset();
    camera.Apply();
    EXPECT_EQ(camera.GetNode()->getTarget(), kCarStart);
}

// s = 0.016666668 s. Plain race, z = 750 / 1500 = 0.5, u = 1/3 so the chase
// point is 20 units ahead:
//   yaw target 7.5: yaw' = 225 s = 3.75, yaw = 3.75 s = 0.0625
//   zoom target 0.95: fov' = 8 x 0.05 s = 0.0066667, fov = 0.9 + fov' s
//   look-at: v = 60 x 20 s = 20, x = 1000 + 20 s
// second step: yaw' = 3.75 + (30 x 7.4375 - 10 x 3.75) s = 6.84375,
//   yaw = 0.0625 + 6.84375 s = 0.1765625.
// A swipe: z = 0.7, yaw target 10.5 (yaw' = 5.25), zoom target 1.01 with the
// event's spring 40: fov' = 40 x 0.11 s = 0.0733333.
// Explicit Euler would leave every value at its start after the first step.
TEST_F(RaceCameraTest, SpringsStepSemiImplicitly)
{
    // The second zoom step follows from the first: 0.95 - 0.9001111 = 0.0498889 is left, so fov' =
    // 0.0066667 + (8 x 0.0498889 - 8 x 0.0066667) s = 0.0124296 and fov = 0.9001111 + 0.0124296 s
    // = 0.9003183. The look-at columns are the same for "one step" and "swipe", because the event
    // changes yaw and zoom but not the chase point.
    const struct {
        const char* name;
        int32_t eventType;
        int steps;
        float yaw, yawVelocity, fov, fovVelocity, lookAtX, lookAtVelocityX;
    } cases[] = {
        {"one step", QuickTimeEvent::kNone, 1, 0.0625f, 3.75f, 0.9001111f, 0.0066666669f, 1000.3333f, 20.0f},
        {"two steps", QuickTimeEvent::kNone, 2, 0.1765625f, 6.84375f, 0.9003183f, 0.01242963f, 1000.9115f, 34.68889f},
        {"swipe", QuickTimeEvent::kSwipe, 1, 0.0875f, 5.25f, 0.9012222f, 0.07333334f, 1000.3333f, 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The springs carry their velocities from step to step, so each row needs a rig that
        // starts at rest.
        Rig rig;
        rig.event->SetType(c.eventType);
        rig.Steps(c.steps);
        const RaceCamera& camera = rig.camera;
        EXPECT_NEAR(camera.GetYaw(), c.yaw, 1e-5f);
        EXPECT_NEAR(camera.GetYawVelocity(), c.yawVelocity, 1e-4f);
        EXPECT_NEAR(camera.GetFieldOfView(), c.fov, 1e-6f);
        EXPECT_NEAR(camera.GetFovVelocity(), c.fovVelocity, 1e-6f);
        EXPECT_NEAR(camera.GetLookAt().X, c.lookAtX, 1e-3f);
        EXPECT_NEAR(camera.GetLookAtVelocity().X, c.lookAtVelocityX, 1e-3f);
        EXPECT_FLOAT_EQ(camera.GetLookAt().Z, kCarStart.Z);
        EXPECT_FLOAT_EQ(camera.GetNode()->getFOV(), camera.GetFieldOfView());
        // Exact, since there is no shake here: what the step computes must reach the node within
        // the same step.
        EXPECT_EQ(camera.GetNode()->getTarget(), camera.GetLookAt());
    }
}

// Yaw and zoom with their velocities, and the look-at point.
struct Springs {
    float yaw, yawVelocity, fov, fovVelocity;
    vector3df lookAt;
};

Springs SpringsOf(const RaceCamera& camera)
{
    return {camera.GetYaw(), camera.GetYawVelocity(), camera.GetFieldOfView(), camera.GetFovVelocity(),
            camera.GetLookAt()};
}

// The velocities must differ from zero beforehand, or a camera that had already come to rest would
// pass as frozen. The values are compared exactly because a frozen spring is not computed at all.
// The look-at point has to have moved, which shows that the freeze leaves the chase running.
void ExpectYawAndZoomHeld(const Springs& before, const RaceCamera& camera)
{
    EXPECT_NE(before.yawVelocity, 0.0f);
    EXPECT_NE(before.fovVelocity, 0.0f);
    EXPECT_EQ(camera.GetYaw(), before.yaw);
    EXPECT_EQ(camera.GetYawVelocity(), before.yawVelocity);
    EXPECT_EQ(camera.GetFieldOfView(), before.fov);
    EXPECT_EQ(camera.GetFovVelocity(), before.fovVelocity);
    EXPECT_NE(camera.GetLookAt(), before.lookAt);
}

TEST_F(RaceCameraTest, EdgeCases)
{
    const float seconds = kStep * 0.001f;
    // A row's check receives a rig of its own, so rows may change the car, the event and the
    // camera freely and can be put in another order.
    struct Row {
        const char* name;
        std::function<void(Rig&)> check;
    };
    const std::vector<Row> rows = {
        {"a car at rest springs the zoom to the race minimum and never caps the look-at",
         [](Rig& rig) {
             // Standing still is not treated like coasting, although neither car accelerates: the
             // coasting row below freezes the zoom, while here it must keep moving.
             rig.SetAccelerating(false);
             rig.car.SetSpeed(0.0f);
             rig.Steps(1);
             // The chase point is 20 units ahead: v = 60 x 20 s = 20 > 1.5 x 0.
             EXPECT_NEAR(rig.camera.GetLookAtVelocity().X, 20.0f, 1e-3f);
             // Together with the first step this makes 600 steps, or 10 s, enough for the zoom to
             // settle.
             rig.Steps(599);
             // The zoom targets fit 0.8 + 0.3 z: 0.95 for z = 0.5, 1.01 for z = 0.7, and 0.8 for a
             // car at rest.
             EXPECT_NEAR(rig.camera.GetFieldOfView(), 0.8f, 1e-4f);
             // The yaw target is proportional to z as well (7.5 at 0.5, 10.5 at 0.7), so at rest
             // it is zero and the yaw does not leave its start.
             EXPECT_FLOAT_EQ(rig.camera.GetYaw(), 0.0f);
         }},
        {"a tap event freezes yaw and zoom with their velocities",
         [](Rig& rig) {
             // Five steps set yaw and zoom moving, which ExpectYawAndZoomHeld() requires.
             rig.Steps(5);
             const Springs before = SpringsOf(rig.camera);
             rig.event->SetType(QuickTimeEvent::kTap);
             rig.Steps(1);
             ExpectYawAndZoomHeld(before, rig.camera);
         }},
        {"a coasting car freezes yaw and zoom with their velocities",
         [](Rig& rig) {
             rig.Steps(5);
             // Taken before the car starts to coast; SetAccelerating() does not step the camera,
             // so the single step after it is the one being judged.
             const Springs before = SpringsOf(rig.camera);
             rig.SetAccelerating(false);
             rig.Steps(1);
             ExpectYawAndZoomHeld(before, rig.camera);
         }},
        {"a heading within 0.05 of the view's axis leaves only the yaw's damping",
         [seconds](Rig& rig) {
             rig.Steps(5);
             const Springs before = SpringsOf(rig.camera);
             // Turned by -45 degrees this heading has x = 0.
             rig.car.SetHeading(vector3df(0.70710678f, 0.0f, -0.70710678f));
             rig.Steps(1);
             // Only the damping of 10 acts: 10 x 0.016666668 is a sixth, so the velocity drops to
             // five sixths. The spring's pull towards a target is absent, and the yaw still moves
             // on with what velocity is left.
             const float velocity = before.yawVelocity - 10.0f * before.yawVelocity * seconds;
             EXPECT_NEAR(rig.camera.GetYawVelocity(), velocity, 1e-5f);
             EXPECT_NEAR(rig.camera.GetYaw(), before.yaw + velocity * seconds, 1e-6f);
         }},
        {"the look-at speed never exceeds 1.5 times the car's",
         [](Rig& rig) {
             rig.car.SetSpeed(10.0f);
             // The chase point is put far away, so that the spring would pull much harder than the
             // limit of 1.5 x 10 = 15 allows.
             rig.car.SetLookAhead(vector3df(5000.0f, 0.0f, 3000.0f), 0, 0.0f);
             for (int i = 0; i < 60; ++i) {
                 rig.Steps(1);
                 // The tiny factor leaves room for the rounding that comes with scaling a vector
                 // to a given length.
                 EXPECT_LE(rig.camera.GetLookAtVelocity().getLength(), 15.0f * 1.000001f) << i;
             }
             // Being at the limit and not just below it shows that the cap was really at work
             // during the loop.
             EXPECT_NEAR(rig.camera.GetLookAtVelocity().getLength(), 15.0f, 1e-3f);
         }},
        {"cleared bounds clamp nothing",
         [](Rig& rig) {
             rig.camera.ClearBounds();
             // The y of 7 is passed through too; the map bounds concern x and z.
             rig.camera.SetTarget(vector3df(-90000.0f, 7.0f, 123456.0f));
             EXPECT_EQ(rig.camera.GetLookAt(), vector3df(-90000.0f, 7.0f, 123456.0f));
         }},
        {"a field of view below the minimum is fully flat",
         [](Rig& rig) {
             // The rig has set up the race view, so the map view's options are loaded again before
             // its limits and flat height are tested.
             rig.camera.LoadViewOptions();
             rig.camera.SetFOV(0.1f);
             EXPECT_FLOAT_EQ(rig.camera.GetFieldOfView(), 0.4f);
             EXPECT_FLOAT_EQ(rig.camera.GetFlatBlend(), 1.0f);
             // The flat height 1200 times cos 45 cos -45.
             EXPECT_NEAR(rig.camera.GetStoredPosition().Y - rig.camera.GetLookAt().Y, 600.0f, 1e-2f);
         }},
        {"a centred anchor gives no offset",
         [](Rig& rig) {
             rig.camera.SetAnchor(vector2df(0.5f, 0.5f));
             // Exact zeros are expected, so a centred anchor leaves no rounding error behind and
             // the focus point is the look-at point itself.
             EXPECT_EQ(rig.camera.GetAnchorOffset(), vector3df(0.0f, 0.0f, 0.0f));
             EXPECT_EQ(rig.camera.GetFocusPoint(), rig.camera.GetLookAt());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        row.check(rig);
    }
}

// Objects at (1000, 2000) and (3000, 500) span x 1000 .. 3000 and z 500 ..
// 2000; the margin makes that -200 .. 4200 and -700 .. 3200.
TEST_F(RaceCameraTest, MapBoundsSpanTheVisibleObjects)
{
    struct Placed {
        vector3df position;
        bool node;
        bool visible;
    };
    const struct {
        const char* name;
        std::vector<Placed> objects;
        // In the order lowest x, highest x, lowest z, highest z. The margin is 1200 on each side:
        // 1000 - 1200 = -200 and 3000 + 1200 = 4200, 500 - 1200 = -700 and 2000 + 1200 = 3200. The
        // hidden object at 90000 must not stretch them.
        float bounds[4];
    } cases[] = {
        {"no object", {}, {0, 0, 0, 0}},
        {"only hidden objects", {{{1000, 0, 2000}, true, false}}, {0, 0, 0, 0}},
        {"objects without models", {{{1000, 0, 2000}, false, true}}, {0, 0, 0, 0}},
        {"visible objects",
         {{{1000, 0, 2000}, true, true}, {{3000, 50, 500}, true, true}, {{90000, 0, -9000}, true, false}},
         {-200, 4200, -700, 3200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TycoonObjectManager* town = TycoonObjectManager::GetInstance();
        // The town is a singleton shared by the rows, so the objects of the previous row are
        // dropped first.
        town->ClearObjects();
        for (const Placed& placed : c.objects) {
            // The object itself is placed at the origin; the positions that make up the bounds are
            // those of the scene nodes.
            TycoonObject* object = town->AddObject(std::make_unique<TycoonObject>("house", vector3df(), 0));
            if (!placed.node) {
                continue;
            }
            boost::intrusive_ptr<tessel::scene::ISceneNode> node(new tessel::scene::CEmptySceneNode());
            node->setPosition(placed.position);
            node->setVisible(placed.visible);
            m_scene.root()->addChild(node.get());
            // No frame is drawn here that would do this, so the absolute position is brought up to
            // date by hand, after the node has its parent.
            node->updateAbsolutePositionRecursive(true, true);
            object->SetSceneNode(node);
        }
        RaceCamera camera;
        // Bounds from before must not survive.
        camera.SetTarget(vector3df(1.0f, 0.0f, 1.0f));
        camera.ComputeBoundsFromTown();
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(camera.GetBounds()[i], c.bounds[i]) << i;
        }
        // Outside on both axes: x is pulled up to the lowest x, -200, and z down to the highest z,
        // 3200, while y keeps its 3. With cleared bounds the point stays as given.
        camera.SetTarget(vector3df(-5000.0f, 3.0f, 9000.0f));
        const bool cleared = c.bounds[0] == c.bounds[1];
        EXPECT_EQ(camera.GetLookAt(),
                  cleared ? vector3df(-5000.0f, 3.0f, 9000.0f) : vector3df(c.bounds[0], 3.0f, c.bounds[3]));
        // Inside the bounds of the last row, so this point passes unchanged whether there are
        // bounds or not.
        camera.SetTarget(vector3df(2000.0f, 0.0f, 1000.0f));
        EXPECT_EQ(camera.GetLookAt(), vector3df(2000.0f, 0.0f, 1000.0f));
    }
}

TEST_F(RaceCameraTest, MapViewZoomsBetweenItsLimits)
{
    RaceCamera camera;
    // The rows run on one camera and build on each other, so their order matters. The wheel rows
    // start from the reset's 0.9: a turn of 2 narrows the view by 0.1 to 0.8, and the opposite
    // turn brings it back. The flat blend runs from 0 at 0.6 to 1 at 0.4, so 0.5 gives (0.6 - 0.5)
    // / (0.6 - 0.4) = 0.5.
    const struct {
        const char* name;
        std::function<void()> act;
        float fov, flatBlend;
    } cases[] = {
        {"above the maximum", [&camera] { camera.SetFOV(5.0f); }, 1.2f, 0.0f},
        {"at the flat limit", [&camera] { camera.SetFOV(0.6f); }, 0.6f, 0.0f},
        {"halfway into the flat view", [&camera] { camera.SetFOV(0.5f); }, 0.5f, 0.5f},
        {"reset", [&camera] { camera.ResetFOV(); }, 0.9f, 0.0f},
        {"wheel in by 2", [&camera] { camera.ZoomByWheel(2.0f); }, 0.8f, 0.0f},
        {"wheel out by 2", [&camera] { camera.ZoomByWheel(-2.0f); }, 0.9f, 0.0f},
        {"the map screen's reset", [&camera] { camera.ApplyFovOption(); }, 0.9f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_NEAR(camera.GetFieldOfView(), c.fov, 1e-6f);
        EXPECT_NEAR(camera.GetFlatBlend(), c.flatBlend, 1e-5f);
        // Each way of zooming has to reach the node at once, without a separate Apply().
        EXPECT_FLOAT_EQ(camera.GetNode()->getFOV(), camera.GetFieldOfView());
    }
}

TEST_F(RaceCameraTest, MapScreenNamesAndFrameUpdate)
{
    RaceCamera camera;
    EXPECT_EQ(camera.GetCameraNode(), camera.GetNode());
    camera.SetScreenAnchor(vector2df(0.25f, 0.75f));
    EXPECT_EQ(camera.GetAnchor(), vector2df(0.25f, 0.75f));
    // Back to the centre, where the anchor adds no offset; the look-at point below can then be
    // compared exactly with the point given to CenterOn().
    camera.SetScreenAnchor(vector2df(0.5f, 0.5f));
    camera.CenterOn(vector3df(4000.0f, 0.0f, 4500.0f));
    EXPECT_EQ(camera.GetLookAt(), vector3df(4000.0f, 0.0f, 4500.0f));
    // The town has no objects in this test, so the bounds come out as zeros and the look-at point
    // set above is not clamped.
    camera.ComputeMapBounds();
    EXPECT_FLOAT_EQ(camera.GetBounds()[0], 0.0f);

    // The frame update applies what is there, shake included, without
    // easing.
    camera.SetShakeOffset(vector3df(5.0f, 0.0f, -5.0f));
    camera.UpdateMapView(16.0f);
    EXPECT_EQ(camera.GetNode()->getTarget(), vector3df(4005.0f, 0.0f, 4495.0f));
    // The shake moves the node and its target by the same amount, so the view shifts without
    // turning, and the look-at point checked next stays free of it.
    EXPECT_EQ(camera.GetNode()->getPosition(), camera.GetStoredPosition() + vector3df(5.0f, 0.0f, -5.0f));
    EXPECT_EQ(camera.GetLookAt(), vector3df(4000.0f, 0.0f, 4500.0f));
}

TEST_F(RaceCameraTest, DestructionRemovesTheNode)
{
    // This reference keeps the node alive after the camera is gone, so that its parent can still
    // be examined.
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> node;
    {
        RaceCamera camera;
        node = camera.GetNode();
        EXPECT_EQ(node->getParent(), m_scene.root());
    }
    EXPECT_EQ(node->getParent(), nullptr);
    // The scene manager must let go of the camera too; otherwise it would keep drawing through a
    // node that is no longer in the scene.
    EXPECT_EQ(m_scene.sceneManager->getActiveCamera().get(), nullptr);
}

// A ground point projects back onto the screen point it came from, within
// the pixel the projection rounds to.
TEST_F(RaceCameraTest, ScreenToGroundProjectsBack)
{
    Rig rig;
    RaceCamera& camera = rig.camera;
    // The first point is the centre of the screen. The points keep to the centre or the lower
    // half, where the rays run down to the ground: the camera looks about 18.6 degrees down but
    // sees 25.8 degrees to either side of that vertically, so the top edge lies above the horizon.
    // The last row uses a plane 25 units up.
    const struct {
        vector2di screen;
        float height;
    } cases[] = {
        {{568, 320}, 0.0f}, {{100, 500}, 0.0f}, {{1000, 600}, 0.0f}, {{300, 400}, 0.0f}, {{700, 450}, 25.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.X << ", " << c.screen.Y << " at " << c.height);
        const vector3df ground = camera.ScreenToGround(c.screen, c.height);
        EXPECT_NEAR(ground.Y, c.height, 1e-2f);
        vector2di back;
        Collision().getScreenCoordinates(back, ground, camera.GetNode().get());
        // Two names for one projection, which must agree to the pixel; the comparison with the
        // original point below allows for rounding.
        EXPECT_EQ(back, Collision().getScreenPointFromPosition(ground, camera.GetNode().get()));
        EXPECT_LE(std::abs(back.X - c.screen.X), 1);
        EXPECT_LE(std::abs(back.Y - c.screen.Y), 1);
    }
    // The ray is the collision manager's, under both its names.
    const tessel::core::line3df ray = camera.GetScreenRay(vector2di(300, 400));
    EXPECT_EQ(ray, Collision().getRayFromScreenPoint(vector2di(300, 400), camera.GetNode().get()));
    EXPECT_EQ(ray, Collision().getRayFromScreenCoordinates(vector2di(300, 400), camera.GetNode().get()));
}

// With the anchor at a quarter across and three quarters down, a focused
// point is drawn there and is the focus point.
TEST_F(RaceCameraTest, FocusShowsThePointAtTheAnchor)
{
    RaceCamera camera;
    camera.SetAnchor(vector2df(0.25f, 0.75f));
    const vector3df point(5000.0f, 0.0f, 6000.0f);
    camera.FocusOn(point);
    // With the anchor off centre, the camera has to aim beside the point to have it drawn at the
    // anchor.
    EXPECT_NE(camera.GetLookAt(), point);
    ExpectNear(camera.GetFocusPoint(), point, 0.5f);
    vector2di shown;
    camera.GetScreenRay(vector2di(0, 0));
    Collision().getScreenCoordinates(shown, point, camera.GetNode().get());
    // A quarter of 1136 is 284 and three quarters of 640 are 480.
    EXPECT_LE(std::abs(shown.X - 284), 1);
    EXPECT_LE(std::abs(shown.Y - 480), 1);
}

}  // namespace racecameratest
