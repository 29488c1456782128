#include "swfcore/display/DisplayObjectContainer.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "swfcore/core/Array.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

// Candidates of one mouse search kept without allocating; more spill to
// the heap.
constexpr int32_t kInlineCandidates = 32;

// Where the ray meets the plane of `space` (through its origin, facing its
// z axis), in the space's own coordinates. False when the ray runs along
// the plane or the space is singular.
bool pick_on_plane(const Matrix4x4& space, const PickRay& ray, float& x, float& y)
{
    double nx = space.m[2];
    double ny = space.m[6];
    double nz = space.m[10];
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length <= 0.0) {
        return false;
    }
    nx /= length;
    ny /= length;
    nz /= length;
    const double dx = double(ray.endX) - ray.startX;
    const double dy = double(ray.endY) - ray.startY;
    const double dz = double(ray.endZ) - ray.startZ;
    const double facing = dx * nx + dy * ny + dz * nz;
    Matrix4x4 inverse = space;
    if (std::fabs(facing) < 1e-9 || !inverse.invert()) {
        return false;
    }
    const double t =
        ((space.m[3] - ray.startX) * nx + (space.m[7] - ray.startY) * ny + (space.m[11] - ray.startZ) * nz) / facing;
    float px = float(ray.startX + t * dx);
    float py = float(ray.startY + t * dy);
    float pz = float(ray.startZ + t * dz);
    inverse.transformPoint(px, py, pz);
    x = px;
    y = py;
    return true;
}

// Whether drawing the children must go through an off-screen pass: a blur
// wide enough to show, or a colour matrix. Displacement maps come only from
// script filter objects, which carry their own scales.
bool needs_filter_pass(const EffectRecord& effect)
{
    for (const FilterRecord& filter : effect.filters) {
        if (filter.type == FilterRecord::kBlur && (filter.blurX > 1.0f || filter.blurY > 1.0f)) {
            return true;
        }
        if (filter.type == FilterRecord::kColorMatrix) {
            return true;
        }
    }
    return false;
}

// Exactly "hitzone", case included.
bool is_hitzone(const String& name)
{
    return name.length() == 7 && std::memcmp(name.c_str(), "hitzone", 7) == 0;
}

}  // namespace

DisplayObjectContainer::DisplayObjectContainer(Player* player, Character* parent, int32_t id, int32_t classTag)
    : Character(player, parent, id, classTag), mDisplayList(this), mBounds(emptyRect())
{
}

Rect DisplayObjectContainer::emptyRect()
{
    Rect r;
    r.xMin = FLT_MAX;
    r.yMin = FLT_MAX;
    r.xMax = -FLT_MAX;
    r.yMax = -FLT_MAX;
    return r;
}

void DisplayObjectContainer::pushReferents(Player& player)
{
    Character::pushReferents(player);
    for (const StrongRef<Character>& child : mDisplayList.children()) {
        player.pushMarked(child.get());
    }
}

void DisplayObjectContainer::advance(float deltaSeconds)
{
    if (mDisplayList.advanceChildren(deltaSeconds)) {
        setNeedsAdvance(true);
    }
}

bool DisplayObjectContainer::setOnStage(bool onStage)
{
    if (!Character::setOnStage(onStage)) {
        return false;
    }
    for (int32_t i = 0; i < mDisplayList.size(); ++i) {
        mDisplayList.at(i)->setOnStage(onStage);
    }
    return true;
}

void DisplayObjectContainer::updateWorldMatrix()
{
    Character::updateWorldMatrix();
    for (int32_t i = 0; i < mDisplayList.size(); ++i) {
        mDisplayList.at(i)->updateWorldMatrix();
    }
}

void DisplayObjectContainer::updateWorldColorTransform()
{
    Character::updateWorldColorTransform();
    for (int32_t i = 0; i < mDisplayList.size(); ++i) {
        mDisplayList.at(i)->updateWorldColorTransform();
    }
}

