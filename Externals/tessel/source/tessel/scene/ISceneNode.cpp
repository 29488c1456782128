/*
 * Keeps the scene tree: children, visibility, transforms, animators, lookups and stored attributes
 * of a node. Setters record position, rotation and scale and raise bits in m_flags;
 * updateRelativeTransformation then rebuilds the local matrix and updateAbsolutePosition combines
 * it with the parent's, so a parent has to be updated before its children. The same flags tell
 * which matrices are identity and whether the cached box is stale. Children come and go through
 * addChildImpl and removeChildImpl, which handle the counted reference, hand on or withdraw the
 * scene manager, and notify it.
 */
#include "tessel/scene/ISceneNode.h"

#include <cmath>

#include "CDeferredAddChild.h"
#include "CDeferredRemove.h"
#include "tessel/io/IAttributes.h"
#include "tessel/io/SAttributeReadWriteOptions.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/scene/ITriangleSelector.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/scene/SceneTaskQueues.h"
#include "tessel/scene/SceneWalkVisitors.h"
#include "tessel/scene/walkSubtree.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/mem/EphemeralTypedAllocator.h"

namespace tessel::scene {

// The index of a name is the value kept in the ESNF_CULLING_MASK bits, so the order must not
// change. The null entry ends the list; deserializeAttributes accepts indices 0 to 4 and needs a
// new limit if a name is added.
const char* const kCullingTypeNames[6] = {"false", "box", "frustum_box", "frustum_sphere", "frustum_box_3", nullptr};

namespace {

constexpr f32 kDegreesToRadians = 0.017453292f;

// Reports which of the three parts are neutral. The bits are independent: position (0, 0, 0) with
// scale (2, 2, 2) and no rotation gives the position and rotation bits but not ESNF_SCALE_ONE.
u32 identityBits(const core::vector3df& position, const core::quaternion& rotation, const core::vector3df& scale)
{
    u32 bits = 0;
    if (position == core::vector3df(0, 0, 0)) {
        bits |= ESNF_POSITION_ZERO;
    }
    if (rotation == core::quaternion(0, 0, 0, 1)) {
        bits |= ESNF_ROTATION_IDENTITY;
    }
    if (scale == core::vector3df(1, 1, 1)) {
        bits |= ESNF_SCALE_ONE;
    }
    return bits;
}

// parent x child for affine matrices: both bottom rows are taken as
// (0, 0, 0, 1) and the result's is written so.
void multiplyAffine(core::matrix4& out, const core::matrix4& parent, const core::matrix4& child)
{
    for (u32 column = 0; column < 4; ++column) {
        const f32 x = child[4 * column];
        const f32 y = child[4 * column + 1];
        const f32 z = child[4 * column + 2];
        for (u32 row = 0; row < 3; ++row) {
            f32 value = parent[row] * x + parent[4 + row] * y + parent[8 + row] * z;
            // Matrices are stored column by column with the translation in elements 12 to 14, so
            // the parent's translation goes into the last column alone. A parent that scales by 2
            // and moves by 10 along X puts a child at X = 1 at 2 * 1 + 10 = 12. The output must
            // not be the parent matrix, which is still read for later columns.
            if (column == 3) {
                value += parent[12 + row];
            }
            out[4 * column + row] = value;
        }
        out[4 * column + 3] = column == 3 ? 1.0f : 0.0f;
    }
}

// The length of a basis column is the scale along that axis. Lengths carry no sign, so a mirrored
// axis yields a positive scale.
core::vector3df columnLengths(const core::matrix4& m)
{
    const auto length = [&m](u32 column) {
        return std::sqrt(m[4 * column] * m[4 * column] + m[4 * column + 1] * m[4 * column + 1] +
                         m[4 * column + 2] * m[4 * column + 2]);
    };
    return core::vector3df(length(0), length(1), length(2));
}

// The rotation of `m` once each basis column is divided by `scale`.
core::quaternion rotationOf(const core::matrix4& m, const core::vector3df& scale)
{
    core::matrix4 rotation;
    const f32 divisors[3] = {scale.X, scale.Y, scale.Z};
    for (u32 column = 0; column < 3; ++column) {
        // A column scaled to zero has no direction left; it stays zero here, where a division
        // would spread NaN into the quaternion.
        const f32 inverse = divisors[column] != 0.0f ? 1.0f / divisors[column] : 0.0f;
        for (u32 row = 0; row < 3; ++row) {
            rotation[4 * column + row] = m[4 * column + row] * inverse;
        }
    }
    return core::quaternion(rotation);
}

}  // namespace

void checkSceneGraphLockedInWalk()
{
    if (!isSceneGraphLocked()) {
        ZKF_ASSERT(false);
    }
}

ISceneNode::ChildIterator& ISceneNode::ChildIterator::operator++()
{
    if (!isSceneGraphLocked()) {
        ZKF_ASSERT(false);
    }
    ++m_position;
    return *this;
}

ISceneNode::ISceneNode(s32 id, const core::vector3df& position, const core::quaternion& rotation,
                       const core::vector3df& scale)
    : m_position(position), m_rotation(rotation), m_scale(scale), m_id(id), m_renderable(this)
{
    m_transformedBox.setEmpty();
    m_flags |= identityBits(position, rotation, scale);
    // The relative matrix counts as identity once all three parts are neutral; one or two neutral
    // parts are not enough.
    if ((m_flags & ESNF_PARTS_IDENTITY) == ESNF_PARTS_IDENTITY) {
        m_flags |= ESNF_RELATIVE_IDENTITY;
    }
    ISceneNode::updateAbsolutePosition();
}

ISceneNode::~ISceneNode()
{
    // Children held elsewhere outlive this node, and without the removal their m_parent would
    // point at a destroyed object. The forced form leaves out the check for the owner thread.
    removeAllForced();
}

void ISceneNode::onPreDelete()
{
    removeAnimators();
}

const core::aabbox3df& ISceneNode::getTransformedBoundingBox() const
{
    // The box is computed on demand and cached, so this const method writes m_transformedBox and
    // m_flags. Code that changes the local box or the absolute matrix has to set ESNF_BOX_DIRTY,
    // or the old box is returned.
    if ((m_flags & ESNF_BOX_DIRTY) != 0) {
        m_transformedBox = getBoundingBox();
        m_absoluteTransformation.transformBoxEx(m_transformedBox);
        m_flags &= ~static_cast<u32>(ESNF_BOX_DIRTY);
    }
    return m_transformedBox;
}

void ISceneNode::getRenderableTransformedBoundingBox(u32 /*index*/, core::aabbox3df& box) const
{
    box.addInternalBox(getTransformedBoundingBox());
}

void ISceneNode::onAnimate(f32 timeMs)
{
    if ((m_flags & ESNF_UPDATE_ENABLED) == 0) {
        return;
    }
    for (const boost::intrusive_ptr<ISceneNodeAnimator>& animator : m_animators) {
        animator->animateNode(this, timeMs);
    }
}

void ISceneNode::onAnimatePost(f32 timeMs)
{
    // The same flag gates onAnimate, so a node with updates off is neither animated nor advanced
    // in time.
    if ((m_flags & ESNF_UPDATE_ENABLED) == 0) {
        return;
    }
    for (const boost::intrusive_ptr<ISceneNodeAnimator>& animator : m_animators) {
        animator->advanceTimeline(timeMs);
    }
}

bool ISceneNode::checkEditThread() const
{
    // A node without a scene manager may be edited from any thread; once attached, it belongs to
    // the thread that owns the manager.
    return m_sceneManager == nullptr || zkf::Thread::GetCurrentThreadId() == m_sceneManager->getOwnerThreadId();
}

bool ISceneNode::addChildImpl(ISceneNode* child, bool force)
{
    if (!force && !checkEditThread()) {
        ZKF_ASSERT(false);
    }
    if (child == nullptr) {
        return false;
    }
    SSceneGraphWriteLock lock;
    // Climbs from this node to the root in search of the child. Were A put below its own
    // descendant B, the parent links would form a ring, and this loop as well as nextInPreOrder
    // would climb without end.
    for (const ISceneNode* ancestor = this; ancestor != nullptr; ancestor = ancestor->m_parent) {
        if (ancestor == child) {
            ZKF_ASSERT_MSG(false, "addChild: node \"%s\" cannot become a child of itself or of its descendant \"%s\"",
                           child->m_name.c_str(), m_name.c_str());
            return false;
        }
    }
    // This is the reference the parent holds for as long as the child is in its list. It is taken
    // before the child leaves its old parent, since that removal drops the old parent's reference,
    // which may be the last. Adding a child again to the same parent works too and moves it to the
    // end.
    intrusive_ptr_add_ref(child);
    if (child->m_parent != nullptr) {
        if (force) {
            child->removeForced();
        } else {
            child->remove();
        }
    }
    m_children.push_back(*child);
    // The absolute matrix was computed against the former parent, or none, and must be rebuilt
    // against this one.
    child->m_flags |= ESNF_ABSOLUTE_DIRTY;
    child->m_parent = this;
    // The manager is passed down before visibility is settled, so onVisibilityChanged of the child
    // and its descendants already finds the new one.
    if (child->m_sceneManager != m_sceneManager) {
        child->setSceneManager(m_sceneManager);
    }
    const bool wasTrulyVisible = child->isTrulyVisible();
    const bool parentVisible = isTrulyVisible();
    bool flipped = false;
    // The parent bit and the effective visibility are separate. A child that is shown by itself
    // and moves below a hidden parent loses the bit and flips to hidden, so both hooks run. A
    // child hidden by its own flag loses the bit too, but nothing flips and nobody is told.
    if (((child->m_flags & ESNF_PARENT_VISIBLE) != 0) != parentVisible) {
        child->setFlagBits(ESNF_PARENT_VISIBLE, parentVisible);
        flipped = child->isTrulyVisible() != wasTrulyVisible;
        if (flipped) {
            child->onVisibilityChanged(!wasTrulyVisible);
        }
        child->propagateParentVisible();
    }
    if (m_sceneManager != nullptr) {
        m_sceneManager->onNodeChanged(this, child);
        if (flipped) {
            m_sceneManager->onVisibilityChanged(this);
        }
    }
    return true;
}

bool ISceneNode::removeChildImpl(ISceneNode* child, bool force)
{
    if (!force && !checkEditThread()) {
        ZKF_ASSERT(false);
    }
    if (child == nullptr) {
        return false;
    }
    SSceneGraphWriteLock lock;
    // iterator_to works just for an element of this very list, so membership is settled first. A
    // child of another node is refused and stays where it is.
    if (child->m_parent != this) {
        return false;
    }
    // Erasing unlinks the child without touching its reference count. The reference taken in
    // addChildImpl is adopted by `keep`, which adds none of its own, and is dropped on return. The
    // child may be destroyed at that point, so a caller that still needs it must hold a reference.
    m_children.erase(m_children.iterator_to(*child));
    child->m_parent = nullptr;
    // Keeps the child until the managers heard of it.
    boost::intrusive_ptr<ISceneNode> keep(child, false);
    if (m_sceneManager != nullptr) {
        m_sceneManager->onNodeChanged(this, child);
    }
    // A detached subtree forgets its manager: the manager may go while the
    // subtree is still held, and must not be reached from it then.
    if (child->m_sceneManager != nullptr) {
        child->setSceneManagerRecursive(nullptr);
    }
    return true;
}

void ISceneNode::removeAll()
{
    if (m_children.empty()) {
        return;
    }
    SSceneGraphReadLock lock;
    ISceneNode* child = getFirstChild();
    while (child != nullptr) {
        boost::intrusive_ptr<ISceneNode> keep(child);
        // The sibling is looked up before the removal, because getNextSibling goes through
        // m_parent, which removeChildImpl clears.
        ISceneNode* next = child->getNextSibling();
        removeChildImpl(child, false);
        child = next;
    }
}

void ISceneNode::removeAllForced()
{
    if (m_children.empty()) {
        return;
    }
    // The children are released after the lock: a child destroyed under it
    // would take it again for its own children, one level deeper for every
    // level of the tree, and the lock counts only so far.
    std::vector<boost::intrusive_ptr<ISceneNode>> removed;
    // Locals are destroyed in reverse order, so the lock has to be declared after `removed` to be
    // let go before the children are.
    SSceneGraphWriteLock lock;
    while (!m_children.empty()) {
        removed.emplace_back(&m_children.front());
        removeChildImpl(&m_children.front(), true);
    }
}

bool ISceneNode::remove()
{
    ISceneNode* parent = m_parent;
    if (parent == nullptr) {
        return false;
    }
    // The parent may hold the last reference; this one keeps the node alive until removeChild has
    // returned.
    boost::intrusive_ptr<ISceneNode> keep(this);
    return parent->removeChild(this);
}

bool ISceneNode::removeForced()
{
    SSceneGraphWriteLock lock;
    ISceneNode* parent = m_parent;
    // The node may be destroyed inside this call when the parent held the last reference, so no
    // member is used after it.
    return parent != nullptr && parent->removeChildImpl(this, true);
}

// On the main thread the child is attached, or refused, by the time this returns. From other
// threads the edit is queued, and the caller must not count on the new parent yet.
void ISceneNode::addChildDeferred(ISceneNode* child)
{
    if (zkf::Thread::IsMainThread()) {
        addChildForced(child);
        return;
    }
    postDeferredSceneEdit(zkf::EphemeralNew<CDeferredAddChild>(this, child));
}

void ISceneNode::removeDeferred()
{
    if (zkf::Thread::IsMainThread()) {
        removeForced();
        return;
    }
    postDeferredSceneEdit(zkf::EphemeralNew<CDeferredRemove>(this));
}

void ISceneNode::removeAllDeferred()
{
    SSceneGraphReadLock lock;
    for (ISceneNode* child = getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        child->removeDeferred();
    }
}

// Incrementing the iterator asserts that the scene graph is locked, so a caller has to hold the
// lock for the whole loop and not just while fetching the range.
ISceneNode::SChildRange ISceneNode::getChildren()
{
    return {ChildIterator(m_children.begin()), ChildIterator(m_children.end())};
}

ISceneNode* ISceneNode::getFirstChild()
{
    return m_children.empty() ? nullptr : &m_children.front();
}

ISceneNode* ISceneNode::getNextSibling()
{
    if (m_parent == nullptr) {
        return nullptr;
    }
    // The list links live in the node itself, so its position is found from the node without
    // searching the parent's children.
    ChildList::iterator position = m_parent->m_children.iterator_to(*this);
    ++position;
    return position == m_parent->m_children.end() ? nullptr : &*position;
}

// Gives the node after `node` in parent-first order, or null at the end. With descend false the
// node's children are skipped. For a root with children A and B, where A has A1 and A2, the walk
// goes A, A1, A2; A2 has no sibling, so it climbs to A and finds B; from B it climbs to the root
// and ends. Passing the subtree's root stops the climb there, so siblings of that root are not
// visited.
ISceneNode* ISceneNode::nextInPreOrder(ISceneNode* node, bool descend, const ISceneNode* subtreeRoot)
{
    if (node == nullptr) {
        return nullptr;
    }
    if (descend && !node->m_children.empty()) {
        return &node->m_children.front();
    }
    for (; node != subtreeRoot && node != nullptr; node = node->m_parent) {
        if (ISceneNode* sibling = node->getNextSibling()) {
            return sibling;
        }
    }
    return nullptr;
}

// The single-node lookups work alike: a visitor carries the key through the subtree and keeps its
// match in `found`, which stays null without one. The result is a counted pointer, so the node
// remains valid even if it is detached afterwards.
boost::intrusive_ptr<ISceneNode> ISceneNode::getSceneNodeFromName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    SFindByNameVisitor visitor{{name}};
    walkSubtree(this, visitor);
    return visitor.found;
}

