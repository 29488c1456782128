/*
 * Turns a position, target, up vector and lens values into view and projection matrices, and
 * derives the world-space frustum planes and bounding box from their product. Lens setters only
 * mark the projection dirty; it is rebuilt when next read, updated or rendered. Registering the
 * node refreshes the view and frustum, and rendering later hands the matrices to the driver. A
 * view override shared by all cameras can replace both matrices at render time without changing
 * the stored ones.
 */
#include "tessel/scene/CCameraSceneNode.h"

#include <cmath>

#include "tessel/io/IAttributes.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::scene {

namespace {

// Written by the developer tools on the main thread, read by render.
bool sViewOverrideOn = false;
core::matrix4 sViewOverride;

// Row `i` of a column-major matrix as a plane (normal from the first three
// columns, D from the fourth).
core::vector3df rowNormal(const core::matrix4& m, u32 i)
{
    return core::vector3df(m[i], m[4 + i], m[8 + i]);
}

// Inside the clip volume -w <= x <= w holds, and likewise for y and z, so each plane is the fourth
// row plus or minus one other row. The left plane, for instance, comes from w + x >= 0, and the
// negative scale then turns its normal outward.
core::plane3df planeOf(const core::matrix4& m, u32 row, f32 sign)
{
    core::plane3df plane(rowNormal(m, 3) + rowNormal(m, row) * sign, m[15] + m[12 + row] * sign);
    const f32 lengthSQ = plane.Normal.getLengthSQ();
    // With an infinite far plane the two rows cancel and the normal is zero; the check avoids
    // dividing by that length.
    if (lengthSQ > 0.0f) {
        // Outward normals: a point is outside when Normal . p + D > 0.
        const f32 scale = -1.0f / std::sqrt(lengthSQ);
        plane.Normal *= scale;
        plane.D *= scale;
    }
    return plane;
}

// Planes that do not meet in a single point leave the box as it was.
void growByCorner(core::aabbox3df& box, const core::plane3df& a, const core::plane3df& b, const core::plane3df& c)
{
    core::vector3df corner;
    if (a.getThreePlaneIntersection(b, c, corner)) {
        box.addInternalPoint(corner);
    }
}

}  // namespace

CCameraSceneNode::CCameraSceneNode(s32 id, const core::vector3df& position, const core::vector3df& target,
                                   bool infiniteFarPlane)
    : ICameraSceneNode(id, position, core::vector3df(0, 0, 0), core::vector3df(1, 1, 1)),
      m_target(target),
      m_infiniteFarPlane(infiniteFarPlane)
{
}

void CCameraSceneNode::setViewOverride(bool on, const core::matrix4& view)
{
    sViewOverrideOn = on;
    sViewOverride = view;
}

// The given matrix is used as it is, and clearing the dirty bit keeps it from being rebuilt. It
// lasts until a lens value changes, which marks the projection dirty and replaces it.
void CCameraSceneNode::setProjectionMatrix(const core::matrix4& projection, bool orthogonal)
{
    m_projection = projection;
    m_orthogonal = orthogonal;
    m_dirty &= static_cast<u16>(~kProjectionDirty);
}

const core::matrix4& CCameraSceneNode::getProjectionMatrix()
{
    if (isProjectionDirty()) {
        recalculateProjectionMatrix();
    }
    return m_projection;
}

void CCameraSceneNode::setNearValue(f32 value)
{
    m_near = value;
    m_dirty |= kProjectionDirty;
}

void CCameraSceneNode::setFarValue(f32 value)
{
    m_far = value;
    m_dirty |= kProjectionDirty;
}

void CCameraSceneNode::setAspectRatio(f32 ratio)
{
    m_aspect = ratio;
    m_dirty |= kProjectionDirty;
}

void CCameraSceneNode::setFOV(f32 radians)
{
    m_fov = radians;
    m_dirty |= kProjectionDirty;
}

void CCameraSceneNode::setInfiniteFarPlane(bool on)
{
    m_infiniteFarPlane = on;
    m_dirty |= kProjectionDirty;
}

void CCameraSceneNode::setOrthogonal(bool orthogonal)
{
    // Returning early on an unchanged mode also keeps a matrix given through setProjectionMatrix.
    if (orthogonal == m_orthogonal) {
        return;
    }
    m_orthogonal = orthogonal;
    m_dirty |= kProjectionDirty;
}

void CCameraSceneNode::setOrthoHalfHeight(f32 halfHeight)
{
    m_orthoHalfHeight = halfHeight;
    m_dirty |= kProjectionDirty;
}