void DisplayObjectContainer::display()
{
    const bool matrixDirty = isWorldMatrixDirty();
    const bool colorDirty = isWorldColorTransformDirty();
    refreshWorldTransforms();
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr || mDisplayList.size() == 0) {
        if (handler != nullptr) {
            mDisplayList.display(matrixDirty, colorDirty);
        }
        runDisplayCallback();
        return;
    }
    const EffectRecord& effect = getEffect();
    const bool filterPass = effect.filters.size() > 0 && needs_filter_pass(effect);
    // Only the outermost blended container blends: an inner blend mode is
    // ignored while an outer one draws.
    Player* player = getPlayer();
    int32_t outer = 0;
    const bool blend = !filterPass && effect.blendMode != 0 && player != nullptr && !player->getTopBlendMode(outer);
    if (blend) {
        player->pushBlendMode(effect.blendMode);
        handler->setBlendMode(effect.blendMode);
        // Queued requests replay with the mode of their own state.
        handler->state().blendMode = effect.blendMode;
    }
    TransformExtra* extra = findTransformExtra();
    const bool pushed3D = extra != nullptr && extra->is3D;
    if (pushed3D) {
        push3DTransform(*handler, *extra);
    }
    if (filterPass) {
        handler->beginFilters();
    }
    mDisplayList.display(matrixDirty, colorDirty);
    if (filterPass) {
        Rect bounds;
        getCacheBounds(bounds);
        handler->applyFilters(effect.filters.data(), effect.filters.size(), bounds);
    } else if (blend) {
        player->popBlendMode();
        handler->setBlendMode(0);
        handler->state().blendMode = 0;
    }
    if (pushed3D) {
        handler->popTransform();
    }
    runDisplayCallback();
}

void DisplayObjectContainer::push3DTransform(RenderHandler& handler, TransformExtra& extra)
{
    // The space above: the top of the handler's stack in the world space of
    // its owner, else the parent's world space.
    Matrix4x4 space;
    const Matrix4x4* top = handler.getTopTransform();
    const auto* owner = static_cast<const Character*>(handler.getTopTransformOwner());
    if (top != nullptr) {
        space = *top;
    }
    if (top != nullptr && owner != nullptr) {
        space.concatenate(Matrix4x4::fromMatrix(const_cast<Character*>(owner)->getWorldMatrix()));
    } else if (Character* parent = getParent()) {
        space.concatenate(Matrix4x4::fromMatrix(parent->getWorldMatrix()));
    }
    Matrix4x4 local;
    getLocal3DMatrix(local);
    space.concatenate(local);
    if (extra.sortByCameraDistance && mDisplayList.size() >= 2) {
        sortChildrenByCameraDistance(space);
    }
    Matrix inverseWorld;
    inverseWorld.setInverse(getWorldMatrix());
    space.concatenate(Matrix4x4::fromMatrix(inverseWorld));
    handler.pushTransform(space, static_cast<const Character*>(this));
}

void DisplayObjectContainer::sortChildrenByCameraDistance(const Matrix4x4& space)
{
    for (int32_t i = 0; i < mDisplayList.size(); ++i) {
        Character* child = mDisplayList.at(i);
        TransformExtra& childExtra = child->getTransformExtra();
        if (child->getClassTag() != SpriteInstance::kSpriteClassId) {
            continue;
        }
        // The child's own-space bounds: its bounds here brought back
        // through its local matrix.
        Rect bounds;
        child->getBounds(bounds);
        if (bounds.xMax < bounds.xMin || bounds.yMax < bounds.yMin) {
            // Nothing drawn: the origin stands for the child.
            bounds.xMin = bounds.xMax = bounds.yMin = bounds.yMax = 0.0f;
            child->getMatrix().transformRect(bounds);
        }
        Matrix inverse;
        inverse.setInverse(child->getMatrix());
        inverse.transformRect(bounds);
        Matrix4x4 m = space;
        Matrix4x4 childLocal;
        child->getLocal3DMatrix(childLocal);
        m.concatenate(childLocal);
        float x0 = bounds.xMin;
        float y0 = bounds.yMin;
        float z0 = 0.0f;
        float x1 = bounds.xMax;
        float y1 = bounds.yMax;
        float z1 = 0.0f;
        m.transformPoint(x0, y0, z0);
        m.transformPoint(x1, y1, z1);
        childExtra.sortKey = (z0 + z1) * 0.5f;
    }
    // Farthest first; objects without a key of their own sort as 0.
    mDisplayList.sortChildren(
        [](Character* a, Character* b) { return a->findTransformExtra()->sortKey > b->findTransformExtra()->sortKey; });
}