boost::intrusive_ptr<ISceneNode> ISceneNode::getSceneNodeFromId(s32 id)
{
    SFindByIdVisitor visitor{{id}};
    walkSubtree(this, visitor);
    return visitor.found;
}

boost::intrusive_ptr<ISceneNode> ISceneNode::getSceneNodeFromUID(const char* uid)
{
    if (uid == nullptr) {
        return nullptr;
    }
    SFindByUIDVisitor visitor{{uid}};
    walkSubtree(this, visitor);
    return visitor.found;
}

boost::intrusive_ptr<ISceneNode> ISceneNode::getSceneNodeFromScopeID(const char* scopeId)
{
    if (scopeId == nullptr) {
        return nullptr;
    }
    SFindByScopeIDVisitor visitor{{scopeId}};
    walkSubtree(this, visitor);
    return visitor.found;
}

boost::intrusive_ptr<ISceneNode> ISceneNode::getSceneNodeFromType(u32 type)
{
    SFindByTypeVisitor visitor{{type}};
    walkSubtree(this, visitor);
    return visitor.found;
}

s32 ISceneNode::getSceneNodesFromType(u32 type, std::vector<boost::intrusive_ptr<ISceneNode>>& out)
{
    SCollectByTypeVisitor visitor{type, &out};
    return walkSubtree(this, visitor);
}

