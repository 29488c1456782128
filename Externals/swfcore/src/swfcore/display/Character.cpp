/*
 * Holds what display objects have in common: placement, colour, effects, mask, events and the
 * coordinate conversions between an object, its parent and the stage. Setters store a value or a
 * pointer and raise dirty flags; the world transforms are then recomputed on demand, from the
 * outermost dirty ancestor or object by object while drawing. Changes also travel upwards through
 * invalidate, which marks the ancestors' bitmap caches and bounds as stale. Rarely needed data
 * sits in an extra block made on first use, so readers must allow for its absence. Several queries
 * simply climb the parent chain until an override answers.
 */
#include "swfcore/display/Character.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/DisplayCallbackInfo.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/CharacterDef.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

// Display trees are far shallower than this; deeper ancestors are ignored.
constexpr int32_t kMaxProjectedAncestors = 256;

}  // namespace

// One shared object for the whole process. Characters without a matrix of their own point at it,
// so the matrix pointer needs no null check and can be compared by address.
const Matrix& Character::identityMatrix()
{
    static const Matrix identity;
    return identity;
}

const ColorTransform& Character::identityColorTransform()
{
    static const ColorTransform identity;
    return identity;
}

const EffectRecord& Character::defaultEffect()
{
    // Never destroyed: objects may still point at it while the process ends.
    static const EffectRecord* const record = new EffectRecord();
    return *record;
}

// The matrix, colour transform and effect pointers start at the shared defaults, so a new object
// needs no extra block until something is set on it. The class tag is cut to 8 bits.
Character::Character(Player* player, Character* parent, int32_t id, int32_t classTag)
    : ASEventDispatcher(player),
      mParent(parent),
      mColorTransform(&identityColorTransform()),
      mMatrix(&identityMatrix()),
      mEffect(&defaultEffect()),
      mId(id),
      mClassTag(uint8_t(classTag))
{
}

Character::~Character() = default;

void Character::pushReferents(Player& player)
{
    ASEventDispatcher::pushReferents(player);
    // The mask is reported here so that marking reaches it through this object. The parent is not
    // reported, as it is held by a weak reference.
    if (Character* mask = getMask()) {
        player.pushMarked(mask);
    }
}

void Character::clearRefs(int32_t mark)
{
    ASEventDispatcher::clearRefs(mark);
    // A mask whose mark is below the given one was not reached in this round, so the reference to
    // it is dropped.
    if (mExtra && mExtra->mask && mExtra->mask->getMark() < mark) {
        mExtra->mask = nullptr;
    }
}

// Prefers the registry's reusable event and makes a new one only if there is none. The bubbles
// flag is written either way, since a reused event may carry the value of its last use.
StrongRef<ASEvent> Character::fetchEvent(Player* player, const char* type, bool bubbles)
{
    ASEvent* event = nullptr;
    if (player != nullptr) {
        event = player->getClassRegistry().getReusableEvent(ClassRegistry::kEvent, type);
    }
    if (event == nullptr) {
        event = new (swf_new(sizeof(ASEvent))) ASEvent(player, type);
    }
    event->bubbles = bubbles;
    return StrongRef<ASEvent>(event);
}

// Delivers the event to this object's own listeners first, then climbs by calling itself on the
// parent until there is no parent. An event in the capture phase, or one that does not bubble,
// stops here.
void Character::dispatchEvent(ASEvent* event)
{
    if (event == nullptr) {
        return;
    }
    // Listeners run script that may release the event, yet its phase and bubbles fields are read
    // after they return.
    const StrongRef<ASEvent> keep(event);
    ASEventDispatcher::dispatchEvent(event);
    if (event->phase == ASEvent::kCapture || !event->bubbles) {
        return;
    }
    Character* parent = getParent();
    if (parent == nullptr) {
        return;
    }
    event->phase = ASEvent::kBubbling;
    parent->dispatchEvent(event);
}

void Character::advance(float)
{
    mNeedsAdvance = false;
}

// Returns true only when the state really changed, so repeated calls send no second event.
bool Character::setOnStage(bool onStage)
{
    if (onStage == mOnStage) {
        return false;
    }
    // Stored before the event goes out, so a listener that asks sees the new state and a nested
    // call with the same value ends at once.
    mOnStage = onStage;
    if (hasListeners()) {
        const StrongRef<ASEvent> event = fetchEvent(getPlayer(), onStage ? "addedToStage" : "removedFromStage", false);
        dispatchEvent(event.get());
    }
    return true;
}