bool DisplayObjectContainer::isSelfOrAncestor(const Character* object)
{
    for (Character* c = this; c != nullptr; c = c->getParent()) {
        if (c == object) {
            return true;
        }
    }
    return false;
}

bool DisplayObjectContainer::addChild(Character* child)
{
    // A child's parent is set exactly while it is on a list.
    if (child == nullptr || child->getParent() == this || isSelfOrAncestor(child)) {
        return false;
    }
    const StrongRef<Character> keep(child);
    if (Character* oldParent = child->getParent()) {
        if (oldParent->is(kContainerId)) {
            static_cast<DisplayObjectContainer*>(oldParent)->getDisplayList().removeCharacter(child);
        }
        oldParent->invalidateBitmapCache();
    }
    // Copies by value: the display list repoints the transforms at the
    // shared identities (and keeps the effect record). Only records the
    // child had of its own need restoring.
    const bool ownMatrix = &child->getMatrix() != &identityMatrix();
    const bool ownColor = &child->getColorTransform() != &identityColorTransform();
    const Matrix matrix = child->getMatrix();
    const ColorTransform color = child->getColorTransform();
    child->setParent(this);
    mDisplayList.addDisplayObject(child, mDisplayList.getNextHighestDepth(), false, nullptr, nullptr, 1.0f, 0);
    // Script reordering may leave lower depths after higher ones; a new
    // child always goes on top.
    if (mDisplayList.at(mDisplayList.size() - 1) != child) {
        mDisplayList.moveToIndex(child, mDisplayList.size() - 1);
    }
    if (ownMatrix) {
        child->setMatrix(matrix);
    }
    if (ownColor) {
        child->setColorTransform(color);
    }
    for (Character* c = child; c != nullptr; c = c->getParent()) {
        c->setNeedsAdvance(true);
    }
    invalidateBitmapCache();
    return true;
}

bool DisplayObjectContainer::addChildAt(Character* child, int32_t index)
{
    const bool added = addChild(child);
    if (child != nullptr && mDisplayList.indexOf(child) >= 0) {
        mDisplayList.moveToIndex(child, index);
        invalidateBitmapCache();
    }
    return added;
}

void DisplayObjectContainer::expandBounds3D(const Matrix4x4& matrix, Box3& box)
{
    Matrix4x4 local;
    getLocal3DMatrix(local);
    Matrix4x4 m = matrix;
    m.concatenate(local);
    for (int32_t i = 0; i < mDisplayList.size(); ++i) {
        Character* child = mDisplayList.at(i);
        if (child->isVisible()) {
            child->expandBounds3D(m, box);
        }
    }
}

void DisplayObjectContainer::getBoundsInParent(Rect& rect)
{
    if (!isBoundsDirty()) {
        rect = mBounds;
        return;
    }
    Rect united = emptyRect();
    bool any = false;
    for (int32_t i = 0; i < mDisplayList.size(); ++i) {
        Rect child;
        mDisplayList.at(i)->getBounds(child);
        if (child.xMax - child.xMin > 0.0f && child.yMax - child.yMin > 0.0f) {
            united.expandToPoint(child.xMin, child.yMin);
            united.expandToPoint(child.xMax, child.yMax);
            any = true;
        }
    }
    if (any) {
        getMatrix().transformRect(united);
    }
    mBounds = united;
    clearBoundsDirty();
    rect = mBounds;
}

}  // namespace swfcore