void ISceneNode::addAnimator(ISceneNodeAnimator* animator)
{
    if (animator == nullptr) {
        return;
    }
    // An animator added twice is attached and stored twice; removeAnimator takes out one entry per
    // call.
    animator->onAttach(this);
    m_animators.emplace_back(animator);
    if (m_sceneManager != nullptr) {
        m_sceneManager->onNodeChanged(nullptr, this);
    }
}

void ISceneNode::removeAnimator(ISceneNodeAnimator* animator)
{
    for (AnimatorList::iterator it = m_animators.begin(); it != m_animators.end(); ++it) {
        if (it->get() != animator) {
            continue;
        }
        // The detach comes before the erase, which may drop the last reference to the animator.
        // The loop is left right after it, since the erase invalidates the iterator.
        animator->onDetach(this);
        m_animators.erase(it);
        if (m_sceneManager != nullptr) {
            m_sceneManager->onNodeChanged(nullptr, this);
        }
        return;
    }
}

void ISceneNode::removeAnimators()
{
    if (m_animators.empty()) {
        return;
    }
    for (const boost::intrusive_ptr<ISceneNodeAnimator>& animator : m_animators) {
        animator->onDetach(this);
    }
    m_animators.clear();
    if (m_sceneManager != nullptr) {
        m_sceneManager->onNodeChanged(nullptr, this);
    }
}