// Combines the parent's stored world matrix with this object's own matrix, without checking that
// the parent's is current. Callers must therefore work from the top down, as getWorldMatrix does.
// Without a parent the start is the identity.
void Character::updateWorldMatrix()
{
    Character* parent = getParent();
    mWorldMatrix = parent != nullptr ? parent->mWorldMatrix : Matrix();
    mWorldMatrix.concatenate(*mMatrix);
    mWorldMatrixDirty = false;
}

void Character::updateWorldColorTransform()
{
    Character* parent = getParent();
    mWorldColorTransform = parent != nullptr ? parent->mWorldColorTransform : ColorTransform();
    mWorldColorTransform.concatenate(*mColorTransform);
    mWorldColorTransformDirty = false;
}

const Matrix& Character::getWorldMatrix()
{
    // The outermost dirty ancestor refreshes its whole subtree, this object
    // included.
    Character* outermost = nullptr;
    // The walk goes on past the first dirty object. If both this object and its grandparent are
    // dirty, the grandparent must be refreshed first, or this object would be combined with stale
    // values.
    for (Character* c = this; c != nullptr; c = c->getParent()) {
        if (c->mWorldMatrixDirty) {
            outermost = c;
        }
    }
    if (outermost != nullptr) {
        outermost->updateWorldMatrix();
    }
    return mWorldMatrix;
}

// Works like getWorldMatrix, with a dirty flag of its own, so a colour change does not force the
// matrices to be recomputed.
const ColorTransform& Character::getWorldColorTransform()
{
    Character* outermost = nullptr;
    for (Character* c = this; c != nullptr; c = c->getParent()) {
        if (c->mWorldColorTransformDirty) {
            outermost = c;
        }
    }
    if (outermost != nullptr) {
        outermost->updateWorldColorTransform();
    }
    return mWorldColorTransform;
}

// Refreshes this object alone, not its subtree, and trusts the parent's stored transforms. It
// suits drawing, where parents come before children; a caller that clears the flags here has to
// pass the change on to its children itself.
void Character::refreshWorldTransforms()
{
    Character* parent = getParent();
    if (mWorldMatrixDirty) {
        mWorldMatrix = parent != nullptr ? parent->mWorldMatrix : Matrix();
        mWorldMatrix.concatenate(*mMatrix);
        mWorldMatrixDirty = false;
    }
    if (mWorldColorTransformDirty) {
        mWorldColorTransform = parent != nullptr ? parent->mWorldColorTransform : ColorTransform();
        mWorldColorTransform.concatenate(*mColorTransform);
        mWorldColorTransformDirty = false;
    }
}

// Builds the path from the top down by recursion. An object named "a" directly under the top one
// gives "/a", and an unnamed child of that gives "/a/noname".
String Character::getTargetPath()
{
    Character* parent = getParent();
    if (parent == nullptr) {
        return String("/");
    }
    String path = parent->getTargetPath();
    // The top object's path already ends in a slash, so adding another would give "//a".
    if (!path.equals("/")) {
        path.append("/");
    }
    path.append(mName.length() == 0 ? "noname" : mName.c_str());
    return path;
}

void Character::getBoundsInParent(Rect& rect)
{
    rect = Rect();
    if (CharacterDef* definition = getCharacterDef()) {
        definition->getBounds(rect);
    }
    mMatrix->transformRect(rect);
}

// Gives the bounds in the parent's space for a flat object. For a 3D one, the box around its
// contents is projected and the rectangle around the projected corners is returned.
void Character::getBounds(Rect& rect)
{
    if (!mExtra || !mExtra->is3D) {
        getBoundsInParent(rect);
        return;
    }
    Box3 box;
    expandBounds3D(Matrix4x4(), box);
    if (box.isEmpty()) {
        rect = Rect();
        // An inverted rectangle stands for nothing visible; getWidth and getHeight turn it into 0.
        rect.xMin = rect.yMin = FLT_MAX;
        rect.xMax = rect.yMax = -FLT_MAX;
        return;
    }
    bool first = true;
    for (int i = 0; i < 8; ++i) {
        float x = 0.0f;
        float y = 0.0f;
        // The three low bits of i pick the corner: i = 5, binary 101, takes maxX, minY and maxZ.
        projectToScreen((i & 1) ? box.maxX : box.minX, (i & 2) ? box.maxY : box.minY, (i & 4) ? box.maxZ : box.minZ, x,
                        y);
        // The first corner sets all the edges, so whatever the caller left in the rectangle does
        // not widen the result.
        if (first) {
            rect.xMin = rect.xMax = x;
            rect.yMin = rect.yMax = y;
            first = false;
        }
        rect.expandToPoint(x, y);
    }
}

