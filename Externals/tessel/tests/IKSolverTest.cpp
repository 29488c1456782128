// The chain description of an inverse-kinematics solver.
#include <gtest/gtest.h>

#include <tuple>

#include "tessel/core/tessel_math.h"
#include "tessel/scene/CIKSolver.h"
#include "zktest/AssertRecorder.h"

namespace {

using tessel::core::PI;
using tessel::core::vector3df;
using tessel::scene::CIKSolver;

void expectAxis(const CIKSolver::SAxisInfo& axis, vector3df vector, bool active, float lower, float minAngle,
                float maxAngle)
{
    EXPECT_EQ(axis.Axis, vector);
    EXPECT_EQ(axis.IsActive, active);
    EXPECT_EQ(axis.LowerBound, lower);
    EXPECT_EQ(axis.UpperBound, PI);
    EXPECT_EQ(axis.MinAngle, minAngle);
    EXPECT_EQ(axis.MaxAngle, maxAngle);
}

// A default joint record: nothing active, unit axes, the full range.
TEST(IKSolverTest, ADefaultJointRecordHasUnitAxesAndTheFullRange)
{
    const CIKSolver::SJoint joint;
    const vector3df units[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(PI, 3.1415927f);
    for (size_t axis = 0; axis < 3; ++axis) {
        expectAxis(joint[axis], units[axis], false, -PI, -PI, PI);
        EXPECT_FALSE(joint[axis].IsLimited);
    }
    // Copies are by value.
    CIKSolver::SJoint copy = joint;
    copy[0].IsActive = true;
    EXPECT_FALSE(joint[0].IsActive);

    // The second name of the axis setup sets the same record.
    CIKSolver chain("arm", 1);
    chain.setJointAxis(0, 2, {0, 0, 3}, true, -1, 1);
    expectAxis(chain.Joints[0][2], {0, 0, 1}, true, -PI, -1, 1);
    EXPECT_TRUE(chain.Joints[0][2].IsLimited);
}

// Kind 1 is a ball joint, a one-way hinge about Y and a second ball joint;
// other kinds have no joints and are reported.
TEST(IKSolverTest, KindOneIsABallHingeBallChain)
{
    CIKSolver chain("arm", 1);
    EXPECT_EQ(chain.getName(), "arm");
    ASSERT_EQ(chain.getBoneCount(), 3);
    ASSERT_EQ(chain.Joints.size(), 3u);
    const vector3df units[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (size_t joint : {0u, 2u}) {
        for (size_t axis = 0; axis < 3; ++axis) {
            expectAxis(chain.Joints[joint][axis], units[axis], true, -PI, -PI, PI);
        }
    }
    expectAxis(chain.Joints[1][0], {0, 1, 0}, true, 0, 0, PI);
    expectAxis(chain.Joints[1][1], {0, 1, 0}, false, -PI, -PI, PI);
    expectAxis(chain.Joints[1][2], {0, 0, 1}, false, -PI, -PI, PI);

    zktest::AssertRecorder asserts;
    CIKSolver other("other", 2);
    EXPECT_EQ(other.getBoneCount(), 0);
    EXPECT_TRUE(other.Joints.empty());
    EXPECT_TRUE(asserts.Saw("getBoneCount() > 0"));
}

// Limits are clamped to the axis's bounds; out-of-range limits and inactive
// or missing axes are reported, and the latter change nothing.
TEST(IKSolverTest, AxisLimits)
{
    const struct {
        int joint;
        int axis;
        vector3df vector;
        float minLimit;
        float maxLimit;
        bool changed;
        float minAngle;
        float maxAngle;
        const char* report;
    } cases[] = {
        {1, 0, {0, 0, 2}, -1, 1, true, 0, 1, nullptr},
        {1, 0, {0, 3, 4}, -4, 0.5f, true, 0, 0.5f, "minAngleLimit >= -zkf::PI && minAngleLimit <= zkf::PI"},
        {0, 2, {0, 0, 0}, -0.5f, -4, true, -0.5f, -4, "maxAngleLimit >= -zkf::PI && maxAngleLimit <= zkf::PI"},
        {2, 1, {1, 0, 0}, -0.5f, 9, true, -0.5f, PI, "maxAngleLimit >= -zkf::PI && maxAngleLimit <= zkf::PI"},
        {1, 1, {1, 0, 0}, -1, 1, false, -PI, PI, "axisInfo.IsActive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "joint " << c.joint << " axis " << c.axis);
        CIKSolver chain("arm", 1);
        const CIKSolver::SAxisInfo before = chain.Joints[c.joint][c.axis];
        zktest::AssertRecorder asserts;
        chain.setAxisLimits(c.joint, c.axis, c.vector, true, c.minLimit, c.maxLimit);
        const CIKSolver::SAxisInfo& after = chain.Joints[c.joint][c.axis];
        EXPECT_EQ(asserts.Count(), c.report != nullptr ? 1 : 0);
        if (c.report != nullptr) {
            EXPECT_TRUE(asserts.Saw(c.report)) << asserts.Last();
        }
        EXPECT_EQ(after.MinAngle, c.minAngle);
        EXPECT_EQ(after.MaxAngle, c.maxAngle);
        EXPECT_EQ(after.IsLimited, c.changed);
        EXPECT_EQ(after.Axis, c.changed ? vector3df(c.vector).normalize() : before.Axis);
    }
    CIKSolver chain("arm", 1);
    chain.setAxisLimits(1, 0, {0, 0, 2}, false, 0, 1);
    EXPECT_EQ(chain.Joints[1][0].Axis, vector3df(0, 0, 1));
}

// A joint or axis that does not exist is refused instead of indexed with.
TEST(IKSolverTest, MissingJointsAndAxesAreRefused)
{
    for (const auto& [kind, joint, axis] : {std::tuple{1, 3, 0}, {1, -1, 0}, {1, 0, 3}, {1, 0, -1}, {2, 0, 0}}) {
        zktest::AssertRecorder asserts;
        CIKSolver chain("arm", kind);
        const auto joints = chain.Joints;
        chain.setAxisLimits(joint, axis, {1, 0, 0}, true, 0, 1);
        for (size_t j = 0; j < joints.size(); ++j) {
            for (size_t a = 0; a < 3; ++a) {
                EXPECT_EQ(chain.Joints[j][a].MaxAngle, joints[j][a].MaxAngle);
            }
        }
    }
}

}  // namespace
