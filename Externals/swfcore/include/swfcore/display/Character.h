#pragma once

#include <cstdint>
#include <memory>

#include "swfcore/core/Array.h"
#include "swfcore/core/String.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/display/BitmapCache.h"
#include "swfcore/display/Box3.h"
#include "swfcore/display/PickRay.h"
#include "swfcore/display/TransformExtra.h"
#include "swfcore/script/ASEventDispatcher.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/Matrix4x4.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

class ASKeyboardEvent;
class CharacterDef;
class CharacterHandle;
class MovieDefinition;
class RootMovie;
struct ClipEvent;

class Character;

// Whether the object or one of its ancestors is placed in 3D.
bool has_3d_in_chain(Character* object);
// The product of the local matrices from the outermost live ancestor down to
// the object: the 3D matrix of each 3D object, the 4x4 form of the 2D
// matrix of the others.
void get_concatenated_3d_matrix(Character* object, Matrix4x4& out);

// The base of every display object: its place in the parent (depth, id,
// name, clip depth, morph ratio), its local transforms and their cached
// world forms, the visibility and stage flags, and the operations through
// which display lists, timelines, scripts and the renderer drive it.
//
// The local transforms point at a shared identity, at a record of the
// movie definition (which outlives every instance) or at the object's own
// copy in its TransformExtra; only script changes copy.
class Character : public ASEventDispatcher {
public:
    enum : int32_t { kCharacterClassId = 1, kContainerId = 4, kGenericId = 3, kBitmapId = 64 };

    // What a place tag (or a script) puts at a depth.
    struct Placement {
        uint16_t characterId = 0;
        const String* className = nullptr;
        const String* name = nullptr;
        const Array<ClipEvent*>* clipEvents = nullptr;
        uint16_t depth = 0;
        bool replace = false;
        const ColorTransform* colorTransform = nullptr;
        const Matrix* matrix = nullptr;
        const EffectRecord* effect = nullptr;
        float ratio = 0.0f;
        uint16_t clipDepth = 0;
        bool cacheAsBitmap = false;
    };

    // `classTag` is the class id of the concrete class.
    Character(Player* player, Character* parent, int32_t id, int32_t classTag);

    bool is(int32_t classId) const override { return classId == kCharacterId || ASEventDispatcher::is(classId); }
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;
    ASEventDispatcher* getEventParent() override { return getParent(); }
    // The display-object properties ("_x", "alpha", "_parent", ...) by
    // their standard indices; scales and alpha read in percent in
    // ActionScript 2 movies and as factors in ActionScript 3 ones.
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;
    // 100 in ActionScript 2 movies, 1 in ActionScript 3 ones.
    float getPercentFactor() const;
    // Marks the object as placed in 3D and its ancestors as holding 3D;
    // the objects between it and the nearest 3D ancestor become 3D too, so
    // that every link of a 3D chain carries its own 3D placement.
    void set3D();
    // Marks again the 3D containers below this one, so that the objects
    // between them and a newly marked ancestor join the chain.
    void refresh3DChildren();
    // Whether this object or an ancestor is placed in 3D.
    bool has_3d_in_chain();

    // Delivers at this object, then bubbles to the parent unless the event
    // is in its capture phase or no longer propagates.
    void dispatchEvent(ASEvent* event) override;

    // Timeline and display-list operations; the base does nothing.
    void advance(float deltaSeconds) override;
    virtual void clearDisplayList() {}
    virtual void executeFrameTags(int32_t /*frame*/, bool /*stateOnly*/) {}
    // The timeline's display-list edits: only objects with a timeline of
    // their own (sprites) take them; any other object ignores them.
    virtual Character* addDisplayObject(const Placement& /*placement*/) { return nullptr; }
    virtual void moveDisplayObject(int32_t /*depth*/, const ColorTransform* /*colorTransform*/,
                                   const Matrix* /*matrix*/, const EffectRecord* /*effect*/, float /*ratio*/,
                                   int32_t /*clipDepth*/)
    {
    }
    virtual void replaceDisplayObjectWith(Character* /*character*/, const String& /*name*/, int32_t /*depth*/,
                                          const ColorTransform* /*colorTransform*/, const Matrix* /*matrix*/,
                                          const EffectRecord* /*effect*/, float /*ratio*/, int32_t /*clipDepth*/)
    {
    }
    virtual void replaceDisplayObject(int32_t /*characterId*/, const String& /*name*/, int32_t /*depth*/,
                                      const ColorTransform* /*colorTransform*/, const Matrix* /*matrix*/,
                                      const EffectRecord* /*effect*/, float /*ratio*/, int32_t /*clipDepth*/)
    {
    }
    virtual void removeDisplayObject(int32_t /*depth*/, int32_t /*id*/) {}
    virtual void removeDisplayObjectByName(const String& /*name*/) {}
    virtual void removeChild(Character* /*character*/) {}
    virtual bool acceptsTimelineMove() const { return true; }

