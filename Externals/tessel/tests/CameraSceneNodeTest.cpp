/*
 * Tests the camera node's derived state against hand-worked values: the projection matrix, the
 * view matrix with its frustum, saved attributes, and the routing of events to animators. The
 * projection is rebuilt when it is asked for and marked dirty by changes to its parameters,
 * whereas the tests refresh the view and frustum with updateView() before reading them. Expected
 * numbers rest on the camera's defaults, so changing a default means changing these tests too.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "SceneTestKit.h"
#include "tessel/io/CAttributes.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "zkf/event/CoreEvent.h"

namespace tessel::scene {
namespace {

using CameraPtr = boost::intrusive_ptr<CCameraSceneNode>;

// Consumes every event it is given.
class CEventAnimator final : public ISceneNodeAnimator {
public:
    void animateNode(ISceneNode*, f32) override {}
    // Must be true for this animator to take part in event handling.
    bool isEventReceiverEnabled() const override { return true; }
    bool onEvent(const zkf::CoreEvent&) override
    {
        // Counted so that a test can tell an event that was never delivered from one that was
        // delivered but not consumed.
        ++events;
        return true;
    }
    int events = 0;
};

TEST(CameraSceneNode, ProjectionFormsFollowTheParameters)
{
    CameraPtr camera(new CCameraSceneNode);
    // A new camera has no matrix yet; the first getProjectionMatrix() call builds it and clears
    // the flag.
    EXPECT_TRUE(camera->isProjectionDirty());
    EXPECT_EQ(camera->getType(), makeSceneNodeType('c', 'a', 'm', '_'));
    EXPECT_TRUE(camera->IsEnabled());
    EXPECT_EQ(camera->clone(), nullptr);

    struct SCase {
        const char* what;
        bool orthogonal;
        bool infinite;
        // The indices of the matrix elements checked: 0 and 5 scale x and y, 10 and 14 map the
        // depth.
        f32 m0, m5, m10, m14;
    };
    // The default field of view is 1.2566371 radians, or 72 degrees, which gives f of about 1.376.
    // The factor 0.75 in the table is the inverse of the 4:3 aspect.
    const f32 f = 1.0f / std::tan(1.2566371f * 0.5f);
    // Near is 1 and far is 3000, so the perspective depth terms are (3000 + 1) / (1 - 3000) and 2
    // * 3000 * 1 / (1 - 3000). As far grows without limit they tend to -1 and -2, the infinite
    // case.
    const SCase cases[] = {
        {"perspective", false, false, f * 0.75f, f, -3001.0f / 2999.0f, -6000.0f / 2999.0f},
        {"infinite", false, true, f * 0.75f, f, -1.0f, -2.0f},
        // The half height starts at 1: a 2 x 8/3 view.
        {"orthographic", true, false, 0.75f, 1.0f, 2.0f / -2999.0f, 3001.0f / -2999.0f},
    };
    // One camera goes through all cases, so a setter that failed to mark the projection dirty
    // would leave the previous case's matrix in place.
    for (const SCase& c : cases) {
        camera->setOrthogonal(c.orthogonal);
        camera->setInfiniteFarPlane(c.infinite);
        const core::matrix4& m = camera->getProjectionMatrix();
        EXPECT_NEAR(m[0], c.m0, 1e-5f) << c.what;
        EXPECT_NEAR(m[5], c.m5, 1e-5f) << c.what;
        EXPECT_NEAR(m[10], c.m10, 1e-5f) << c.what;
        EXPECT_NEAR(m[14], c.m14, 1e-5f) << c.what;
        EXPECT_FALSE(camera->isProjectionDirty()) << c.what;
    }
    // The same orthogonal value again changes nothing.
    camera->setOrthogonal(true);
    EXPECT_FALSE(camera->isProjectionDirty());
}

TEST(CameraSceneNode, ViewAndFrustumComeFromPositionAndTarget)
{
    CameraPtr camera(new CCameraSceneNode(-1, core::vector3df(0, 0, 10), core::vector3df(0, 0, 0)));
    camera->updateView();
    EXPECT_TRUE(camera->isFrustumValid());
    core::vector3df origin(0, 0, 0);
    camera->getViewMatrix().transformVect(origin);
    // The target lies 10 units in front of the camera, and view space looks down negative z, hence
    // -10.
    EXPECT_NEAR(origin.Z, -10.0f, 1e-5f);
    const SCameraFrustum& frustum = camera->getViewFrustum();
    // The origin is inside every plane, a point behind the camera is not.
    for (const core::plane3df& plane : frustum.planes) {
        // The planes face outwards, so a negative distance means inside.
        EXPECT_LT(plane.getDistanceTo(core::vector3df(0, 0, 0)), 0.0f);
    }
    // The camera stands at z = 10 looking towards the origin, so z = 20 is 10 units behind it.
    EXPECT_GT(frustum.planes[SViewFrustum::VF_NEAR_PLANE].getDistanceTo(core::vector3df(0, 0, 20)), 0.0f);
    EXPECT_TRUE(frustum.boundingBox.isPointInside(core::vector3df(0, 0, 0)));
    // The far plane lies 3000 units from the camera along negative z, at 10 - 3000 = -2990.
    EXPECT_NEAR(frustum.boundingBox.MinEdge.Z, 10.0f - 3000.0f, 1.0f);

    // An up vector along the view direction still gives a finite matrix.
    camera->setUpVector(core::vector3df(0, 0, 1));
    camera->updateView();
    // With parallel vectors the cross product for the side axis is zero, and normalizing it
    // unguarded could fill the matrix with NaN.
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isfinite(camera->getViewMatrix()[i])) << i;
    }
}

TEST(CameraSceneNode, AttributesIgnoreTheStoredAspect)
{
    CameraPtr camera(new CCameraSceneNode(-1, core::vector3df(1, 2, 3), core::vector3df(4, 5, 6)));
    camera->setFOV(1.0f);
    camera->setAspectRatio(2.0f);
    io::CAttributes saved;
    camera->serializeAttributes(&saved);
    EXPECT_FLOAT_EQ(saved.getFloat("Aspect"), 2.0f);
    EXPECT_EQ(saved.getVector3d("Target"), core::vector3df(4, 5, 6));

    // Starts from the defaults, so the aspect of 1.3333334 below is the camera's own value and not
    // the saved 2.0.
    CameraPtr loaded(new CCameraSceneNode);
    loaded->deserializeAttributes(&saved);
    EXPECT_FLOAT_EQ(loaded->getFOV(), 1.0f);
    EXPECT_FLOAT_EQ(loaded->getAspectRatio(), 1.3333334f);
    EXPECT_EQ(loaded->getTarget(), core::vector3df(4, 5, 6));
    // The field of view has changed, so the next request for the matrix must rebuild it.
    EXPECT_TRUE(loaded->isProjectionDirty());
}

TEST(CameraSceneNode, EventsReachAnimatorsOnlyWhileTheReceiverIsEnabled)
{
    CameraPtr camera(new CCameraSceneNode);
    boost::intrusive_ptr<CEventAnimator> animator(new CEventAnimator);
    camera->addAnimator(animator.get());
    zkf::CoreEvent event{};
    EXPECT_TRUE(camera->OnEvent(event));
    camera->setInputReceiverEnabled(false);
    EXPECT_FALSE(camera->OnEvent(event));
    // The count stays at one: with the receiver disabled the second event was not even passed to
    // the animator.
    EXPECT_EQ(animator->events, 1);
}

}  // namespace
}  // namespace tessel::scene