void Character::expandBounds3D(const Matrix4x4& matrix, Box3& box)
{
    const ColorTransform::Channel& alpha = mColorTransform->channels[3];
    // With both parts of the alpha channel at zero the object is fully transparent whatever its
    // contents, so it adds nothing to the box.
    if (alpha.mul == 0.0f && alpha.add == 0.0f) {
        return;
    }
    // The 2D bounds: only containers are 3D, and they override this.
    Rect r;
    getBoundsInParent(r);
    const float xs[4] = {r.xMin, r.xMax, r.xMin, r.xMax};
    const float ys[4] = {r.yMin, r.yMin, r.yMax, r.yMax};
    for (int i = 0; i < 4; ++i) {
        float x = xs[i];
        float y = ys[i];
        float z = 0.0f;
        matrix.transformPoint(x, y, z);
        box.addPoint(x, y, z);
    }
}

// Perspective projection around the stage centre, with the eye at distance d in front of the plane
// z = 0. On a stage 800 wide with d = 1000, a point at x = 600, z = 1000 lands at 400 + 1000 * 200
// / 2000 = 500; at z = 0 a point stays where it is.
void Character::projectToScreen(float x, float y, float z, float& outX, float& outY)
{
    RenderHandler* handler = get_render_handler();
    const float d = handler != nullptr ? handler->getEyeDistance() : 0.0f;
    // A point level with the eye would divide by zero, so it is returned unprojected, as it is
    // when there is no renderer.
    if (handler == nullptr || z + d == 0.0f) {
        outX = x;
        outY = y;
        return;
    }
    const float cx = float(handler->getStageWidth()) / 2;
    const float cy = float(handler->getStageHeight()) / 2;
    outX = cx + d * (x - cx) / (z + d);
    outY = cy + d * (y - cy) / (z + d);
}

float Character::getWidth()
{
    Rect r;
    getBounds(r);
    // Empty bounds are inverted, with the minimum above the maximum, and would otherwise give a
    // huge negative width.
    return r.xMin > r.xMax ? 0.0f : r.xMax - r.xMin;
}

float Character::getHeight()
{
    Rect r;
    getBounds(r);
    return r.yMin > r.yMax ? 0.0f : r.yMax - r.yMin;
}

// Compares bounding rectangles, not shapes. The bounds are in the space of each object's own
// parent, so they go through that parent's world matrix before they can be compared.
bool Character::hitTestObject(Character* other)
{
    if (other == nullptr) {
        return false;
    }
    Rect mine;
    getBounds(mine);
    Rect theirs;
    other->getBounds(theirs);
    if (Character* parent = getParent()) {
        parent->getWorldMatrix().transformRect(mine);
    }
    if (Character* parent = other->getParent()) {
        parent->getWorldMatrix().transformRect(theirs);
    }
    return mine.intersects(theirs);
}

// Converts a stage point, in place, to this object's space. If this object or an ancestor is 3D,
// the point has to be traced through the perspective; otherwise the inverse of the world matrix is
// enough.
void Character::globalToLocal(float& x, float& y)
{
    bool through3D = false;
    for (Character* c = this; c != nullptr && !through3D; c = c->getParent()) {
        through3D = c->mExtra && c->mExtra->is3D;
    }
    RenderHandler* handler = get_render_handler();
    if (through3D && handler != nullptr) {
        globalToLocal3D(x, y, float(handler->getStageWidth()), float(handler->getStageHeight()),
                        handler->getEyeDistance());
        return;
    }
    Matrix inverse;
    inverse.setInverse(getWorldMatrix());
    inverse.transformPoint(x, y, x, y);
}