    // Stage membership; "addedToStage" or "removedFromStage" goes to the
    // object's listeners on a change. False when the flag already held.
    virtual bool setOnStage(bool onStage);

    virtual void updateWorldMatrix();
    virtual void updateWorldColorTransform();
    virtual void display() {}
    // Bounds in the parent's space.
    virtual void getBoundsInParent(Rect& rect);
    // The topmost object at the point (in the parent's space), or null.
    virtual Character* findTopmostAt(float /*x*/, float /*y*/) { return nullptr; }
    // What the mouse at the point (in the parent's space) reaches; `ray` is
    // the cursor's line through the 3D scene, for objects placed in 3D.
    virtual Character* findMouseTarget(float x, float y, const PickRay& /*ray*/) { return findTopmostAt(x, y); }
    // Whether the point (in the parent's space) touches the object: its
    // drawn pixels with `shapeFlag`, else its bounds. The base has neither.
    virtual bool hitTestPoint(float /*x*/, float /*y*/, bool /*shapeFlag*/) { return false; }
    // Whether the object takes mouse events itself, rather than passing
    // them to what lies below.
    virtual bool isMouseTarget() { return false; }
    virtual CharacterDef* getCharacterDef() { return nullptr; }
    // A copy under the new name at the new depth; only sprites copy.
    virtual Character* clone(const String& /*name*/, int32_t /*depth*/) { return nullptr; }
    Character* cloneDisplayObject(const String& name, int32_t depth) { return clone(name, depth); }

    // "/" without a parent; an unnamed object is "noname".
    String getTargetPath();
    const Matrix& getWorldMatrix();
    const ColorTransform& getWorldColorTransform();
    // Recomputes the dirty caches from the parent's caches as they are,
    // without refreshing the parent (the display list refreshes top down).
    void refreshWorldTransforms();
    // In the parent's space; a 3D object's bounds are its box projected
    // onto the stage.
    void getBounds(Rect& rect);
    // Grows the box by this object's bounds mapped through `matrix`;
    // invisible by its alpha, it adds nothing.
    virtual void expandBounds3D(const Matrix4x4& matrix, Box3& box);
    // A point of the 3D space on the stage, as the root's camera sees it.
    static void projectToScreen(float x, float y, float z, float& outX, float& outY);
    // 0 for empty bounds.
    float getWidth();
    float getHeight();
    // Both bounds in the parents' world space overlap; touching edges count.
    bool hitTestObject(Character* other);
    // The stage point in this object's space. Through a 3D object (or
    // ancestor) the point is where the camera's ray through it meets the
    // object's plane, the stage and camera distance being those the root
    // gave the render handler; a ray parallel to the plane, or no handler,
    // maps through the inverse 2D world matrix.
    void globalToLocal(float& x, float& y);
    // The 3D case with the stage size and camera distance given.
    void globalToLocal3D(float& x, float& y, float stageWidth, float stageHeight, float cameraDistance);
    // The local matrix in 4x4 form with the z placement, z scale and the
    // rotations about y, then x, of the object's overrides.
    void getLocal3DMatrix(Matrix4x4& result);

