/*
 * Turns a node towards the active camera whenever its absolute position is updated. The node's
 * record supplies the kind of turning, the facing mode and two direction vectors, from which a
 * rotation is built and applied about the parent's position. Without a camera or billboard data
 * the node behaves like a plain one. The bounding box is rebuilt from distances to the origin, and
 * its transformed form is cached until the dirty flag is set again.
 */
#include "tessel/collada/CColladaBillboardSceneNode.h"

#include <algorithm>
#include <cmath>

#include "tessel/core/loadBytes.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"

namespace tessel::collada {

namespace {

constexpr u32 kNodeBillboardBlock = 76;
constexpr u32 kBillboardBlockSize = 32;

core::vector3df loadBillboardVector(const u8* field)
{
    return core::vector3df(core::loadBytes<f32>(field), core::loadBytes<f32>(field + 4),
                           core::loadBytes<f32>(field + 8));
}

core::vector3df billboardNormalized(core::vector3df v)
{
    v.normalize();
    return v;
}

// The affine map `a` after `b` (b applied first).
core::matrix4 composeBillboardAffine(const core::matrix4& a, const core::matrix4& b)
{
    core::matrix4 out;
    for (u32 column = 0; column < 3; ++column) {
        // Each column is a direction, so it gets just the linear part of a; the translation below
        // is a point and gets the whole map. The last row is set to 0, 0, 0, 1, so a projection
        // would be lost.
        core::vector3df in(b[column * 4], b[column * 4 + 1], b[column * 4 + 2]);
        core::vector3df mapped;
        a.rotateVect(mapped, in);
        out[column * 4] = mapped.X;
        out[column * 4 + 1] = mapped.Y;
        out[column * 4 + 2] = mapped.Z;
        out[column * 4 + 3] = 0.0f;
    }
    core::vector3df translation;
    a.transformVect(translation, b.getTranslation());
    out.setTranslation(translation);
    out[15] = 1.0f;
    return out;
}

// The 3x3 matrix whose columns (images of the unit axes) are x, y and z.
core::matrix4 billboardBasisMatrix(const core::vector3df& x, const core::vector3df& y, const core::vector3df& z)
{
    core::matrix4 out;
    const core::vector3df columns[3] = {x, y, z};
    for (u32 column = 0; column < 3; ++column) {
        out[column * 4] = columns[column].X;
        out[column * 4 + 1] = columns[column].Y;
        out[column * 4 + 2] = columns[column].Z;
    }
    return out;
}

}  // namespace

bool CColladaBillboardSceneNode::getBillboard(SBillboard& out) const
{
    const u8* block = getRecord() != nullptr
                          ? getDatabase().getSelfRelative(getRecord() + kNodeBillboardBlock, kBillboardBlockSize)
                          : nullptr;
    // out is left untouched on failure, so its fields may be read only after a true result.
    if (block == nullptr) {
        return false;
    }
    out.kind = core::loadBytes<u32>(block);
    out.facing = core::loadBytes<u32>(block + 4);
    // Each vector takes 12 bytes: up fills bytes 8 to 19 and axis bytes 20 to 31, the end of the
    // 32-byte block.
    out.up = loadBillboardVector(block + 8);
    out.axis = loadBillboardVector(block + 20);
    return true;
}

bool CColladaBillboardSceneNode::updateAbsolutePosition()
{
    scene::CSceneManager* manager = getSceneManager();
    scene::ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera().get() : nullptr;
    SBillboard billboard;
    if (camera == nullptr || !getBillboard(billboard)) {
        return ISceneNode::updateAbsolutePosition();
    }
    // The base brings the relative matrix and the dirty bits up to date; the
    // absolute matrix is then made here, every time (the camera moves).
    ISceneNode::updateAbsolutePosition();
    const ISceneNode* parent = getParent();
    const core::matrix4 parentMatrix = parent != nullptr ? parent->getAbsoluteTransformation() : core::matrix4();
    const core::vector3df pivot = parent != nullptr ? parent->getAbsolutePosition() : core::vector3df(0, 0, 0);
    const core::vector3df eye = camera->getAbsolutePosition();
    const core::matrix4& view = camera->getViewMatrix();

    core::vector3df up;
    parentMatrix.rotateVect(up, billboard.up);
    up.normalize();
    core::vector3df axis;
    parentMatrix.rotateVect(axis, billboard.axis);
    axis.normalize();
    // right is normal to both axis and up, and front is what remains of axis once its part along
    // up is taken away. With axis (0, 0, 1) and up (0, 1, 0), right is (-1, 0, 0) and front is (0,
    // 0, 1).
    const core::vector3df right = billboardNormalized(axis.crossProduct(up));
    const core::vector3df front = billboardNormalized(up.crossProduct(right));

    core::matrix4 rotation;
    if (billboard.kind == 2) {
        // Facing mode 2 takes a row of the view matrix, the same direction for each billboard
        // under that camera; other modes use the line from the pivot to the eye.
        const core::vector3df toward =
            billboard.facing == 2 ? core::vector3df(view[2], view[6], view[10]) : billboardNormalized(eye - pivot);
        // The facing direction in the plane normal to the axis.
        const core::vector3df facing = billboardNormalized(axis.crossProduct(toward).crossProduct(axis));
        // This is the part of up normal to the axis, the direction that gets turned onto facing.
        const core::vector3df reference = billboardNormalized(right.crossProduct(axis));
        // Rounding can push the dot product just past 1, where acos gives NaN.
        f32 angle = std::acos(std::clamp(reference.dotProduct(facing), -1.0f, 1.0f));
        // acos carries no sign, so the cross product supplies it. With axis (0, 0, 1), reference
        // (0, 1, 0) and facing (1, 0, 0), the cross product is (0, 0, -1) and the angle becomes
        // minus 90 degrees.
        if (reference.crossProduct(facing).dotProduct(axis) < 0.0f) {
            angle = -angle;
        }
        core::quaternion turn;
        turn.fromAngleAxis(angle, axis);
        rotation = turn.getMatrix();
    } else {
        core::vector3df x;
        core::vector3df y;
        core::vector3df z;
        if (billboard.facing == 2) {
            x = core::vector3df(view[0], view[4], view[8]);
            y = core::vector3df(view[1], view[5], view[9]);
            z = core::vector3df(view[2], view[6], view[10]);
        } else {
            z = billboardNormalized(eye - pivot);
            x = billboardNormalized(core::vector3df(view[1], view[5], view[9]).crossProduct(z));
            // z and x are already unit length and at right angles, so y needs no normalizing.
            y = z.crossProduct(x);
        }
        core::matrix4 inverseBase;
        // The inverse takes right, front and up to the unit axes, and the second basis takes those
        // to x, y and z. The billboard's up thus ends along z, towards the viewer.
        if (billboardBasisMatrix(right, front, up).getInverse(inverseBase)) {
            rotation = composeBillboardAffine(billboardBasisMatrix(x, y, z), inverseBase);
        } else {
            // Without an inverse the linear part becomes zero, which collapses the node onto the
            // pivot while the matrix stays affine.
            rotation.makeZero();
            rotation[15] = 1.0f;
        }
    }
    core::matrix4 parentLinear = parentMatrix;
    // The parent's translation is taken out so that the rotation turns about the pivot; left in,
    // it would swing the parent's position round the world origin. The pivot is added back below.
    parentLinear.setTranslation(core::vector3df(0, 0, 0));
    core::matrix4 placed = composeBillboardAffine(rotation, parentLinear);
    core::vector3df moved = placed.getTranslation() + pivot;
    placed.setTranslation(moved);
    // The relative transformation is applied first, so the node's own offset turns round the pivot
    // with it.
    storeAbsoluteTransformation(hasRelativeTransform() ? composeBillboardAffine(placed, getRelativeTransformation())
                                                       : placed);
    return true;
}

void CColladaBillboardSceneNode::updateBoundingBox()
{
    CColladaSceneNode::updateBoundingBox();
    // Corners (-1, 0, 0) and (0, 3, 4) have lengths 1 and 5, so m is 5. Turning about the y axis
    // then gives -5 to 5 in x and z, while y keeps 0 to 3.
    const f32 m = std::max(m_Box.MinEdge.getLength(), m_Box.MaxEdge.getLength());
    SBillboard billboard;
    const bool known = getBillboard(billboard);
    // The comparison is with the axis as stored, before the parent's rotation; a slanted axis gets
    // the full cube.
    if (known && billboard.kind == 2 && billboard.axis == core::vector3df(1, 0, 0)) {
        m_Box = core::aabbox3df(m_Box.MinEdge.X, -m, -m, m_Box.MaxEdge.X, m, m);
    } else if (known && billboard.kind == 2 && billboard.axis == core::vector3df(0, 1, 0)) {
        m_Box = core::aabbox3df(-m, m_Box.MinEdge.Y, -m, m, m_Box.MaxEdge.Y, m);
    } else if (known && billboard.kind == 2 && billboard.axis == core::vector3df(0, 0, 1)) {
        m_Box = core::aabbox3df(-m, -m, m_Box.MinEdge.Z, m, m, m_Box.MaxEdge.Z);
    } else {
        m_Box = core::aabbox3df(-m, -m, -m, m, m, m);
    }
}

const core::aabbox3df& CColladaBillboardSceneNode::getTransformedBoundingBox() const
{
    if ((getFlags() & scene::ESNF_BOX_DIRTY) != 0) {
        m_WorldBox = getBoundingBox();
        if (const ISceneNode* parent = getParent()) {
            // The parent's matrix is used because the node's own absolute matrix changes with the
            // camera.
            parent->getAbsoluteTransformation().transformBoxEx(m_WorldBox);
        }
        const_cast<CColladaBillboardSceneNode*>(this)->setFlagBits(scene::ESNF_BOX_DIRTY, false);
    }
    return m_WorldBox;
}

}  // namespace tessel::collada
