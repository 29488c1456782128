// The standard members (display-object properties) of Character and
// DisplayObjectContainer: one table of indices serves both script versions.
#include <cmath>

#include "swfcore/core/Array.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

// Callers pass these numbers as the index argument of getStandardMember and setStandardMember, so
// a value here must match what they send. An index without a case in the switches goes on to the
// base class. kZ, kZScale, kXRotation and kYRotation must stay consecutive and in this order,
// because the container code uses index - kZ as an array subscript.
enum StandardMember : int32_t {
    kX = 0,
    kY = 1,
    kXScale = 2,
    kYScale = 3,
    kAlpha = 6,
    kVisible = 7,
    kWidth = 8,
    kHeight = 9,
    kRotation = 10,
    kTarget = 11,
    kName = 13,
    kDropTarget = 14,
    kUrl = 15,
    kHighQuality = 16,
    kFocusRect = 17,
    kSoundBufTime = 18,
    kXMouse = 19,
    kYMouse = 20,
    kParent = 21,
    kThisUnderscore = 33,
    kRoot = 35,
    kDot = 36,
    kDotDot = 37,
    kLevel0 = 38,
    kGlobal = 39,
    kStage = 40,
    kNumChildren = 60,
    kMouseEnabled = 61,
    kMouseChildren = 62,
    kMask = 94,
    kCacheAsBitmap = 95,
    kZ = 99,
    kZScale = 100,
    kXRotation = 101,
    kYRotation = 102,
};

// The matrix holds its rotation in radians while scripts see degrees. A script that sets 90 stores
// about 1.5708, and reading it back multiplies by this constant to give 90 again.
constexpr double kDegreesPerRadian = 57.295776;

void set_object_or_null(ASValue& result, ASObject* object)
{
    result.setObject(object);
}

}  // namespace

// Scale and alpha are stored as plain factors. A stored 0.5 reads as 0.5 under AS3 and as 50
// otherwise, including when the object has no player. The getters multiply by this factor and the
// setters divide by it, so both sides must keep using it for values to survive a round trip.
float Character::getPercentFactor() const
{
    const Player* player = getPlayer();
    return player != nullptr && player->isAS3() ? 1.0f : 100.0f;
}

// Makes this object 3D and keeps the chain up to the nearest 3D ancestor unbroken. With A (3D) > B
// > C, calling this on C flags B and then A as having 3D descendants, finds that A is 3D and turns
// B 3D as well. An object that is already 3D returns at once, so the property accessors can call
// this on every access.
void Character::set3D()
{
    TransformExtra& extra = getTransformExtra();
    if (extra.is3D) {
        return;
    }
    extra.is3D = true;
    for (Character* c = getParent(); c != nullptr; c = c->getParent()) {
        if (c->is(kContainerId)) {
            static_cast<DisplayObjectContainer*>(c)->setHasThreeDDescendants(true);
        }
        // A 2D ancestor just gets its flag and the walk goes on. If the root is reached without
        // meeting a 3D ancestor, the links in between stay 2D.
        if (c->findTransformExtra() == nullptr || !c->findTransformExtra()->is3D) {
            continue;
        }
        // Every link between two 3D objects is 3D as well.
        for (Character* between = getParent(); between != c; between = between->getParent()) {
            between->getTransformExtra().is3D = true;
        }
        break;
    }
    // 3D objects that were already below this one found no 3D ancestor here when they were marked,
    // so the links between them and this object are filled in now.
    if (is(kContainerId) && static_cast<DisplayObjectContainer*>(this)->hasThreeDDescendants()) {
        refresh3DChildren();
    }
}

// Repeats set3D for the 3D containers below this object so that they see ancestors that have
// become 3D since. A 2D container child is not changed directly but is still descended into,
// because a 3D container may lie deeper.
void Character::refresh3DChildren()
{
    if (!is(kContainerId)) {
        return;
    }
    DisplayList& list = static_cast<DisplayObjectContainer*>(this)->getDisplayList();
    for (int32_t i = 0; i < list.size(); ++i) {
        Character* child = list.at(i);
        if (child == nullptr || !child->is(kContainerId)) {
            continue;
        }
        if (TransformExtra* extra = child->findTransformExtra(); extra != nullptr && extra->is3D) {
            // set3D returns early for an object that is already 3D, so the flag has to be cleared
            // for the walk to run again.
            extra->is3D = false;
            child->set3D();
        }
        child->refresh3DChildren();
    }
}

// The object itself counts as part of the chain. The lookup accepts a missing TransformExtra and
// treats that level as 2D.
bool Character::has_3d_in_chain()
{
    for (Character* c = this; c != nullptr; c = c->getParent()) {
        if (c->findTransformExtra() != nullptr && c->findTransformExtra()->is3D) {
            return true;
        }
    }
    return false;
}

