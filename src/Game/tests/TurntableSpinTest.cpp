// The garage's turntable: its spin, drags, coast and return to rest over
// steps of a given length, and the rotation it puts on a node.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "Game/States/TurntableSpin.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/CEmptySceneNode.h"

namespace turntablespintest {

// Compared through std::isnan, since NaN is unequal even to itself. Passed to EXPECT_NEAR as an
// expected value it would fail the check, so the tests on it below have to stay.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();
// Chosen for round shares of a turn: 700 ms of spinning adds 700 / 7000 = 0.1, and the return to
// rest, ten times as fast, covers 0.1 in 70 ms.
constexpr float kPeriod = 7000.0f;
constexpr float kMax = TurntableSpin::kMaxVelocity;

enum class Op { kStart, kStop, kBeginDrag, kDelta, kEndDrag, kStep, kAngle };

// One row of a case: a call and what must hold right after it. Rows are brace-initialised by
// position, so the order of the fields is part of the tables.
struct Step {
    Op op;
    // Read for kStep, kDelta and kAngle only; the other rows write 0.
    float arg;  // the step's dt in ms, the drag delta or the angle set
    // The raw number GetState returns: 0 idle, 1 started but not yet stepped, 2 spinning, 3
    // dragged, 4 coasting, 5 returning, 6 at rest until the next step.
    int32_t state;
    // In turns, not radians. During a drag it may leave 0..1, as in the row that expects -0.2.
    float angle;     // kAny: not checked
    // In turns per millisecond, negative when the angle falls.
    float velocity;  // kAny: not checked
};

// The switch has no default, so a new Op without a case here would call nothing while its row's
// expectations were still checked.
void Apply(TurntableSpin& spin, const Step& s)
{
    switch (s.op) {
    case Op::kStart:
        spin.Start();
        break;
    case Op::kStop:
        spin.Stop();
        break;
    case Op::kBeginDrag:
        spin.BeginDrag();
        break;
    case Op::kDelta:
        spin.SetDragDelta(s.arg);
        break;
    case Op::kEndDrag:
        spin.EndDrag();
        break;
    case Op::kStep:
        spin.Step(s.arg);
        break;
    case Op::kAngle:
        spin.SetAngle(s.arg);
        break;
    }
}

// Each case a turntable fresh from Init (7000 ms a turn, no owner) and a
// list of calls; after each: the state, the angle and the velocity.
TEST(TurntableSpinTest, StepsOverAGivenTime)
{
    // Rows of a case build on each other. A delta counts from the drag's start and takes effect at
    // the next step: begun at 0.3, delta 0.01 over 100 ms gives 0.29 and -0.01 / 100 = -0.0001.
    // Delta 0.2 then gives 0.3 - 0.2 = 0.1, and -0.19 / 10 = -0.019 is clamped to -kMax.
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"the first step starts the spin; spinning adds dt / period and wraps past a full turn",
         {{Op::kStart, 0, 1, 0, kAny},
          {Op::kStep, 16, 2, 0, kAny},
          {Op::kStep, 700, 2, 0.1f, kAny},
          {Op::kStep, 3500, 2, 0.6f, kAny},
          {Op::kStep, 3500, 2, 0.1f, kAny}}},
        {"start works from idle only: a spinning turntable keeps its angle",
         {{Op::kStart, 0, 1, 0, kAny},
          {Op::kStep, 0, 2, 0, kAny},
          {Op::kStep, 1400, 2, 0.2f, kAny},
          {Op::kStart, 0, 2, 0.2f, kAny}}},
        {"a drag sets the angle to drag start minus delta, the velocity clamped to 0.0008 either way",
         {{Op::kAngle, 0.3f, 0, 0.3f, 0},
          {Op::kBeginDrag, 0, 3, 0.3f, 0},
          {Op::kDelta, 0.01f, 3, 0.3f, 0},
          {Op::kStep, 100, 3, 0.29f, -0.0001f},
          {Op::kDelta, 0.2f, 3, 0.29f, -0.0001f},
          {Op::kStep, 10, 3, 0.1f, -kMax},
          {Op::kDelta, -0.2f, 3, 0.1f, -kMax},
          {Op::kStep, 10, 3, 0.5f, kMax},
          {Op::kEndDrag, 0, 4, 0.5f, kMax}}},
        {"coasting adds dt x velocity and keeps 0.9 of the velocity a step, however long",
         {{Op::kAngle, 0.3f, 0, 0.3f, 0},
          {Op::kBeginDrag, 0, 3, 0.3f, 0},
          {Op::kDelta, -0.2f, 3, 0.3f, 0},
          {Op::kStep, 16, 3, 0.5f, kMax},
          {Op::kEndDrag, 0, 4, 0.5f, kMax},
          {Op::kStep, 100, 4, 0.58f, 0.9f * kMax},
          {Op::kStep, 100, 4, 0.652f, 0.81f * kMax},
          {Op::kStep, 0, 4, 0.652f, 0.729f * kMax}}},
        {"a drag begun while coasting starts from the current angle",
         {{Op::kAngle, 0.3f, 0, 0.3f, 0},
          {Op::kBeginDrag, 0, 3, 0.3f, 0},
          {Op::kDelta, -0.2f, 3, 0.3f, 0},
          {Op::kStep, 16, 3, 0.5f, kMax},
          {Op::kEndDrag, 0, 4, 0.5f, kMax},
          {Op::kStep, 100, 4, 0.58f, 0.9f * kMax},
          {Op::kBeginDrag, 0, 3, 0.58f, 0.9f * kMax},
          {Op::kStep, 16, 3, 0.58f, 0},
          {Op::kDelta, 0.08f, 3, 0.58f, 0},
          {Op::kStep, 1000, 3, 0.5f, -0.00008f}}},
        {"a second drag begin while dragging keeps the drag's start and delta",
         {{Op::kAngle, 0.3f, 0, 0.3f, 0},
          {Op::kBeginDrag, 0, 3, 0.3f, 0},
          {Op::kDelta, 0.1f, 3, 0.3f, 0},
          {Op::kStep, 1000, 3, 0.2f, -0.0001f},
          {Op::kBeginDrag, 0, 3, 0.2f, -0.0001f},
          {Op::kDelta, 0.15f, 3, 0.2f, -0.0001f},
          {Op::kStep, 1000, 3, 0.15f, -0.00005f}}},
        {"a drag past the rest angle ends with the angle back within 0..1",
         {{Op::kAngle, 0.1f, 0, 0.1f, 0},
          {Op::kBeginDrag, 0, 3, 0.1f, 0},
          {Op::kDelta, 0.3f, 3, 0.1f, 0},
          {Op::kStep, 1000, 3, -0.2f, -0.0003f},
          {Op::kEndDrag, 0, 4, 0.8f, -0.0003f}}},
        {"a drag delta or an end outside a drag changes nothing",
         {{Op::kStart, 0, 1, 0, kAny},
          {Op::kStep, 16, 2, 0, kAny},
          {Op::kDelta, 0.3f, 2, 0, kAny},
          {Op::kEndDrag, 0, 2, 0, kAny},
          {Op::kStep, 700, 2, 0.1f, kAny}}},
        {"a step of no time during a drag keeps the velocity; the angle still takes the target",
         {{Op::kAngle, 0.3f, 0, 0.3f, 0},
          {Op::kBeginDrag, 0, 3, 0.3f, 0},
          {Op::kDelta, 0.01f, 3, 0.3f, 0},
          {Op::kStep, 100, 3, 0.29f, -0.0001f},
          {Op::kDelta, 0.05f, 3, 0.29f, -0.0001f},
          {Op::kStep, 0, 3, 0.25f, -0.0001f},
          {Op::kStep, -5, 3, 0.25f, -0.0001f},
          {Op::kEndDrag, 0, 4, 0.25f, -0.0001f},
          {Op::kStep, 100, 4, 0.24f, -0.00009f}}},
        {"the first step of a drag without time keeps the velocity it had",
         {{Op::kAngle, 0.4f, 0, 0.4f, 0},
          {Op::kBeginDrag, 0, 3, 0.4f, 0},
          {Op::kStep, 0, 3, 0.4f, 0},
          {Op::kEndDrag, 0, 4, 0.4f, 0},
          {Op::kStep, 16, 4, 0.4f, 0}}},
        {"a stop at exactly half a turn returns backwards to 0 at ten times the rate",
         {{Op::kAngle, 0.5f, 0, 0.5f, kAny},
          {Op::kStop, 0, 5, 0.5f, kAny},
          {Op::kStep, 70, 5, 0.4f, kAny},
          {Op::kStep, 350, 6, 0, kAny},
          {Op::kStep, 16, 0, 0, kAny},
          {Op::kStep, 16, 0, 0, kAny}}},
        {"a stop past half a turn goes on forwards to a full turn, which is 0",
         {{Op::kAngle, 0.8f, 0, 0.8f, kAny},
          {Op::kStop, 0, 5, 0.8f, kAny},
          {Op::kStep, 70, 5, 0.9f, kAny},
          {Op::kStep, 140, 6, 0, kAny}}},
        {"a stop while dragging returns to rest from the drag's angle",
         {{Op::kAngle, 0.3f, 0, 0.3f, 0},
          {Op::kBeginDrag, 0, 3, 0.3f, 0},
          {Op::kDelta, 0.1f, 3, 0.3f, 0},
          {Op::kStep, 1000, 3, 0.2f, kAny},
          {Op::kStop, 0, 5, 0.2f, kAny},
          {Op::kStep, 70, 5, 0.1f, kAny},
          {Op::kStep, 140, 6, 0, kAny}}},
        {"a stop at rest keeps state 6 until the next step, which ends in idle",
         {{Op::kAngle, 0.1f, 0, 0.1f, kAny},
          {Op::kStop, 0, 5, 0.1f, kAny},
          {Op::kStep, 700, 6, 0, kAny},
          {Op::kStop, 0, 6, 0, kAny},
          {Op::kStop, 0, 6, 0, kAny},
          {Op::kStep, 16, 0, 0, kAny},
          {Op::kStart, 0, 1, 0, kAny}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TurntableSpin spin;
        // Asserted, because no row means anything on a turntable that failed to initialise.
        ASSERT_TRUE(spin.Init(kPeriod, nullptr));
        EXPECT_EQ(spin.GetState(), TurntableSpin::kIdle);
        EXPECT_EQ(spin.GetPeriod(), kPeriod);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            Apply(spin, s);
            // Expectations don't stop the case, so one wrong transition can fail the rows after it
            // too; the lowest step number is the one to look at.
            EXPECT_EQ(spin.GetState(), s.state);
            if (!std::isnan(s.angle)) {
                // The tolerance doesn't wrap: where a row expects 0, an angle just under 1 fails,
                // so a full turn has to come out as 0.
                EXPECT_NEAR(spin.GetAngle(), s.angle, 1e-5);
            }
            if (!std::isnan(s.velocity)) {
                // Much tighter than for the angle, because velocities are at most 0.0008. With
                // 1e-5, a coast from -0.0001 to -0.00009 could hardly be told from no change.
                EXPECT_NEAR(spin.GetVelocity(), s.velocity, 1e-9);
            }
            // Also covers the rows marked kAny, where a NaN or infinity would otherwise pass
            // unseen.
            EXPECT_TRUE(std::isfinite(spin.GetAngle()));
            EXPECT_TRUE(std::isfinite(spin.GetVelocity()));
        }
    }
}