// Builds a right-handed projection, looking down negative z, with depth running from -1 at the
// near plane to 1 at the far plane.
void CCameraSceneNode::recalculateProjectionMatrix()
{
    core::matrix4 m(core::EMC_ZERO);
    if (m_orthogonal) {
        const f32 height = 2.0f * m_orthoHalfHeight;
        const f32 width = height * m_aspect;
        m[0] = 2.0f / width;
        m[5] = 2.0f / height;
        // With near 1 and far 3 these are -1 and -2, so z = -1 gives 1 - 2 = -1 and z = -3 gives 3
        // - 2 = 1.
        m[10] = 2.0f / (m_near - m_far);
        m[14] = (m_near + m_far) / (m_near - m_far);
        m[15] = 1.0f;
    } else {
        const f32 f = 1.0f / std::tan(m_fov * 0.5f);
        m[0] = f / m_aspect;
        m[5] = f;
        // Puts -z into w, so the later divide by w shrinks things with distance.
        m[11] = -1.0f;
        if (m_infiniteFarPlane) {
            // The limits of the two finite formulas below as the far value grows without bound;
            // the far value is not read.
            m[10] = -1.0f;
            m[14] = -2.0f * m_near;
        } else {
            // With near 1 and far 3 these are -2 and -3: z = -3 gives 6 - 3 = 3, and divided by w
            // = 3 that is depth 1.
            m[10] = -(m_far + m_near) / (m_far - m_near);
            m[14] = -2.0f * m_far * m_near / (m_far - m_near);
        }
    }
    m_projection = m;
    m_dirty &= static_cast<u16>(~kProjectionDirty);
}

// The projection has to be current first, because the combined matrix and the frustum are built
// from it. The basis follows, then the planes, and last the box made from the planes' corners.
void CCameraSceneNode::updateView()
{
    if (isProjectionDirty()) {
        recalculateProjectionMatrix();
    }
    const core::vector3df position = getAbsolutePosition();
    core::vector3df direction = m_target - position;
    direction.normalize();
    core::vector3df up = m_up;
    up.normalize();
    if (std::fabs(std::fabs(up.dotProduct(direction)) - 1.0f) <= 0.000001f) {
        // Up parallel to the view: any nudge gives a usable basis.
        up.X += 0.5f;
    }
    // The camera's z axis points from the target back to the camera, so the view looks along
    // negative z.
    core::vector3df z = position - m_target;
    z.normalize();
    core::vector3df x = up.crossProduct(z);
    x.normalize();
    const core::vector3df y = z.crossProduct(x);
    core::matrix4& v = m_view;
    v[0] = x.X;
    v[4] = x.Y;
    v[8] = x.Z;
    v[1] = y.X;
    v[5] = y.Y;
    v[9] = y.Z;
    v[2] = z.X;
    v[6] = z.Y;
    v[10] = z.Z;
    v[3] = 0.0f;
    v[7] = 0.0f;
    v[11] = 0.0f;
    // Moves the camera to the origin after the rotation: each entry is the position measured along
    // one axis, negated.
    v[12] = -x.dotProduct(position);
    v[13] = -y.dotProduct(position);
    v[14] = -z.dotProduct(position);
    v[15] = 1.0f;
    m_viewProjection = m_projection * m_view;
    if (!m_view.getInverse(m_inverseView)) {
        m_inverseView = m_view;
    }

    const core::matrix4& m = m_viewProjection;
    m_frustum.cameraPosition = position;
    core::plane3df* planes = m_frustum.planes;
    // The rows come from projection times view, so the planes are in world space and need no
    // further transform.
    planes[SViewFrustum::VF_FAR_PLANE] = planeOf(m, 2, -1.0f);
    planes[SViewFrustum::VF_NEAR_PLANE] = planeOf(m, 2, 1.0f);
    planes[SViewFrustum::VF_LEFT_PLANE] = planeOf(m, 0, 1.0f);
    planes[SViewFrustum::VF_RIGHT_PLANE] = planeOf(m, 0, -1.0f);
    planes[SViewFrustum::VF_BOTTOM_PLANE] = planeOf(m, 1, 1.0f);
    planes[SViewFrustum::VF_TOP_PLANE] = planeOf(m, 1, -1.0f);
    core::aabbox3df& box = m_frustum.boundingBox;
    box.reset(position);
    const u32 depthPlanes[2] = {SViewFrustum::VF_FAR_PLANE, SViewFrustum::VF_NEAR_PLANE};
    // In perspective the box already holds the camera position, the tip of the pyramid, so the
    // four far corners complete it. An orthogonal volume has no tip and needs the near corners
    // too.
    const u32 depthCount = m_orthogonal ? 2 : 1;
    for (u32 i = 0; i < depthCount; ++i) {
        const core::plane3df& depth = planes[depthPlanes[i]];
        growByCorner(box, depth, planes[SViewFrustum::VF_TOP_PLANE], planes[SViewFrustum::VF_LEFT_PLANE]);
        growByCorner(box, depth, planes[SViewFrustum::VF_TOP_PLANE], planes[SViewFrustum::VF_RIGHT_PLANE]);
        growByCorner(box, depth, planes[SViewFrustum::VF_BOTTOM_PLANE], planes[SViewFrustum::VF_LEFT_PLANE]);
        growByCorner(box, depth, planes[SViewFrustum::VF_BOTTOM_PLANE], planes[SViewFrustum::VF_RIGHT_PLANE]);
    }
    m_frustumValid = true;
}