namespace swfcore {

Character* DisplayObjectContainer::findMouseTarget(float x, float y, const PickRay& ray)
{
    if (!isVisible()) {
        return nullptr;
    }
    // The point in this container's own space: where the ray meets its
    // plane when it is placed in 3D, else through the inverse local matrix.
    RenderHandler* handler = get_render_handler();
    bool pushed = false;
    float localX = x;
    float localY = y;
    bool mapped = false;
    TransformExtra* extra = findTransformExtra();
    if (extra != nullptr && extra->is3D) {
        const Matrix4x4* top = handler != nullptr ? handler->getTopTransform() : nullptr;
        Matrix4x4 space;
        if (top != nullptr) {
            space = *top;
        } else if (Character* parent = getParent()) {
            space = Matrix4x4::fromMatrix(parent->getWorldMatrix());
        }
        Matrix4x4 local;
        getLocal3DMatrix(local);
        space.concatenate(local);
        if (handler != nullptr) {
            handler->pushTransform(space, static_cast<const Character*>(this));
            pushed = true;
        }
        mapped = pick_on_plane(space, ray, localX, localY);
    }
    if (!mapped) {
        // A ray along the plane falls back on the flat placement.
        getInverseMatrix().transformPoint(localX, localY, x, y);
    }

    // From the top: the first hit that takes the mouse wins; a "hitzone"
    // that does not stops the search and stands for what lies below it.
    Character* target = nullptr;
    Character* examined = nullptr;
    const DisplayList& list = mDisplayList;
    if (!list.hasClipLayers()) {
        // Without clip layers every hit is a candidate, and the children
        // are tested from the top only until the search ends.
        for (int32_t i = list.size() - 1; i >= 0; --i) {
            Character* child = list.at(i);
            if (child == nullptr || !child->isVisible()) {
                continue;
            }
            Character* hit = child->findMouseTarget(localX, localY, ray);
            if (hit == nullptr) {
                continue;
            }
            examined = hit;
            if (hit->isMouseTarget()) {
                target = hit;
                break;
            }
            if (is_hitzone(hit->getName())) {
                break;
            }
        }
    } else {
        // Children in depth order; a clip layer lets through only what lies
        // under its own hit, and is never a candidate itself.
        alignas(Character*) unsigned char storage[kInlineCandidates * sizeof(Character*)];
        Array<Character*> candidates(storage, kInlineCandidates, Array<Character*>::kSpillToHeap);
        bool insideLayer = false;
        bool allowed = true;
        int32_t layerDepth = 0;
        for (int32_t i = 0; i < list.size(); ++i) {
            Character* child = list.at(i);
            if (child == nullptr || !child->isVisible()) {
                continue;
            }
            if (insideLayer && child->getDepth() > layerDepth) {
                insideLayer = false;
                allowed = true;
            }
            Character* hit = child->findMouseTarget(localX, localY, ray);
            if (child->getClipDepth() > 0) {
                layerDepth = child->getClipDepth();
                insideLayer = true;
                allowed = hit != nullptr;
            } else if (hit != nullptr && allowed) {
                candidates.push_back(hit);
            }
        }
        for (int32_t i = candidates.size() - 1; i >= 0; --i) {
            examined = candidates[i];
            if (examined->isMouseTarget()) {
                target = examined;
                break;
            }
            if (is_hitzone(examined->getName())) {
                break;
            }
        }
    }
    if (pushed) {
        handler->popTransform();
    }

    Player* player = getPlayer();
    if (player != nullptr && player->isAS3()) {
        if (examined != nullptr && !mMouseChildren) {
            return this;
        }
        if (target != nullptr) {
            return target;
        }
    }
    if (examined != nullptr && isMouseTarget()) {
        return this;
    }
    return target != nullptr ? target : examined;
}

bool DisplayObjectContainer::hitTestPoint(float x, float y, bool shapeFlag)
{
    if (!shapeFlag) {
        Rect bounds;
        getBounds(bounds);
        if (Character* parent = getParent()) {
            parent->getWorldMatrix().transformRect(bounds);
        }
        return x >= bounds.xMin && x <= bounds.xMax && y >= bounds.yMin && y <= bounds.yMax;
    }
    if (!isVisible()) {
        return false;
    }
    float localX = x;
    float localY = y;
    getInverseMatrix().transformPoint(localX, localY, x, y);
    for (int32_t i = 0; i < mDisplayList.size(); ++i) {
        Character* child = mDisplayList.at(i);
        if (child != nullptr && child->isVisible() && child->hitTestPoint(localX, localY, true)) {
            return true;
        }
    }
    return false;
}

}  // namespace swfcore