bool has_3d_in_chain(Character* object)
{
    return object != nullptr && object->has_3d_in_chain();
}

// Multiplies the local matrices from the root down to the object. A 3D level adds its full local
// matrix, and a 2D level adds its flat matrix converted by fromMatrix. With a null object the
// chain is empty and out stays a default-constructed matrix.
void get_concatenated_3d_matrix(Character* object, Matrix4x4& out)
{
    out = Matrix4x4();
    // Display trees are shallow: chains up to this length stay on the stack.
    constexpr int32_t kInlineLevels = 16;
    alignas(Character*) unsigned char storage[kInlineLevels * sizeof(Character*)];
    Array<Character*> chain(storage, kInlineLevels, Array<Character*>::kSpillToHeap);
    for (Character* c = object; c != nullptr; c = c->getParent()) {
        chain.push_back(c);
    }
    // The chain was gathered from the object upwards, so it is read backwards. With three levels,
    // chain[2] is the root and is concatenated first, and chain[0] is the object and comes last.
    for (int32_t i = chain.size() - 1; i >= 0; --i) {
        Character* level = chain[i];
        const TransformExtra* extra = level->findTransformExtra();
        if (extra != nullptr && extra->is3D) {
            Matrix4x4 local;
            level->getLocal3DMatrix(local);
            out.concatenate(local);
        } else {
            out.concatenate(Matrix4x4::fromMatrix(level->getMatrix()));
        }
    }
}

// Returns true once the index is handled. DisplayObjectContainer tries its own members first and
// then falls through to this switch, which in turn hands unknown indices to ASEventDispatcher.
bool Character::getStandardMember(int32_t index, ASValue& result)
{
    const Matrix& m = getMatrix();
    switch (index) {
    case kX:
        result.setNumber(m.tx);
        return true;
    case kY:
        result.setNumber(m.ty);
        return true;
    case kXScale:
        result.setNumber(double(m.getXScale()) * getPercentFactor());
        return true;
    case kYScale:
        result.setNumber(double(m.getYScale()) * getPercentFactor());
        return true;
    case kAlpha:
        result.setNumber(double(getColorTransform().channels[3].mul) * getPercentFactor());
        return true;
    case kVisible:
        result.setBool(isVisible());
        return true;
    // The fraction is cut off, so an extent of 99.9 reads as 99. The setter below works from the
    // uncut extent.
    case kWidth:
        result.setNumber(std::trunc(double(getWidth())));
        return true;
    case kHeight:
        result.setNumber(std::trunc(double(getHeight())));
        return true;
    case kRotation:
        result.setNumber(double(m.getRotation()) * kDegreesPerRadian);
        return true;
    case kTarget:
        result.setString(getTargetPath());
        return true;
    case kName:
        result.setString(getName());
        return true;
    case kDropTarget:
        result.setString("/_root");
        return true;
    case kUrl:
        result.setString("swfcore");
        return true;
    case kHighQuality:
        result.setBool(true);
        return true;
    case kFocusRect:
        result.setBool(false);
        return true;
    case kSoundBufTime:
        result.setNumber(0);
        return true;
    case kXMouse:
    case kYMouse: {
        // Nothing moves a cursor over a movie without its host object: the
        // stage point is the origin.
        float x = 0.0f;
        float y = 0.0f;
        // Both coordinates are converted in place together, because with rotation or scaling one
        // local coordinate can depend on both inputs.
        globalToLocal(x, y);
        result.setNumber(index == kXMouse ? x : y);
        return true;
    }
    case kParent:
    case kDotDot:
        set_object_or_null(result, getParent());
        return true;
    case kThisUnderscore:
    case kDot:
        result.setObject(this);
        return true;
    case kRoot:
    case kLevel0:
        set_object_or_null(result, getRoot());
        return true;
    case kGlobal:
        set_object_or_null(result, getGlobal());
        return true;
    case kStage:
        set_object_or_null(result, getPlayer() != nullptr ? getPlayer()->getStage() : nullptr);
        return true;
    case kMouseEnabled:
        result.setBool(isMouseEnabled());
        return true;
    case kMask:
        set_object_or_null(result, getMask());
        return true;
    case kCacheAsBitmap:
        result.setBool(isCacheAsBitmap());
        return true;
    default:
        return ASEventDispatcher::getStandardMember(index, result);
    }
}