    // Created on first use.
    TransformExtra& getTransformExtra();
    TransformExtra* findTransformExtra() { return mExtra.get(); }
    // Copies into the object's own record.
    void setMatrix(const Matrix& matrix);
    void setColorTransform(const ColorTransform& colorTransform);
    // Repoints without copying; null points at the shared identity.
    void setMatrixPointer(const Matrix* matrix);
    void setColorTransformPointer(const ColorTransform* colorTransform);
    const Matrix& getMatrix() const { return *mMatrix; }
    // The inverse of the local matrix (Matrix::setInverse), kept until the
    // matrix is set or repointed: hit tests map every point through it.
    const Matrix& getInverseMatrix()
    {
        if (!mInverseMatrixValid) {
            mInverseMatrix.setInverse(*mMatrix);
            mInverseMatrixValid = true;
        }
        return mInverseMatrix;
    }
    const ColorTransform& getColorTransform() const { return *mColorTransform; }
    static const Matrix& identityMatrix();
    static const ColorTransform& identityColorTransform();
    // The blend mode and filters: a copy in the object's own record, or a
    // place tag's record repointed by the timeline (null: the default).
    void setFilters(const EffectRecord& effect);
    void setEffectPointer(const EffectRecord* effect);
    const EffectRecord& getEffect() const { return *mEffect; }
    // Whether the object draws through its own copy of the record.
    bool ownsEffect() const { return mExtra && mEffect == &mExtra->effect; }
    static const EffectRecord& defaultEffect();
    // The rectangle on the stage that the object covers, through the 3D
    // placement of its ancestors and the root's camera.
    void getCacheBounds(Rect& rect);

    void setName(const String& name);
    const String& getName() const { return mName; }
    // Invalidates only on a change and with a parent.
    void setVisible(bool visible);
    bool isVisible() const { return mVisible; }
    // Marks the parent's chain: the bounds and bitmap caches above this
    // object no longer hold.
    void invalidate();
    void invalidateBitmapCache();

    void setDisplayCallback(DisplayCallback callback, void* userData);
    // The game's hook, after the object drew: what is pending is drawn
    // first, and the engine's transforms are restored after it.
    void runDisplayCallback();
    // Calls the object's method `name` with the arguments (element 0 first)
    // in the environment of the object, or of its parent, whichever has
    // one first (a fresh one in bytecode movies); false without either.
    ASValue callMethod(const char* name, const ASValue* arguments, int32_t count);

    // Points the game's handle at this object.
    void getHandle(CharacterHandle& handle);

    // The running movie this object belongs to, or null.
    RootMovie* getRootMovie();
    // Defaults every display object inherits. Queries about the movie go
    // up the parents to the sprites, which answer from their root movie or
    // definition; a parentless object answers neutrally.
    void construct(const ASValue& argument) override;
    bool isPendingConstruction() const { return mPendingConstruction; }
    void setPendingConstruction(bool pending) { mPendingConstruction = pending; }
    // The point test (findTopmostAt) with the same point.
    Character* hitTest(float x, float y) { return findTopmostAt(x, y); }
    virtual void getMouseState(int32_t& x, int32_t& y, int32_t& buttons);
    virtual float getStageScale() { return 1.0f; }
    virtual MovieDefinition* getOwningDefinition();
    virtual CharacterDef* getCharacterDefById(int32_t id);
    // Nothing is written without a parent.
    virtual void getRootColorTransform(ColorTransform& out);
    virtual float getBackgroundAlpha() { return 1.0f; }
    virtual const char* getTextByName(const String& /*name*/) { return ""; }
    // The root sprite of the timeline the object belongs to, which sprites
    // hold weakly; the parent's answer, null without a live parent.
    virtual Character* getRootSprite();
    // Text fields override these; other objects have no text.
    virtual void setText(const char* /*text*/, bool /*html*/) {}
    virtual void preloadGlyphs() {}
    // Focus and typing: only text fields that take typing answer them.
    virtual bool canReceiveFocus() { return false; }
    virtual void onFocusIn() {}
    virtual void onFocusOut() {}
    virtual void onKeyDown(ASKeyboardEvent* /*event*/) {}
    // Placed at a depth above 0, or the parentless root of a movie (id -1).
    bool isAlive();
    // Microseconds the last display took.
    int32_t getLastDisplayTime() const { return mLastDisplayTime; }
    void setLastDisplayTime(int32_t micros) { mLastDisplayTime = micros; }
    // Microseconds the last advance took (sprites time theirs), -1 for none.
    int32_t getLastAdvanceTime() const { return mLastAdvanceTime; }
    void setLastAdvanceTime(int32_t micros) { mLastAdvanceTime = micros; }