void ISceneNode::setTriangleSelector(ITriangleSelector* selector)
{
    m_triangleSelector = selector;
}

void ISceneNode::setVisible(bool visible)
{
    if (visible == isVisible()) {
        return;
    }
    SSceneGraphReadLock lock;
    const bool wasTrulyVisible = isTrulyVisible();
    setFlagBits(ESNF_VISIBLE, visible);
    // Below a hidden parent the node's own flag changes without any visible effect, so neither the
    // descendants nor the manager need to hear of it.
    if (isTrulyVisible() == wasTrulyVisible) {
        return;
    }
    // The descendants follow even without a scene manager: a detached
    // subtree that is shown later must not keep stale parent flags.
    propagateParentVisible();
    if (m_sceneManager != nullptr) {
        m_sceneManager->onVisibilityChanged(this);
    }
}

void ISceneNode::propagateParentVisible()
{
    SSceneGraphReadLock lock;
    // A descendant's own subtree changes only when its effective visibility
    // does, so unchanged nodes end the walk below them.
    ISceneNode* node = getFirstChild();
    while (node != nullptr) {
        // Parents come before children in this walk, so the parent's own bit is already up to date
        // when it is read here. The old visibility has to be taken before setFlagBits, or no
        // change could be detected.
        const bool parentVisible = node->m_parent->isTrulyVisible();
        const bool wasTrulyVisible = node->isTrulyVisible();
        const bool changed = ((node->m_flags & ESNF_PARENT_VISIBLE) != 0) != parentVisible;
        node->setFlagBits(ESNF_PARENT_VISIBLE, parentVisible);
        if (node->isTrulyVisible() != wasTrulyVisible) {
            node->onVisibilityChanged(!wasTrulyVisible);
        }
        node = nextInPreOrder(node, changed && node->isVisible(), this);
    }
}

