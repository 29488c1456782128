// The town camera over the null driver with an injected engine clock: the
// bounds, the zoom range, the distance through the change height, pinches,
// the outro, release inertia, the saved state, the projection and the
// option values that once divided by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "CarTestOptions.h"
#include "Core/Easing.h"
#include "Core/GameClock.h"
#include "Game/Actors/TycoonCamera.h"
#include "Game/Town/TycoonMapManager.h"
#include "SceneFilesFixture.h"
#include "TownCameraTestOptions.h"
#include "tessel/core/matrix4.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace tycooncameratest {

using tessel::core::vector2df;
using tessel::core::vector3df;

// The driver and its render target both get this size. It fixes the aspect ratio the projection
// test expects, 1136 / 640 = 1.775, and the centre (568, 320) where the drags begin.
constexpr int32_t kWidth = 1136;
constexpr int32_t kHeight = 640;

// The engine clock's source, in microseconds.
uint64_t sNowMicroseconds = 0;
// Passed to the timer as a plain function, so the time it answers is kept at namespace scope,
// where both the fixture and the tests can change it. Time stands still between two calls of
// Advance.
uint64_t Now()
{
    return sNowMicroseconds;
}

// A single NaN or infinite component is enough to fail, which is how a division by zero inside the
// camera shows up in its position or target.
bool IsFinite(const vector3df& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// The distance from camera to target measured on the ground plane. Y is left out, so a change of
// height alone does not alter the result.
float Horizontal(const TycoonCamera& camera)
{
    const vector3df offset = camera.getPosition() - camera.getTarget();
    return std::sqrt(offset.X * offset.X + offset.Z * offset.Z);
}

// Both option sets, with a linear easing so that progress is easy to read.
void SetCameraOptions()
{
    // The shared town options go in first; the lines after it then override or add the values
    // these tests reckon with, so the order matters.
    towncameratestoptions::SetTownCameraOptions();
    cartestoptions::SetInt("TY_cam_easing_curve", Easing::kLinear);
    cartestoptions::SetInt("TY_cam_look_easing_curve", Easing::kLinear);
    // With each minimum equal to its maximum both ranges are empty and nothing is clamped. The
    // tests can therefore move the target anywhere unless they set bounds of their own.
    for (const char* bound : {"TY_cam_min_x", "TY_cam_max_x", "TY_cam_min_z", "TY_cam_max_z"}) {
        cartestoptions::SetFloat(bound, 0.0f);
    }
    cartestoptions::SetFloat("TY_cam_pinch_factor", 1.0f);
    // The pan, intro and outro each last one second. With linear easing the milliseconds advanced,
    // divided by 1000, are the progress: 500 ms is half-way.
    cartestoptions::SetFloat("TY_cam_pan_duration", 1.0f);
    cartestoptions::SetFloat("TY_cam_intro_pan_duration", 1.0f);
    cartestoptions::SetFloat("TY_Town_cam_intro_near_distance", 4000.0f);
    cartestoptions::SetFloat("TY_Town_cam_intro_near_height", 3000.0f);
    cartestoptions::SetFloat("TY_Town_cam_intro_far_distance", 12000.0f);
    cartestoptions::SetFloat("TY_Town_cam_intro_far_height", 9000.0f);
    cartestoptions::SetFloat("TY_cam_outro_pan_end", 0.0f);
    cartestoptions::SetFloat("TY_cam_outro_pan_duration", 1.0f);
    // In seconds. A release looks back 0.15 s for its speed and the glide lasts 0.8 s; the inertia
    // test picks its step lengths and waits to suit both values.
    cartestoptions::SetFloat("TY_cam_inertia_history", 0.15f);
    cartestoptions::SetFloat("TY_cam_inertia_duration", 0.8f);
}

// Gives each test a still clock, known options and a screen of fixed size, and leaves the camera
// to the test, since several set options or the mode before a camera reads them.
class TycoonCameraTest : public ::testing::Test {
protected:
    // The time source is swapped before the game's clock is reset, so that the clock starts from
    // the injected second and not from the system's time. The options and the screen are in place
    // before a test builds its camera.
    void SetUp() override
    {
        sNowMicroseconds = 1'000'000;
        tessel::os::Timer::setTimeSource(&Now);
        GameClock::Reset();
        GameClock::GetTime();
        SetCameraOptions();
        m_scene.driver->onResize(tessel::core::dimension2di(kWidth, kHeight));
        m_scene.driver->pushRenderTarget(
            new tessel::video::CScreenRenderTarget(m_scene.driver.get(), tessel::core::dimension2di(kWidth, kHeight)));
    }
    // The map manager goes while the scene and its driver still exist, as members are destroyed
    // only after TearDown. The timer then gets its own source back before the game's clock is
    // reset, so no later test inherits the frozen time.
    void TearDown() override
    {
        TycoonMapManager::DestroyInstance();
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
    }

    // Moves the injected clock on by `milliseconds`.
    static void Advance(uint64_t milliseconds) { sNowMicroseconds += milliseconds * 1000; }

    scenetest::SceneFilesFixture m_scene;
};

TEST_F(TycoonCameraTest, StartsNamedUnderTheMapRootAtTheInitialZoom)
{
    TycoonCamera camera;
    ASSERT_NE(camera.getNode(), nullptr);
    // The std::string makes this a comparison of the characters; two bare pointers would be
    // compared by address.
    EXPECT_EQ(camera.getNode()->getName(), std::string("TycoonCamera"));
    EXPECT_EQ(camera.getNode()->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
    EXPECT_FLOAT_EQ(camera.getZoom(), 0.5f);
    EXPECT_FALSE(camera.isTopDown());
    EXPECT_EQ(camera.getTarget(), vector3df(5500.0f, 0.0f, 5500.0f));
    EXPECT_EQ(camera.getFocusPoint(), vector2df(0.5f, 0.5f));
}

// Each row moves far outside on both axes, below the minimum of X and above the maximum of Z. One
// empty range switches clamping off for the other axis too: with X at 100 to 100, Z stays at 90000
// although its own range ends at 1000. With both ranges open, (-5000, 90000) becomes (0, 2000).
TEST_F(TycoonCameraTest, BoundsClampOnlyWithTwoNonEmptyRanges)
{
    const struct {
        const char* name;
        float minX, maxX, minZ, maxZ;
        vector3df expected;
    } rows[] = {
        {"all zero", 0.0f, 0.0f, 0.0f, 0.0f, vector3df(-5000.0f, 0.0f, 90000.0f)},
        {"empty x range", 100.0f, 100.0f, 0.0f, 1000.0f, vector3df(-5000.0f, 0.0f, 90000.0f)},
        {"empty z range", 0.0f, 1000.0f, 700.0f, 700.0f, vector3df(-5000.0f, 0.0f, 90000.0f)},
        {"both ranges", 0.0f, 1000.0f, 0.0f, 2000.0f, vector3df(0.0f, 0.0f, 2000.0f)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        cartestoptions::SetFloat("TY_cam_min_x", row.minX);
        cartestoptions::SetFloat("TY_cam_max_x", row.maxX);
        cartestoptions::SetFloat("TY_cam_min_z", row.minZ);
        cartestoptions::SetFloat("TY_cam_max_z", row.maxZ);
        TycoonCamera camera;
        // Reads the row's bounds into the camera, so it has to come after the options are set and
        // before the move.
        camera.loadBounds();
        camera.moveTo(vector3df(-5000.0f, 0.0f, 90000.0f));
        EXPECT_EQ(camera.getTarget(), row.expected);
    }
}

TEST_F(TycoonCameraTest, ZoomIsClampedExceptWhileATransitionSetsIt)
{
    const struct {
        float zoom;
        float expected;
    } rows[] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}};
    TycoonCamera camera;
    for (const auto& row : rows) {
        camera.setZoom(row.zoom);
        EXPECT_FLOAT_EQ(camera.getZoom(), row.expected) << row.zoom;
    }

    // An outro past the range: half-way it is at 0.5 + (3 - 0.5) / 2.
    cartestoptions::SetFloat("TY_cam_outro_pan_end", 3.0f);
    camera.setZoom(0.5f);
    camera.startOutro();
    Advance(500);
    // Progress comes from the clock and not from the argument: 500 ms have passed on the clock
    // while 16 is passed here, and the zoom is still half-way.
    camera.update(16.0f);
    EXPECT_TRUE(camera.isOutroActive());
    EXPECT_NEAR(camera.getZoom(), 1.75f, 1e-3f);

    // A track map's intro starts half-way from the initial zoom to the
    // outro's end, beyond 1 here.
    camera.startIntro();
    // Starting the intro ends a running outro at once, before any update, so the two never drive
    // the zoom together here.
    EXPECT_FALSE(camera.isOutroActive());
    camera.update(16.0f);
    EXPECT_NEAR(camera.getZoom(), 1.75f, 1e-3f);
    Advance(1000);
    camera.update(16.0f);
    // Once its second is over the intro hands back a zoom inside the range, the initial 0.5,
    // though it began at 1.75.
    EXPECT_FALSE(camera.isIntroActive());
    EXPECT_FLOAT_EQ(camera.getZoom(), 0.5f);
}

TEST_F(TycoonCameraTest, HorizontalDistanceIsContinuousThroughTheChangeHeight)
{
    const struct {
        bool town;
        bool fixed;
    } rows[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.town ? "town" : "track") + (row.fixed ? " fixed" : " free"));
        // Both the track and the town option get the row's value, so the row holds whichever mode
        // the camera is in.
        cartestoptions::SetBool("TY_fixed_above_change_height", row.fixed);
        cartestoptions::SetBool("TY_Town_fixed_above_change_height", row.fixed);
        TycoonCamera camera;
        camera.setTownMode(row.town);
        camera.loadSettings();
        // H = nh + (1 - zoom)(fh - nh) equals the change height here.
        const float atChange = 1.0f - (3000.0f - 900.0f) / (6000.0f - 900.0f);
        camera.setZoom(atChange);
        const float centre = Horizontal(camera);
        // Below refers to the zoom: the camera is then about half a unit above the change height,
        // as 0.0001 * 5100 = 0.51. A jump between the two distance formulas would far exceed the 5
        // units allowed.
        camera.setZoom(atChange - 1e-4f);
        const float below = Horizontal(camera);
        camera.setZoom(atChange + 1e-4f);
        const float above = Horizontal(camera);
        EXPECT_NEAR(below, centre, 5.0f);
        EXPECT_NEAR(above, centre, 5.0f);
        // Rules out a distance that is continuous only because it has collapsed to nothing.
        EXPECT_GT(centre, 100.0f);
    }
}

