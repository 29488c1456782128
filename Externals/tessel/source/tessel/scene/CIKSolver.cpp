#include "tessel/scene/CIKSolver.h"

#include <algorithm>

#include "tessel/core/tessel_math.h"
#include "tessel/os/Printer.h"
#include "zkf/core/Assert.h"

namespace tessel::scene {

namespace {

CIKSolver::SJoint defaultJoint(bool active)
{
    CIKSolver::SJoint joint;
    for (CIKSolver::SAxisInfo& axis : joint) {
        axis.IsActive = active;
    }
    return joint;
}

}  // namespace

std::vector<CIKSolver::SJoint> CIKSolver::makeDefaultJoints(s32 kind)
{
    if (kind != 1) {
        return {};
    }
    // A ball joint, a hinge that turns about Y and only from 0 to +PI, and a
    // second ball joint.
    SJoint hinge = defaultJoint(false);
    hinge[0].Axis = {0, 1, 0};
    hinge[0].IsActive = true;
    hinge[0].LowerBound = 0;
    hinge[0].MinAngle = 0;
    return {defaultJoint(true), hinge, defaultJoint(true)};
}

CIKSolver::CIKSolver(const char* name, s32 kind) : m_Name(name != nullptr ? name : ""), m_Kind(kind)
{
    ZKF_ASSERT(getBoneCount() > 0);
    Joints = makeDefaultJoints(kind);
    ZKF_ASSERT((int)Joints.size() == getBoneCount());
}

void CIKSolver::setAxisLimits(s32 joint, s32 axis, const core::vector3df& vector, bool limited, f32 minAngleLimit,
                              f32 maxAngleLimit)
{
    // Joint and axis come from resource files: never index with them unchecked.
    if (joint < 0 || static_cast<size_t>(joint) >= Joints.size() || axis < 0 || axis >= 3) {
        os::Printer::logf(ELL_ERROR, "IK chain %s: no axis %d of joint %d", m_Name.c_str(), axis, joint);
        return;
    }
    SAxisInfo& axisInfo = Joints[static_cast<size_t>(joint)][static_cast<size_t>(axis)];
    ZKF_ASSERT(axisInfo.IsActive);
    if (!axisInfo.IsActive) {
        return;
    }
    axisInfo.Axis = vector;
    axisInfo.Axis.normalize();
    axisInfo.IsLimited = limited;
    // The reports name the framework's constant, which is this one.
    ZKF_ASSERT_MSG(minAngleLimit >= -core::PI && minAngleLimit <= core::PI, "%s",
                   "minAngleLimit >= -zkf::PI && minAngleLimit <= zkf::PI");
    axisInfo.MinAngle = std::max(minAngleLimit, axisInfo.LowerBound);
    ZKF_ASSERT_MSG(maxAngleLimit >= -core::PI && maxAngleLimit <= core::PI, "%s",
                   "maxAngleLimit >= -zkf::PI && maxAngleLimit <= zkf::PI");
    axisInfo.MaxAngle = std::min(maxAngleLimit, axisInfo.UpperBound);
}

}  // namespace tessel::scene