void ISceneNode::setPosition(const core::vector3df& position)
{
    m_position = position;
    m_flags |= ESNF_POSITION_CHANGED | ESNF_ABSOLUTE_DIRTY;
    setFlagBits(ESNF_POSITION_ZERO, position == core::vector3df(0, 0, 0));
    // ESNF_RELATIVE_IDENTITY describes the stored matrix and not the parts, so it is withdrawn
    // here but not set when the position returns to zero. updateRelativeTransformation sets it
    // when it resets the matrix. setRotation and setScale follow the same rule.
    if ((m_flags & ESNF_POSITION_ZERO) == 0) {
        m_flags &= ~static_cast<u32>(ESNF_RELATIVE_IDENTITY);
    }
}

void ISceneNode::setRotation(const core::quaternion& rotation)
{
    m_rotation = rotation;
    m_flags |= ESNF_ROTATION_CHANGED | ESNF_ABSOLUTE_DIRTY;
    setFlagBits(ESNF_ROTATION_IDENTITY, rotation == core::quaternion(0, 0, 0, 1));
    if ((m_flags & ESNF_ROTATION_IDENTITY) == 0) {
        m_flags &= ~static_cast<u32>(ESNF_RELATIVE_IDENTITY);
    }
}

void ISceneNode::setScale(const core::vector3df& scale)
{
    m_scale = scale;
    m_flags |= ESNF_SCALE_CHANGED | ESNF_ABSOLUTE_DIRTY;
    setFlagBits(ESNF_SCALE_ONE, scale == core::vector3df(1, 1, 1));
    if ((m_flags & ESNF_SCALE_ONE) == 0) {
        m_flags &= ~static_cast<u32>(ESNF_RELATIVE_IDENTITY);
    }
}