    // Null once the parent died (the link is then dropped).
    Character* getParent() { return mParent.get(); }
    void setParent(Character* parent) { mParent = parent; }
    int32_t getId() const { return mId; }
    int32_t getClassTag() const { return mClassTag; }
    uint16_t getDepth() const { return mDepth; }
    void setDepth(uint16_t depth) { mDepth = depth; }
    uint16_t getClipDepth() const { return mClipDepth; }
    float getRatio() const { return mRatio; }
    void setRatio(float ratio) { mRatio = ratio; }
    bool isOnStage() const { return mOnStage; }
    bool needsAdvance() const { return mNeedsAdvance; }
    void setNeedsAdvance(bool needs) { mNeedsAdvance = needs; }
    bool isMask() const { return mIsMask; }
    void setIsMask(bool isMask) { mIsMask = isMask; }
    bool isPlacedByTimeline() const { return mPlacedByTimeline; }
    void setPlacedByTimeline(bool placed) { mPlacedByTimeline = placed; }
    bool isMouseEnabled() const { return mMouseEnabled; }
    void setMouseEnabled(bool enabled) { mMouseEnabled = enabled; }
    bool isWorldMatrixDirty() const { return mWorldMatrixDirty; }
    bool isWorldColorTransformDirty() const { return mWorldColorTransformDirty; }
    void setWorldMatrixDirty() { mWorldMatrixDirty = true; }
    void setWorldColorTransformDirty() { mWorldColorTransformDirty = true; }
    bool isBoundsDirty() const { return mBoundsDirty; }
    bool isBitmapCacheDirty() const { return mBitmapCacheDirty; }
    Character* getMask() { return mExtra ? mExtra->mask.get() : nullptr; }
    bool isCacheAsBitmap() const { return mCacheAsBitmap; }
    void setCacheAsBitmap(bool on);
    void clearBitmapCacheDirty() { mBitmapCacheDirty = false; }
    // Created on first use: most objects are never cached.
    BitmapCache& getBitmapCache();
    void updateBitmapCache() { getBitmapCache().update(*this); }
    // Detaches or reattaches the parent without the display list's steps,
    // for drawing the object in its own space.
    void swapParent(WeakRef<Character>& parent);
    void setMask(Character* mask);

    // The player's reusable event of the class Event reset to `type`, or a
    // new one while the class library has none.
    static StrongRef<ASEvent> fetchEvent(Player* player, const char* type, bool bubbles);

protected:
    ~Character() override;

private:
    // Only the display list places clip layers: it counts those it holds.
    friend class DisplayList;
    void setClipDepth(uint16_t clipDepth) { mClipDepth = clipDepth; }

protected:
    void clearBoundsDirty() { mBoundsDirty = false; }

private:
    WeakRef<Character> mParent;
    String mName;
    const ColorTransform* mColorTransform;
    const Matrix* mMatrix;
    const EffectRecord* mEffect;
    std::unique_ptr<TransformExtra> mExtra;
    ColorTransform mWorldColorTransform;
    Matrix mWorldMatrix;
    float mRatio = 0.0f;
    int32_t mId;
    uint16_t mDepth = 0;
    uint16_t mClipDepth = 0;
    uint8_t mClassTag;
    bool mWorldMatrixDirty = true;
    bool mInverseMatrixValid = false;
    bool mWorldColorTransformDirty = true;
    bool mBoundsDirty = true;
    bool mVisible = true;
    bool mMouseEnabled = false;
    bool mNeedsAdvance = true;
    bool mIsMask = false;
    bool mOnStage = false;
    bool mPlacedByTimeline = false;
    bool mBitmapCacheDirty = true;
    bool mCacheAsBitmap = false;
    bool mPendingConstruction = true;
    // Beside the depth and flags a search reads for every child.
    Matrix mInverseMatrix;
    int32_t mLastDisplayTime = 0;
    int32_t mLastAdvanceTime = -1;
    std::unique_ptr<BitmapCache> mBitmapCache;
};

}  // namespace swfcore