// Edits a copy of the matrix and hands it back through setMatrix. True means the index was
// recognised, even where the value is ignored. Members that have a getter but no case here, such
// as the parent or the target path, go to the base class.
bool Character::setStandardMember(int32_t index, const ASValue& value)
{
    Matrix m = getMatrix();
    switch (index) {
    case kX:
    case kY:
        (index == kX ? m.tx : m.ty) = float(value.toNumber());
        setMatrix(m);
        return true;
    case kXScale:
    case kYScale: {
        // setScaleRotation takes both scales and the rotation together, so the axis that is not
        // being set and the angle are read back from the matrix and passed through unchanged.
        // Without AS3, a value of 150 becomes a scale of 1.5.
        const float scale = float(value.toNumber() / getPercentFactor());
        m.setScaleRotation(index == kXScale ? scale : m.getXScale(), index == kYScale ? scale : m.getYScale(),
                           m.getRotation());
        setMatrix(m);
        return true;
    }
    case kAlpha: {
        ColorTransform c = getColorTransform();
        c.channels[3].mul = float(value.toNumber() / getPercentFactor());
        setColorTransform(c);
        return true;
    }
    case kVisible:
        setVisible(value.toBool());
        return true;
    case kWidth:
    case kHeight: {
        const double wanted = value.toNumber();
        // 0 or less is accepted and ignored.
        if (!(wanted > 0.0)) {
            // The negated comparison also catches NaN, which would fail a plain test for values of
            // 0 or less.
            return true;
        }
        // The size is reached by changing the scale. An object 200 wide at scale 1 that should
        // become 100 wide gets 1 / (200 / 100) = 0.5, while the other axis keeps its scale.
        const double current = index == kWidth ? getWidth() : getHeight();
        const double xScale = m.getXScale();
        const double yScale = m.getYScale();
        // A zero extent gives a non-finite scale, which the matrix stores
        // as 0.
        const double scaled = (index == kWidth ? xScale : yScale) / (current / wanted);
        m.setScaleRotation(float(index == kWidth ? scaled : xScale), float(index == kHeight ? scaled : yScale),
                           m.getRotation());
        setMatrix(m);
        return true;
    }
    case kRotation:
        m.setScaleRotation(m.getXScale(), m.getYScale(), float(value.toNumber() * 3.1415927 / 180.0));
        setMatrix(m);
        return true;
    case kName: {
        String scratch;
        setName(value.toString(scratch));
        return true;
    }
    // Accepted without effect, since the getter answers these with constants.
    case kHighQuality:
    case kFocusRect:
    case kSoundBufTime:
        return true;
    case kMouseEnabled:
        setMouseEnabled(value.toBool());
        return true;
    case kMask: {
        // The old mask is released before the new one is marked. In the other order, assigning the
        // same mask again would leave its flag cleared, and DisplayList::display would then draw
        // it as an ordinary child.
        if (Character* previous = getMask()) {
            previous->setIsMask(false);
        }
        ASObject* object = value.toObject();
        // A value that is not a Character gives a null mask, which removes the current one.
        Character* mask = object != nullptr && object->is(kCharacterId) ? static_cast<Character*>(object) : nullptr;
        setMask(mask);
        if (mask != nullptr) {
            mask->setIsMask(true);
        }
        return true;
    }
    case kCacheAsBitmap:
        setCacheAsBitmap(value.toBool());
        // This switch changes which path DisplayList::display takes for the object, so the world
        // transforms and the cached bitmap are invalidated with it.
        setWorldMatrixDirty();
        setWorldColorTransformDirty();
        invalidateBitmapCache();
        return true;
    default:
        return ASEventDispatcher::setStandardMember(index, value);
    }
}

bool DisplayObjectContainer::getStandardMember(int32_t index, ASValue& result)
{
    switch (index) {
    case kNumChildren:
        result.setNumber(mDisplayList.size());
        return true;
    case kMouseChildren:
        result.setBool(mMouseChildren);
        return true;
    case kZ:
    case kZScale:
    case kXRotation:
    case kYRotation: {
        // Reading one of these members is enough to make the container 3D, exactly as writing one
        // is.
        set3D();
        const TransformExtra& extra = getTransformExtra();
        // The order must follow the enum: kXRotation is 101, and 101 - 99 = 2 picks xRotation.
        const float values[] = {extra.z, extra.zScale, extra.xRotation, extra.yRotation};
        result.setNumber(values[index - kZ]);
        return true;
    }
    default:
        return Character::getStandardMember(index, result);
    }
}

bool DisplayObjectContainer::setStandardMember(int32_t index, const ASValue& value)
{
    switch (index) {
    case kMouseChildren:
        mMouseChildren = value.toBool();
        return true;
    case kZ:
    case kZScale:
    case kXRotation:
    case kYRotation: {
        set3D();
        TransformExtra& extra = getTransformExtra();
        float* fields[] = {&extra.z, &extra.zScale, &extra.xRotation, &extra.yRotation};
        *fields[index - kZ] = float(value.toNumber());
        // The fields are written directly and not through setMatrix, so the world matrix has to be
        // marked dirty here.
        setWorldMatrixDirty();
        return true;
    }
    default:
        return Character::setStandardMember(index, value);
    }
}

}  // namespace swfcore