void ISceneNode::updateRelativeTransformation()
{
    if ((m_flags & ESNF_PARTS_CHANGED) == 0) {
        return;
    }
    if ((m_flags & ESNF_PARTS_IDENTITY) != ESNF_PARTS_IDENTITY) {
        // Only the translation is rewritten when only the position moved.
        if ((m_flags & (ESNF_SCALE_CHANGED | ESNF_ROTATION_CHANGED)) != 0) {
            // The rotation is written afresh even if only the scale changed, because the scale is
            // multiplied into the columns in place. Otherwise a scale of 2 followed by one of 3
            // would leave a column length of 6.
            m_rotation.getMatrix(m_relativeTransformation);
            if ((m_flags & ESNF_SCALE_ONE) == 0) {
                const f32 scale[3] = {m_scale.X, m_scale.Y, m_scale.Z};
                for (u32 column = 0; column < 3; ++column) {
                    for (u32 row = 0; row < 3; ++row) {
                        m_relativeTransformation[4 * column + row] *= scale[column];
                    }
                }
            }
        }
        m_relativeTransformation[12] = m_position.X;
        m_relativeTransformation[13] = m_position.Y;
        m_relativeTransformation[14] = m_position.Z;
        m_flags &= ~static_cast<u32>(ESNF_RELATIVE_IDENTITY);
    } else if ((m_flags & ESNF_RELATIVE_IDENTITY) == 0) {
        m_flags |= ESNF_RELATIVE_IDENTITY;
        m_relativeTransformation.makeIdentity();
    }
    m_flags &= ~static_cast<u32>(ESNF_PARTS_CHANGED);
}

const core::matrix4& ISceneNode::getRelativeTransformation()
{
    updateRelativeTransformation();
    return m_relativeTransformation;
}

void ISceneNode::setRelativeTransformation(const core::matrix4& matrix)
{
    setPosition(matrix.getTranslation());
    const core::vector3df scale = columnLengths(matrix);
    setScale(scale);
    setRotation(rotationOf(matrix, scale));
    // The given matrix is stored as it is, and clearing the changed bits keeps the next update
    // from rebuilding it out of the parts. Shear or mirroring, which the parts cannot express,
    // therefore lasts until the rotation or scale is set again.
    m_relativeTransformation = matrix;
    m_flags &= ~static_cast<u32>(ESNF_PARTS_CHANGED);
}

void ISceneNode::setAbsoluteTransformation(const core::matrix4& transformation)
{
    m_absoluteTransformation = transformation;
    const bool parentIdentity = m_parent == nullptr || (m_parent->m_flags & ESNF_ABSOLUTE_IDENTITY) != 0;
    if (parentIdentity) {
        m_relativeTransformation = transformation;
    } else {
        core::matrix4 inverse;
        // The relative matrix is chosen so that parent times relative gives the requested one:
        // with the parent at X = 10 and a target of X = 12, it moves by 2. The parent's stored
        // matrix is used as it stands and has to be current. If it has no inverse, for instance
        // with a zero scale, the requested matrix itself becomes the relative one.
        if (!m_parent->m_absoluteTransformation.getInverse(inverse)) {
            inverse.makeIdentity();
        }
        m_relativeTransformation = inverse * transformation;
    }
    m_position = m_relativeTransformation.getTranslation();
    m_scale = columnLengths(m_relativeTransformation);
    m_rotation = rotationOf(m_relativeTransformation, m_scale);
    // The old identity bits are cleared first because identityBits can just add some. The changed
    // bits go as well: parts and matrix agree now, and a rebuild would lose what the parts cannot
    // express.
    m_flags &=
        ~static_cast<u32>(ESNF_PARTS_IDENTITY | ESNF_RELATIVE_IDENTITY | ESNF_ABSOLUTE_IDENTITY | ESNF_PARTS_CHANGED);
    m_flags |= identityBits(m_position, m_rotation, m_scale);
    const bool relativeIdentity = (m_flags & ESNF_PARTS_IDENTITY) == ESNF_PARTS_IDENTITY;
    if (relativeIdentity) {
        m_flags |= ESNF_RELATIVE_IDENTITY;
    }
    if (parentIdentity && relativeIdentity) {
        m_flags |= ESNF_ABSOLUTE_IDENTITY;
    }
    // The cached box follows the new matrix.
    m_flags |= ESNF_BOX_DIRTY;
    markChildrenDirty();
}