// The matrices are refreshed for inactive cameras too, but only the active one is queued for
// rendering.
bool CCameraSceneNode::onRegisterSceneNode(u32 context)
{
    updateView();
    CSceneManager* manager = getSceneManager();
    if (manager != nullptr && manager->getActiveCamera().get() == this) {
        manager->registerNodeForRendering(this, context, nullptr, 0, ESNRP_CAMERA, nullptr, CSceneManager::kNodeLayer);
    }
    return true;
}

void CCameraSceneNode::render(u32 /*part*/)
{
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getCurrentDriver() : nullptr;
    if (driver == nullptr) {
        return;
    }
    // A lens value may have changed since the node was registered; the view is still the one
    // updateView left.
    if (isProjectionDirty()) {
        recalculateProjectionMatrix();
    }
    if (!sViewOverrideOn) {
        driver->setTransform(video::ETS_PROJECTION, m_projection);
        driver->setTransform(video::ETS_VIEW, m_view);
        return;
    }
    // The override is drawn with a perspective projection without a far limit, even when the
    // camera is orthogonal.
    core::matrix4 projection(core::EMC_ZERO);
    const f32 f = 1.0f / std::tan(m_fov * 0.5f);
    projection[0] = f / m_aspect;
    projection[5] = f;
    projection[10] = -1.0f;
    projection[11] = -1.0f;
    projection[14] = -2.0f * m_near;
    const core::vector3df p = getAbsolutePosition();
    core::matrix4 translation;
    if (m_up.Z == 1.0f) {
        // Z-up scenes: rows (1, 0, 0), (0, 0, 1), (0, -1, 0).
        translation[5] = 0.0f;
        translation[9] = 1.0f;
        translation[6] = -1.0f;
        translation[10] = 0.0f;
        // Together with the rotation this takes (x, y, z) to (x - p.X, z - p.Z, p.Y - y), so the
        // camera position lands on the origin.
        translation.setTranslation(core::vector3df(-p.X, -p.Z, p.Y));
    } else {
        translation.setTranslation(p);
    }
    driver->setTransform(video::ETS_PROJECTION, projection);
    driver->setTransform(video::ETS_VIEW, sViewOverride * translation);
}

const core::aabbox3df& CCameraSceneNode::getBoundingBox() const
{
    return m_frustum.boundingBox;
}

void CCameraSceneNode::accept(IRenderableVisitor& visitor)
{
    visitor.visit(*this, 0);
}

// Gives up the active slot first, so that the manager is not left with a removed camera. Another
// active camera is not disturbed.
bool CCameraSceneNode::remove()
{
    CSceneManager* manager = getSceneManager();
    if (manager != nullptr && manager->getActiveCamera().get() == this) {
        manager->setActiveCamera(nullptr);
    }
    return ISceneNode::remove();
}

// Takes width over height, so 1280 by 720 gives about 1.78. Without a manager, driver or target,
// or with a height of 0, the default applies. Either way an aspect set earlier is overwritten.
void CCameraSceneNode::recalculateAspectFromTarget()
{
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getCurrentDriver() : nullptr;
    video::IRenderTarget* target = driver != nullptr ? driver->getCurrentRenderTarget() : nullptr;
    if (target != nullptr && target->getSize().Height != 0) {
        m_aspect = static_cast<f32>(target->getSize().Width) / static_cast<f32>(target->getSize().Height);
    } else {
        m_aspect = kDefaultAspect;
    }
    m_dirty |= kProjectionDirty;
}

// An aspect set before the camera joins a scene is replaced here, so a custom one has to be set
// afterwards.
void CCameraSceneNode::onSceneManagerChanged()
{
    recalculateAspectFromTarget();
}

bool CCameraSceneNode::OnEvent(const zkf::CoreEvent& event)
{
    if (!m_inputReceiverEnabled) {
        return false;
    }
    for (const boost::intrusive_ptr<ISceneNodeAnimator>& animator : getAnimators()) {
        // The first animator to accept the event ends the search; later ones do not see it.
        if (animator->isEventReceiverEnabled() && animator->onEvent(event)) {
            return true;
        }
    }
    return false;
}

void CCameraSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addVector3d("Target", m_target);
    out->addVector3d("UpVector", m_up);
    out->addFloat("Fovy", m_fov);
    out->addFloat("Aspect", m_aspect);
    out->addFloat("ZNear", m_near);
    out->addFloat("ZFar", m_far);
}

void CCameraSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    m_target = in->getVector3d("Target");
    m_up = in->getVector3d("UpVector");
    // These are written without their setters; the aspect call at the end marks the projection
    // dirty for all of them.
    m_fov = in->getFloat("Fovy");
    m_near = in->getFloat("ZNear");
    m_far = in->getFloat("ZFar");
    // The stored aspect belongs to the target it was saved with.
    recalculateAspectFromTarget();
}

}  // namespace tessel::scene