// Shoots a ray from the camera through the stage point, finds where it meets the object's own z =
// 0 plane and takes that hit back into local coordinates.
void Character::globalToLocal3D(float& x, float& y, float stageWidth, float stageHeight, float cameraDistance)
{
    // The object's space seen from the stage centre: the local matrices
    // from the outermost ancestor down to this object.
    Matrix4x4 c;
    c.m[3] = -stageWidth / 2;
    c.m[7] = -stageHeight / 2;
    Character* chain[kMaxProjectedAncestors];
    int32_t count = 0;
    // Collected from this object upwards but multiplied in reverse, because the outermost matrix
    // has to be applied first.
    for (Character* o = this; o != nullptr && count < kMaxProjectedAncestors; o = o->getParent()) {
        chain[count++] = o;
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        Matrix4x4 local;
        chain[i]->getLocal3DMatrix(local);
        c.concatenate(local);
    }
    // The fourth column is the object's origin, and the third is the direction of its z axis,
    // which serves as the normal of its plane.
    const double ox = c.m[3];
    const double oy = c.m[7];
    const double oz = c.m[11];
    double nx = c.m[2];
    double ny = c.m[6];
    double nz = c.m[10];
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const double dx = x - stageWidth / 2;
    const double dy = y - stageHeight / 2;
    const double dz = cameraDistance;
    // The part of the ray's direction that runs along the unit normal. It is near zero when the
    // plane is seen edge on, and is set to zero when the normal has no length, so the divisions
    // below are not reached in either case.
    const double facing = length > 0 ? (dx * nx + dy * ny + dz * nz) / length : 0.0;
    Matrix4x4 inverse = c;
    if (std::fabs(facing) < 1e-9 || !inverse.invert()) {
        // The ray never meets the plane: the 2D answer.
        Matrix flat;
        flat.setInverse(getWorldMatrix());
        flat.transformPoint(x, y, x, y);
        return;
    }
    nx /= length;
    ny /= length;
    nz /= length;
    // The camera sits at (0, 0, -d).
    const double t = (ox * nx + oy * ny + (oz + cameraDistance) * nz) / facing;
    float px = float(t * dx);
    float py = float(t * dy);
    float pz = float(-cameraDistance + t * dz);
    inverse.transformPoint(px, py, pz);
    x = px;
    y = py;
}

// Made on the first call and kept. Setters use this; readers test mExtra instead, so that a mere
// query allocates nothing.
TransformExtra& Character::getTransformExtra()
{
    if (!mExtra) {
        mExtra = std::make_unique<TransformExtra>();
    }
    return *mExtra;
}

// Copies the matrix into the extra block and points at the copy, so the caller's matrix may go
// away afterwards. Compare setMatrixPointer, which keeps the caller's address.
void Character::setMatrix(const Matrix& matrix)
{
    TransformExtra& extra = getTransformExtra();
    extra.matrix = matrix;
    mMatrix = &extra.matrix;
    mInverseMatrixValid = false;
    mWorldMatrixDirty = true;
    mBoundsDirty = true;
    invalidate();
}

void Character::setColorTransform(const ColorTransform& colorTransform)
{
    TransformExtra& extra = getTransformExtra();
    extra.colorTransform = colorTransform;
    mColorTransform = &extra.colorTransform;
    mWorldColorTransformDirty = true;
    invalidate();
}

// Keeps the address without copying, so the matrix must outlive its use here. Null selects the
// shared identity.
void Character::setMatrixPointer(const Matrix* matrix)
{
    if (matrix == nullptr) {
        matrix = &identityMatrix();
    }
    // The comparison is by address. Changing the pointed-to matrix in place and passing it again
    // raises no dirty flag, so the world matrix would stay stale.
    if (matrix == mMatrix) {
        return;
    }
    mMatrix = matrix;
    mInverseMatrixValid = false;
    mWorldMatrixDirty = true;
    mBoundsDirty = true;
    invalidate();
}

void Character::setColorTransformPointer(const ColorTransform* colorTransform)
{
    if (colorTransform == nullptr) {
        colorTransform = &identityColorTransform();
    }
    if (colorTransform == mColorTransform) {
        return;
    }
    mColorTransform = colorTransform;
    mWorldColorTransformDirty = true;
    invalidate();
}