core::vector3df ISceneNode::getAbsolutePosition() const
{
    // Both answers rest on the stored absolute matrix, so a position set just before shows up here
    // after updateAbsolutePosition and not earlier.
    if ((m_flags & ESNF_BOUNDING_BOX_POSITION) != 0) {
        return getTransformedBoundingBox().getCenter();
    }
    return m_absoluteTransformation.getTranslation();
}

bool ISceneNode::updateAbsolutePosition()
{
    const u32 parentFlags = m_parent != nullptr ? m_parent->m_flags : 0;
    // A dirty parent is reason enough to recompute. The bit is left set on return, so a child
    // updated next still sees it in its parent's flags and follows.
    if (((parentFlags | m_flags) & ESNF_ABSOLUTE_DIRTY) == 0) {
        return false;
    }
    updateRelativeTransformation();
    // With no parent, or one at identity, the relative matrix already is the absolute one and the
    // multiplication is saved. If that is identity too, the matrix is written just when it was not
    // identity before.
    if (m_parent == nullptr || (parentFlags & ESNF_ABSOLUTE_IDENTITY) != 0) {
        if ((m_flags & ESNF_RELATIVE_IDENTITY) != 0) {
            if ((m_flags & ESNF_ABSOLUTE_IDENTITY) == 0) {
                m_absoluteTransformation.makeIdentity();
                m_flags |= ESNF_ABSOLUTE_IDENTITY;
            }
        } else {
            m_absoluteTransformation = m_relativeTransformation;
            m_flags &= ~static_cast<u32>(ESNF_ABSOLUTE_IDENTITY);
        }
    } else {
        if ((m_flags & ESNF_RELATIVE_IDENTITY) == 0) {
            multiplyAffine(m_absoluteTransformation, m_parent->m_absoluteTransformation, m_relativeTransformation);
        } else {
            m_absoluteTransformation = m_parent->m_absoluteTransformation;
        }
        m_flags &= ~static_cast<u32>(ESNF_ABSOLUTE_IDENTITY);
    }
    m_flags |= ESNF_BOX_DIRTY;
    return true;
}

void ISceneNode::updateAbsolutePositionRecursive(bool recursive, bool force)
{
    if (recursive) {
        SUpdateAbsolutePositionVisitor visitor{force};
        walkSubtree(this, visitor);
        return;
    }
    if (updateAbsolutePosition()) {
        // One level is enough: each child passes the mark on to its own children when it is
        // updated in turn.
        markChildrenDirty();
    }
}

void ISceneNode::markChildrenDirty()
{
    if (m_children.empty()) {
        return;
    }
    SSceneGraphWriteLock lock;
    for (ISceneNode& child : m_children) {
        child.m_flags |= ESNF_ABSOLUTE_DIRTY;
    }
}

void ISceneNode::cloneMembers(ISceneNode* source)
{
    if (source == nullptr) {
        return;
    }
    m_name = source->m_name;
    m_absoluteTransformation = source->m_absoluteTransformation;
    m_relativeTransformation = source->m_relativeTransformation;
    m_position = source->m_position;
    m_rotation = source->m_rotation;
    m_scale = source->m_scale;
    m_id = source->m_id;
    setTriangleSelector(source->m_triangleSelector.get());
    // The flags are copied whole because their identity and changed bits describe the matrices and
    // parts copied above. An identity bit that did not match its matrix would make
    // updateAbsolutePosition skip a needed write.
    m_flags = source->m_flags;
    m_attachment = source->m_attachment;
    // The caller must already hold the scene graph lock, which the walk over the source's children
    // relies on.
    checkSceneGraphLockedInWalk();
    for (ISceneNode* child = source->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (boost::intrusive_ptr<ISceneNode> copy = child->clone()) {
            addChild(copy.get());
        }
    }
    for (const boost::intrusive_ptr<ISceneNodeAnimator>& animator : source->m_animators) {
        // Animators are cloned for this node and not shared, whereas the triangle selector above
        // is shared. An animator or child whose clone is null is left out.
        if (boost::intrusive_ptr<ISceneNodeAnimator> copy = animator->createClone(this)) {
            addAnimator(copy.get());
        }
    }
}

void ISceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (out == nullptr) {
        return;
    }
    const u32 optionFlags = options != nullptr ? options->Flags : 0;
    const bool transformOnly = (optionFlags & kAttributeTransformOnly) != 0;
    if (!transformOnly) {
        const u32 type = getType();
        // The type is written as four characters, lowest byte first: 0x64636261 gives "abcd". A
        // zero byte would end the text early.
        const char typeText[5] = {static_cast<char>(type & 0xFF), static_cast<char>((type >> 8) & 0xFF),
                                  static_cast<char>((type >> 16) & 0xFF), static_cast<char>(type >> 24), 0};
        out->addString("Type", typeText, 1);
        out->addString("Name", m_name.c_str());
        out->addString("UID", getUID());
        out->addString("ScopeID", getScopeID());
        out->addInt("Id", getID());
    }
    out->addVector3d("Position", m_position);
    out->addQuaternion("Rotation", m_rotation);
    out->addVector3d("Scale", m_scale);
    if (transformOnly) {
        return;
    }
    out->addBool("Visible", isTrulyVisible());
    out->addEnum("AutomaticCulling", static_cast<s32>(m_flags & ESNF_CULLING_MASK), kCullingTypeNames);
    out->addBool("IsDebugObject", isDebugObject());
    // The flags are compared as a whole, so options that combine the editor flags with any other
    // bit leave these two attributes out. Reading applies the same test.
    if (options != nullptr && optionFlags == kAttributeEditorFlags) {
        out->addFloat("Camera Offset", getCameraOffset());
        out->addInt("Rendering Layer", getRenderingLayer());
    }
}

void ISceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (in == nullptr) {
        return;
    }
    const u32 optionFlags = options != nullptr ? options->Flags : 0;
    const bool transformOnly = (optionFlags & kAttributeTransformOnly) != 0;
    if (!transformOnly) {
        setName(in->getString("Name"));
        setID(in->getInt("Id"));
    }
    setPosition(in->getVector3d("Position"));
    const wchar_t* rotationType = in->getAttributeTypeString("Rotation");
    // The type of the stored attribute decides how it is read: a vector holds angles in degrees,
    // so 90 becomes about 1.5708 radians, and anything else is read as a quaternion.
    if (rotationType != nullptr && std::wstring(rotationType) == L"vector3d") {
        const core::vector3df degrees = in->getVector3d("Rotation");
        setRotation(core::quaternion(degrees * kDegreesToRadians));
    } else {
        setRotation(in->getQuaternion("Rotation"));
    }
    setScale(in->getVector3d("Scale"));
    if (!transformOnly) {
        setVisible(in->getBool("Visible"));
        const s32 culling = in->getEnumIndex("AutomaticCulling", kCullingTypeNames);
        // The old mode is cleared before the new one is put in, as modes 1 and 2 would otherwise
        // merge into 3. An index outside 0 to 4 falls back to 0, "false".
        m_flags = (m_flags & ~static_cast<u32>(ESNF_CULLING_MASK)) |
                  (culling >= 0 && culling <= 4 ? static_cast<u32>(culling) : 0u);
        setIsDebugObject(in->getBool("IsDebugObject"));
        if (optionFlags == kAttributeEditorFlags) {
            setCameraOffset(in->getFloat("Camera Offset"));
            setRenderingLayer(in->getInt("Rendering Layer"));
        }
    }
    // The setters above merely raised flags; this brings the node's own matrices up to date at
    // once and leaves its children marked for their next update.
    if (updateAbsolutePosition()) {
        markChildrenDirty();
    }
}

void ISceneNode::setSceneManager(CSceneManager* manager)
{
    // The whole subtree points at the manager before the manager is told, and it is told once,
    // with the top node. Null detaches the subtree without such a call.
    setSceneManagerRecursive(manager);
    if (manager != nullptr) {
        manager->onSceneManagerChanged(manager, this);
    }
}

void ISceneNode::setSceneManagerRecursive(CSceneManager* manager)
{
    SSceneGraphReadLock lock;
    ISceneNode* node = this;
    while (node != nullptr) {
        node->m_sceneManager = manager;
        // The hook runs after the assignment and so sees the new manager, or null on detaching.
        // The walk is a loop over nextInPreOrder, so a deep tree uses no extra stack; a hook must
        // not unlink nodes of this subtree, since the next step starts from the current node's
        // links.
        node->onSceneManagerChanged();
        node = nextInPreOrder(node, true, this);
    }
}

}  // namespace tessel::scene