// A drag held over a pause: the step of no time at the resume, then the
// release and a long coast, which stays a number throughout and settles.
TEST(TurntableSpinTest, ADragHeldOverAPauseCoastsOnToAStandstill)
{
    TurntableSpin spin;
    spin.Init(kPeriod, nullptr);
    spin.Start();
    spin.Step(16);
    // The first step only enters the spin; this one turns it by 16 / 7000, about 0.0023, where the
    // drag then starts.
    spin.Step(16);
    spin.BeginDrag();
    spin.SetDragDelta(0.01f);
    spin.Step(16);
    ASSERT_LT(spin.GetVelocity(), 0.0f);
    spin.SetDragDelta(0.05f);
    // The target moves by another -0.04 in 0 ms, which has no rate, so the velocity of the step
    // before, -0.01 / 16 = -0.000625, must carry into the coast.
    spin.Step(0);
    spin.EndDrag();
    // Each step keeps 0.9 of the velocity, so 300 leave practically nothing. The coast adds up to
    // about 0.01 / (1 - 0.9) = 0.1 turn backwards.
    for (int frame = 0; frame < 300; ++frame) {
        spin.Step(16);
        ASSERT_TRUE(std::isfinite(spin.GetAngle())) << "frame " << frame;
        ASSERT_GE(spin.GetAngle(), 0.0f);
        ASSERT_LE(spin.GetAngle(), 1.0f);
    }
    // Slowing to nothing doesn't end the coast; it takes Stop to bring the turntable home.
    EXPECT_EQ(spin.GetState(), TurntableSpin::kCoasting);
    EXPECT_NEAR(spin.GetVelocity(), 0.0f, 1e-9);
    spin.Stop();
    // The return needs about eight steps from here. The limit makes a turntable that stays out of
    // idle fail below instead of hanging the test.
    for (int frame = 0; frame < 100 && spin.GetState() != TurntableSpin::kIdle; ++frame) {
        spin.Step(16);
    }
    EXPECT_EQ(spin.GetState(), TurntableSpin::kIdle);
    // Compared exactly: the return has to land on 0, not merely near it.
    EXPECT_EQ(spin.GetAngle(), 0.0f);
}