void Character::setFilters(const EffectRecord& effect)
{
    TransformExtra& extra = getTransformExtra();
    // The caller may pass this object's own stored effect; copying it onto itself is skipped, but
    // the pointer is still set and the caches are still invalidated.
    if (&effect != &extra.effect) {
        extra.effect.blendMode = effect.blendMode;
        extra.effect.filters = effect.filters;
    }
    mEffect = &extra.effect;
    invalidate();
}

void Character::setEffectPointer(const EffectRecord* effect)
{
    if (effect == nullptr) {
        effect = &defaultEffect();
    }
    if (effect == mEffect) {
        return;
    }
    mEffect = effect;
    invalidate();
}

// Gives the projected bounds of the object and its contents. The start matrix covers the ancestors
// alone, because expandBounds3D already applies this object's own matrix.
void Character::getCacheBounds(Rect& rect)
{
    Matrix4x4 start;
    if (Character* parent = getParent()) {
        get_concatenated_3d_matrix(parent, start);
    }
    Box3 box;
    expandBounds3D(start, box);
    rect = Rect();
    // Nothing visible: projecting the empty box's infinite corners would
    // hand the filters a rectangle of no use.
    if (box.isEmpty()) {
        return;
    }
    RootMovie* root = getRootMovie();
    for (int i = 0; i < 8; ++i) {
        const float bx = (i & 1) ? box.maxX : box.minX;
        const float by = (i & 2) ? box.maxY : box.minY;
        const float bz = (i & 4) ? box.maxZ : box.minZ;
        float x = 0.0f;
        float y = 0.0f;
        if (root != nullptr) {
            // The root does the projection when there is one, since its override may differ from
            // the one here.
            root->projectToScreen(bx, by, bz, x, y);
        } else {
            projectToScreen(bx, by, bz, x, y);
        }
        if (i == 0) {
            rect.xMin = rect.xMax = x;
            rect.yMin = rect.yMax = y;
        }
        rect.expandToPoint(x, y);
    }
}

void Character::setName(const String& name)
{
    mName = name;
    // The parent's lookup by name must see the new name.
    Character* parent = getParent();
    if (parent != nullptr && parent->is(kContainerId)) {
        static_cast<DisplayObjectContainer*>(parent)->getDisplayList().invalidateNameIndex();
    }
}

void Character::setVisible(bool visible)
{
    if (visible == mVisible) {
        return;
    }
    mVisible = visible;
    if (getParent() != nullptr) {
        invalidate();
    }
}

// Marks the caches from the parent upwards, leaving this object's own cache flag as it is. Without
// a parent nothing happens.
void Character::invalidate()
{
    if (Character* parent = getParent()) {
        parent->invalidateBitmapCache();
    }
}

// Marks this object and every ancestor, because a cached bitmap of any of them contains this
// object's picture.
void Character::invalidateBitmapCache()
{
    for (Character* c = this; c != nullptr; c = c->getParent()) {
        c->mBitmapCacheDirty = true;
        c->mBoundsDirty = true;
    }
}

void Character::setDisplayCallback(DisplayCallback callback, void* userData)
{
    TransformExtra& extra = getTransformExtra();
    extra.displayCallback = callback;
    extra.displayCallbackData = userData;
}

// Lifts the 2D matrix into 3D, then puts in the depth scale and offset before rotating about Y and
// then X. The rotation order matters, as the two do not commute.
void Character::getLocal3DMatrix(Matrix4x4& result)
{
    result = Matrix4x4::fromMatrix(*mMatrix);
    if (!mExtra) {
        return;
    }
    result.m[10] = mExtra->zScale;
    result.m[11] = mExtra->z;
    result.rotateY(mExtra->yRotation);
    result.rotateX(mExtra->xRotation);
}

BitmapCache& Character::getBitmapCache()
{
    if (!mBitmapCache) {
        mBitmapCache = std::make_unique<BitmapCache>();
    }
    return *mBitmapCache;
}

void Character::setCacheAsBitmap(bool on)
{
    if (on == mCacheAsBitmap) {
        return;
    }
    mCacheAsBitmap = on;
    // Starts at this object rather than its parent, so its own cache counts as stale when caching
    // is switched on.
    invalidateBitmapCache();
}