// With a pinch factor of 1 the zoom is multiplied by the new finger distance over the old: 100 to
// 200 pixels gives 0.5 * 2 = 1, and 200 to 100 gives 0.25. When either distance is under a pixel
// the gesture is ignored, as the ratio would be extreme: 0.5 to 500 pixels is a factor of 1000.
TEST_F(TycoonCameraTest, PinchGestures)
{
    const struct {
        const char* name;
        vector2df start1, start2, end1, end2;
        float expectedZoom;
    } rows[] = {
        {"start under a pixel apart", {500.0f, 300.0f}, {500.5f, 300.0f}, {300.0f, 300.0f}, {800.0f, 300.0f}, 0.5f},
        {"end under a pixel apart", {400.0f, 300.0f}, {600.0f, 300.0f}, {500.0f, 300.0f}, {500.2f, 300.0f}, 0.5f},
        {"twice apart", {500.0f, 300.0f}, {600.0f, 300.0f}, {450.0f, 300.0f}, {650.0f, 300.0f}, 1.0f},
        {"half apart", {400.0f, 300.0f}, {600.0f, 300.0f}, {450.0f, 300.0f}, {550.0f, 300.0f}, 0.25f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TycoonCamera camera;
        const vector3df target = camera.getTarget();
        camera.beginPinch(row.start1, row.start2);
        camera.updatePinch(row.end1, row.end2, true);
        EXPECT_FLOAT_EQ(camera.getZoom(), row.expectedZoom);
        // In the last two rows the midpoint between the fingers stays put, so the pinch has no
        // reason to shift the target. In the first it moves by about 50 pixels, and the target
        // still holds because the pinch is ignored.
        EXPECT_EQ(camera.getTarget(), target);
        EXPECT_TRUE(IsFinite(camera.getPosition()));
    }
}

TEST_F(TycoonCameraTest, StartingTheOutroTwiceDoesNotRestartIt)
{
    TycoonCamera camera;
    camera.startOutro();
    Advance(600);
    camera.update(16.0f);
    // The second start comes at 600 ms. Had it restarted the outro, the next 400 ms would leave it
    // at 0.4 and still active; instead the full second is up and the zoom has reached the outro's
    // end, 0.
    camera.startOutro();
    Advance(400);
    camera.update(16.0f);
    EXPECT_FALSE(camera.isOutroActive());
    EXPECT_FLOAT_EQ(camera.getZoom(), 0.0f);
}

TEST_F(TycoonCameraTest, InertiaUsesOnlyTheRecentSamples)
{
    TycoonCamera camera;
    camera.beginDrag(vector2df(568.0f, 320.0f));
    vector3df target = camera.getTarget();
    // Three seconds at 100 units a second, then half a second at 1000.
    for (int i = 0; i < 60; ++i) {
        Advance(50);
        target.X += 5.0f;
        camera.moveTo(target);
        camera.update(50.0f);
    }
    for (int i = 0; i < 10; ++i) {
        Advance(50);
        target.X += 50.0f;
        camera.moveTo(target);
        camera.update(50.0f);
    }
    // Lifting the finger turns the recent samples into a speed. The last 0.15 s hold only the fast
    // steps, giving 50 / 0.05 = 1000; an average over the whole drag would be 800 / 3.5, about
    // 229.
    camera.setTouching(false);
    ASSERT_TRUE(camera.isInertiaActive());
    EXPECT_NEAR(camera.getInertiaVelocity().X, 1000.0f, 1.0f);
    EXPECT_NEAR(camera.getInertiaVelocity().Z, 0.0f, 1e-3f);

    // The glide moves on and stops once the easing has run out.
    Advance(16);
    camera.update(16.0f);
    EXPECT_GT(camera.getTarget().X, target.X);
    Advance(1000);
    camera.update(16.0f);
    EXPECT_FALSE(camera.isInertiaActive());
}

TEST_F(TycoonCameraTest, SaveThenRestoreGivesTheSameView)
{
    const struct {
        bool topDown;
        float rotation;
        float zoom;
    } rows[] = {{false, 0.0f, 0.3f}, {true, 30.0f, 0.8f}, {true, -90.0f, 0.0f}};
    for (const auto& row : rows) {
        TycoonCamera camera;
        camera.setTopDownRotation(row.rotation);
        camera.setTopDown(row.topDown);
        camera.setTarget(vector3df(7000.0f, 0.0f, 8000.0f), row.zoom);
        camera.apply();
        TycoonCamera::State state;
        camera.saveState(state);

        // Everything checked below is changed first, the focus point included, so a value that
        // restoreState forgets cannot pass by being left over from before.
        camera.setTopDown(!row.topDown);
        camera.setTopDownRotation(row.rotation + 45.0f);
        camera.storeFocusPoint(vector2df(0.25f, 0.75f));
        camera.setTarget(vector3df(100.0f, 0.0f, 200.0f), 0.9f);
        camera.restoreState(state);

        EXPECT_EQ(camera.getTarget(), vector3df(7000.0f, 0.0f, 8000.0f));
        EXPECT_FLOAT_EQ(camera.getZoom(), row.zoom);
        EXPECT_EQ(camera.getFocusPoint(), vector2df(0.5f, 0.5f));
        EXPECT_EQ(camera.isTopDown(), row.topDown);
        EXPECT_FLOAT_EQ(camera.getTopDownRotation(), row.rotation);
    }
}

TEST_F(TycoonCameraTest, ProjectionMatrixHoldsThePerspectiveElements)
{
    TycoonCamera camera;
    camera.setZoom(0.4f);
    // The near plane moves closer as the zoom grows, from 200 at zoom 0 to 50 at zoom 1; at 0.4 it
    // is 140.
    const float n = 200.0f + (50.0f - 200.0f) * 0.4f;
    const float f = 1000000.0f;
    // The cotangent of half the vertical field of view, 0.8 radians: 1 / tan(0.4) is about 2.365.
    // Divided by the aspect ratio it gives the horizontal scale, about 1.333.
    const float c = 1.0f / std::tan(0.8f / 2.0f);
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    std::vector<float> expected(16, 0.0f);
    expected[0] = c / aspect;
    expected[5] = c;
    expected[10] = -(f + n) / (f - n);
    expected[11] = -1.0f;
    expected[14] = -2.0f * f * n / (f - n);
    const tessel::core::matrix4& projection = camera.getNode()->getProjectionMatrix();
    for (int i = 0; i < 16; ++i) {
        // The tolerance is relative for elements above 1, since element 14 is about -280 and a
        // float cannot be held to the same absolute error there as near 0.
        EXPECT_NEAR(projection[i], expected[i], 1e-4f * std::max(1.0f, std::fabs(expected[i]))) << i;
    }
}

// The clock stands still through the rows, so elapsed time is 0 and a zero duration would divide 0
// by 0. A change height equal to the near or far height leaves an empty span on one side of it.
TEST_F(TycoonCameraTest, DegenerateOptionsKeepThePositionFinite)
{
    const struct {
        const char* name;
        float changeHeight;
        float panDuration;
        float introDuration;
        float outroDuration;
        bool town;
        bool zeroHeights;
    } rows[] = {
        {"change at near height", 900.0f, 1.0f, 1.0f, 1.0f, false, false},
        {"change at far height", 6000.0f, 1.0f, 1.0f, 1.0f, true, false},
        {"zero durations", 3000.0f, 0.0f, 0.0f, 0.0f, true, false},
        {"negative durations", 3000.0f, -1.0f, -1.0f, -1.0f, false, false},
        // The heights divide the distances: missing options read as 0.
        {"zero heights", 3000.0f, 1.0f, 1.0f, 1.0f, false, true},
        {"zero heights in town", 3000.0f, 1.0f, 1.0f, 1.0f, true, true},
        {"zero heights and change height", 0.0f, 1.0f, 1.0f, 1.0f, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool fixed : {false, true}) {
            cartestoptions::SetBool("TY_fixed_above_change_height", fixed);
            cartestoptions::SetBool("TY_Town_fixed_above_change_height", fixed);
            cartestoptions::SetFloat("TY_cam_change_height", row.changeHeight);
            cartestoptions::SetFloat("TY_Town_cam_change_height", row.changeHeight);
            cartestoptions::SetFloat("TY_cam_pan_duration", row.panDuration);
            cartestoptions::SetFloat("TY_cam_intro_pan_duration", row.introDuration);
            cartestoptions::SetFloat("TY_cam_outro_pan_duration", row.outroDuration);
            // The heights are not set back afterwards, so rows with zeroHeights have to stay last;
            // a row placed after them would run with zero heights too.
            if (row.zeroHeights) {
                for (const char* height :
                     {"TY_cam_near_height", "TY_cam_far_height", "TY_Town_cam_near_height", "TY_Town_cam_far_height",
                      "TY_Town_cam_intro_near_height", "TY_Town_cam_intro_far_height"}) {
                    cartestoptions::SetFloat(height, 0.0f);
                }
            }
            TycoonCamera camera;
            camera.setTownMode(row.town);
            camera.loadSettings();
            for (const float zoom : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
                camera.setZoom(zoom);
                EXPECT_TRUE(IsFinite(camera.getPosition())) << zoom;
            }
            camera.startIntro();
            camera.update(16.0f);
            EXPECT_TRUE(IsFinite(camera.getPosition()));
            camera.startOutro();
            camera.update(16.0f);
            EXPECT_TRUE(IsFinite(camera.getPosition()));
            camera.panTo(vector3df(1000.0f, 0.0f, 1000.0f));
            camera.update(16.0f);
            EXPECT_TRUE(IsFinite(camera.getPosition()));
            // The rows set all three durations to the same sign, so the pan's stands for the
            // others. Without a positive duration each movement is over after a single update.
            if (row.panDuration <= 0.0f) {
                EXPECT_FALSE(camera.isIntroActive());
                EXPECT_FALSE(camera.isOutroActive());
                EXPECT_FALSE(camera.isPanning());
            }
        }
    }
    // Two samples in one clock tick give no speed, not an infinite one.
    cartestoptions::SetFloat("TY_cam_pan_duration", 1.0f);
    TycoonCamera camera;
    camera.beginDrag(vector2df(568.0f, 320.0f));
    camera.update(16.0f);
    // The target jumps 100 units between two updates with no Advance in between, so the samples
    // are 0 seconds apart and no speed can be worked out from them.
    camera.moveTo(camera.getTarget() + vector3df(100.0f, 0.0f, 0.0f));
    camera.update(16.0f);
    camera.setTouching(false);
    EXPECT_FALSE(camera.isInertiaActive());
    Advance(16);
    camera.update(16.0f);
    EXPECT_TRUE(IsFinite(camera.getPosition()));
    EXPECT_TRUE(IsFinite(camera.getTarget()));
}

TEST_F(TycoonCameraTest, TownIntroAndPansFollowTheClock)
{
    TycoonCamera camera;
    camera.SetTownMode(true);
    camera.loadSettings();
    const vector3df target = camera.getTarget();
    camera.startIntro();
    // No time has passed since the intro began, so this shows its very first view.
    camera.Update(16.0f);
    // The town intro looks down from above its target and ends on it.
    EXPECT_EQ(camera.getNode()->getTarget(), vector3df(target.X, 3000.0f, target.Z));
    Advance(1000);
    camera.Update(16.0f);
    EXPECT_FALSE(camera.isIntroActive());
    EXPECT_EQ(camera.getTarget(), target);
    EXPECT_EQ(camera.getNode()->getTarget(), target);
    EXPECT_FLOAT_EQ(camera.GetZoom(), 0.5f);

    // A pan half-way through its second is half-way to its end.
    const vector3df end = target + vector3df(3000.0f, 0.0f, -600.0f);
    camera.PanTo(end);
    EXPECT_EQ(camera.getLookPoint(), end);
    // The look point is the pan's end as soon as the pan starts. Cells are 300 units a side: the
    // end (8500, 4900) lies in cell (28, 16).
    EXPECT_EQ(camera.getLookCell(), tessel::core::vector2di(static_cast<int>(std::floor(end.X / 300.0f)),
                                                            static_cast<int>(std::floor(end.Z / 300.0f))));
    Advance(500);
    camera.Update(16.0f);
    EXPECT_TRUE(camera.isPanning());
    EXPECT_NEAR(camera.getTarget().X, target.X + 1500.0f, 0.5f);
    // Storing a focus point does not pan; setting the centre again pans on
    // to the same end.
    camera.SetScreenAnchor(vector2df(0.5f, 0.5f));
    camera.SetScreenAnchorAndPan(vector2df(0.5f, 0.5f));
    EXPECT_TRUE(camera.isPanning());
    // A full second is enough even if setting the anchor began the pan afresh from half-way.
    Advance(1000);
    camera.Update(16.0f);
    EXPECT_FALSE(camera.isPanning());
    EXPECT_EQ(camera.getTarget(), end);
    EXPECT_TRUE(IsFinite(camera.getPosition()));
}

}  // namespace tycooncameratest
