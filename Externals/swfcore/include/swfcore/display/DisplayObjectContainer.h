#pragma once

#include <cstdint>

#include "swfcore/display/Character.h"
#include "swfcore/display/DisplayList.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

class RenderHandler;

// A display object with children (class id 4): its depth-ordered display
// list, the flag that lets the mouse reach the children, and the cached
// union of the children's bounds.
class DisplayObjectContainer : public Character {
public:
    DisplayObjectContainer(Player* player, Character* parent, int32_t id, int32_t classTag);

    bool is(int32_t classId) const override { return classId == kContainerId || Character::is(classId); }
    void pushReferents(Player& player) override;
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;

    // Advances the children; the flag stays set while any of them wants
    // advances.
    void advance(float deltaSeconds) override;
    void clearDisplayList() override { mDisplayList.clear(); }
    bool setOnStage(bool onStage) override;
    void updateWorldMatrix() override;
    void updateWorldColorTransform() override;
    // Refreshes the world transforms and draws the children: through a
    // filter pass, under the outermost blend mode, and, placed in 3D, under
    // its 3D transform (reordering the children by camera distance first
    // when asked); then runs the game's display hook.
    void display() override;

    // Script-side child management. The child leaves its old parent and
    // keeps its matrix, colour transform and effects; it goes on top, at the
    // next highest depth. Adding the receiver, one of its ancestors or a
    // child it already has changes nothing (the first two would make a
    // cycle). False when nothing was added.
    bool addChild(Character* child);
    // addChild, then the child moves to `index` of the child array (clamped
    // into it); depths are not renumbered.
    bool addChildAt(Character* child, int32_t index);
    // Whether `object` is this container or one of its ancestors.
    bool isSelfOrAncestor(const Character* object);
    // The union of the children's non-empty bounds, in the parent's space;
    // the empty rectangle without any.
    void getBoundsInParent(Rect& rect) override;
    // Through this container's own 3D placement into every visible child.
    void expandBounds3D(const Matrix4x4& matrix, Box3& box) override;

    // The topmost child under the point that takes the mouse, through
    // clip layers and "hitzone" children; see the .cpp for the rules.
    Character* findMouseTarget(float x, float y, const PickRay& ray) override;
    // With `shapeFlag`, whether a visible child's pixels are at the point;
    // without, whether the point lies in the bounds on the parent's world.
    bool hitTestPoint(float x, float y, bool shapeFlag) override;

    DisplayList& getDisplayList() { return mDisplayList; }
    bool getMouseChildren() const { return mMouseChildren; }
    void setMouseChildren(bool on) { mMouseChildren = on; }
    bool hasThreeDDescendants() const { return mHasThreeDDescendants; }
    void setHasThreeDDescendants(bool on) { mHasThreeDDescendants = on; }

    // xMin and yMin at the largest float, xMax and yMax at its negation.
    static Rect emptyRect();

protected:
    ~DisplayObjectContainer() override = default;

private:
    void push3DTransform(RenderHandler& handler, TransformExtra& extra);
    void sortChildrenByCameraDistance(const Matrix4x4& space);

    DisplayList mDisplayList;
    Rect mBounds;
    bool mMouseChildren = true;
    bool mHasThreeDDescendants = false;
};

}  // namespace swfcore