// The angle turns the node about the up axis by -2 pi x angle; a missing
// node is left alone.
TEST(TurntableSpinTest, TheAngleTurnsTheNodeAboutTheUpAxis)
{
    boost::intrusive_ptr<tessel::scene::ISceneNode> node(new tessel::scene::CEmptySceneNode());
    TurntableSpin spin;
    spin.Init(kPeriod, nullptr);
    for (const float angle : {0.0f, 0.125f, 0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(angle);
        // No step is needed in between: the rotation follows from the angle as it stands, even in
        // idle.
        spin.SetAngle(angle);
        spin.ApplyRotation(node.get());
        float radians = 0.0f;
        tessel::core::vector3df axis;
        node->getRotation().toAngleAxis(radians, axis);
        // The turn about +y, whichever way the axis came out; no turn has
        // no axis to check.
        float about = 0.0f;
        if (std::fabs(radians) > 1e-6f) {
            EXPECT_NEAR(std::fabs(axis.X) + std::fabs(axis.Z), 0.0f, 1e-5);
            about = axis.Y < 0.0f ? -radians : radians;
        }
        const float expected = -2.0f * std::numbers::pi_v<float> * angle;
        // Angles a full turn apart are the same rotation. For 0.75 the expected value is -3/2 pi,
        // but the quaternion may give +1/2 pi; the remainder of their 2 pi difference is 0.
        EXPECT_NEAR(std::remainder(about - expected, 2.0f * std::numbers::pi_v<float>), 0.0f, 1e-4);
    }
    // Nothing to compare here: the check is that the call returns.
    spin.ApplyRotation(nullptr);
}

}  // namespace turntablespintest
