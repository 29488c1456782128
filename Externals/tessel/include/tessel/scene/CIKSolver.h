#pragma once

#include <array>
#include <string>
#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {

// The description of one inverse-kinematics chain: its joints in order, each
// with three rotation axes that are active or not and carry an angle range.
// Data only: nothing here moves scene nodes; it is there for whoever drives
// the chain.
class CIKSolver : public IReferenceCounted {
public:
    struct SAxisInfo {
        core::vector3df Axis{1, 0, 0};
        bool IsActive = false;
        bool IsLimited = false;
        f32 LowerBound = -core::PI;
        f32 UpperBound = core::PI;
        f32 MinAngle = -core::PI;
        f32 MaxAngle = core::PI;
    };
    // The X, Y and Z axis records of one joint; by default none is active
    // and each turns about its own unit axis.
    struct SJoint {
        SJoint()
        {
            Axes[1].Axis = {0, 1, 0};
            Axes[2].Axis = {0, 0, 1};
        }

        SAxisInfo& operator[](size_t axis) { return Axes[axis]; }
        const SAxisInfo& operator[](size_t axis) const { return Axes[axis]; }
        SAxisInfo* begin() { return Axes.begin(); }
        SAxisInfo* end() { return Axes.end(); }
        const SAxisInfo* begin() const { return Axes.begin(); }
        const SAxisInfo* end() const { return Axes.end(); }

        std::array<SAxisInfo, 3> Axes;
    };

    // Kind 1, the only kind with joints, is a chain of a ball joint, a hinge
    // that bends one way only, and a second ball joint.
    CIKSolver(const char* name, s32 kind);

    // The joints a chain of `kind` starts with (none for kinds other than 1).
    static std::vector<SJoint> makeDefaultJoints(s32 kind);

    const std::string& getName() const { return m_Name; }
    s32 getKind() const { return m_Kind; }
    s32 getBoneCount() const { return m_Kind == 1 ? 3 : 0; }

    // Sets one active axis: its vector (normalised), the limit flag, and the
    // angle range clamped to the axis's bounds. An inactive axis, or a joint
    // or axis that does not exist, is reported and left alone.
    void setAxisLimits(s32 joint, s32 axis, const core::vector3df& vector, bool limited, f32 minAngleLimit,
                       f32 maxAngleLimit);
    void setJointAxis(s32 joint, s32 axis, const core::vector3df& vector, bool limited, f32 minAngleLimit,
                      f32 maxAngleLimit)
    {
        setAxisLimits(joint, axis, vector, limited, minAngleLimit, maxAngleLimit);
    }

    std::vector<SJoint> Joints;

private:
    std::string m_Name;
    s32 m_Kind;
};

}  // namespace tessel::scene