// Exchanges the stored parent with the caller's, so a second call with the same reference puts the
// old one back. No dirty flag is raised, and the world transforms remain those of the former
// parent until something marks them.
void Character::swapParent(WeakRef<Character>& parent)
{
    WeakRef<Character> held = mParent;
    mParent = parent;
    parent = held;
}

void Character::runDisplayCallback()
{
    if (!mExtra || mExtra->displayCallback == nullptr) {
        return;
    }
    const zkf::debugger::ProfilerScope scope("[SwfCore] DisplayCallback", nullptr, get_profiler_category(SPC_RENDER));
    RenderHandler* handler = get_render_handler();
    if (handler != nullptr) {
        // Drawing queued so far is flushed before the callback draws, which keeps the two in
        // order; the engine's transforms are put back afterwards because the callback may have
        // changed them.
        handler->flushPending();
    }
    DisplayCallbackInfo info;
    info.character = this;
    info.worldMatrix = &getWorldMatrix();
    info.worldColorTransform = &getWorldColorTransform();
    mExtra->displayCallback(info, mExtra->displayCallbackData);
    if (handler != nullptr) {
        handler->restoreEngineTransforms();
    }
}

// Calls a script method by name, using this object's environment or, failing that, its parent's.
// With neither, the result is the value false, which a caller cannot tell from a method that
// returned false.
ASValue Character::callMethod(const char* name, const ASValue* arguments, int32_t count)
{
    // The called script may remove this object from the display list, and it must survive until
    // the call returns.
    const StrongRef<Character> keep(this);
    ASEnvironment* env = getEnvironment();
    if (env == nullptr) {
        Character* parent = getParent();
        env = parent != nullptr ? parent->getEnvironment() : nullptr;
    }
    if (env == nullptr) {
        return ASValue(false);
    }
    ASValue result;
    Player* player = getPlayer();
    if (player != nullptr && player->isAS3()) {
        // AS3 calls get an environment of their own, sized for the arguments plus one, instead of
        // sharing the one found above. That one is still required, as the check has already been
        // passed.
        ASEnvironment fresh(player, count + 1);
        call_method_by_name(result, &fresh, this, name, arguments, count);
        return result;
    }
    call_method_by_name(result, env, this, name, arguments, count);
    return result;
}

void Character::setMask(Character* mask)
{
    // Clearing a mask that was never set must not create the extra block.
    if (mask == nullptr && !mExtra) {
        return;
    }
    getTransformExtra().mask = mask;
}

void Character::getHandle(CharacterHandle& handle)
{
    handle = CharacterHandle(this);
}

RootMovie* Character::getRootMovie()
{
    Player* player = getPlayer();
    return player != nullptr ? player->getRootMovie() : nullptr;
}

void Character::construct(const ASValue& argument)
{
    ASEventDispatcher::construct(argument);
    // Cleared after the base class has finished, so the object counts as pending while that runs.
    mPendingConstruction = false;
}

// Climbs to the nearest ancestor that overrides this; a chain without one ends in zeros.
void Character::getMouseState(int32_t& x, int32_t& y, int32_t& buttons)
{
    if (Character* parent = getParent()) {
        parent->getMouseState(x, y, buttons);
        return;
    }
    x = 0;
    y = 0;
    buttons = 0;
}

MovieDefinition* Character::getOwningDefinition()
{
    Character* parent = getParent();
    return parent != nullptr ? parent->getOwningDefinition() : nullptr;
}

CharacterDef* Character::getCharacterDefById(int32_t id)
{
    Character* parent = getParent();
    return parent != nullptr ? parent->getCharacterDefById(id) : nullptr;
}

// Leaves the output untouched when no ancestor supplies a value, so callers should initialise it.
void Character::getRootColorTransform(ColorTransform& out)
{
    if (Character* parent = getParent()) {
        parent->getRootColorTransform(out);
    }
}

Character* Character::getRootSprite()
{
    Character* parent = getParent();
    return parent != nullptr ? parent->getRootSprite() : nullptr;
}

// An object counts as alive while its depth is above zero. One without a parent also does if its
// id is -1.
bool Character::isAlive()
{
    if (mDepth > 0) {
        return true;
    }
    return getParent() == nullptr && mId == -1;
}

}  // namespace swfcore
