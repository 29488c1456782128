#include "swfcore/display/DisplayObjectContainer.h"

#include <cfloat>

#include "swfcore/script/Player.h"

namespace swfcore {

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
    mDisplayList.display(matrixDirty, colorDirty);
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
