/*
 * Puts a character on the display list, changes one that is there or swaps it for another. Reading
 * works out which of the three a tag does and notes the matrix and colour the depth had before,
 * through the table that the definition keeps while it loads. Playing forward then uses the tag's
 * own values, and playing backward uses the noted ones or runs an earlier place tag again. The
 * loader reads the tag fully before giving it to the definition.
 */
#include "swfcore/swf/PlaceObjectTag.h"

#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

namespace {

const String* intern_text(MovieDefinition* definition, const String& text)
{
    Player* player = definition->getPlayer();
    return player != nullptr ? player->internString(text) : nullptr;
}

}  // namespace

PlaceObjectTag::~PlaceObjectTag()
{
    swf_event::destroy(mClipEvents);
}

void PlaceObjectTag::read(Stream& in, MovieDefinition* definition)
{
    if (mTagCode == 4) {
        readPlaceObject(in);
    } else {
        readPlaceObject2(in, definition);
    }
    // The undo of this tag goes back to what the depth held before it.
    MovieDefinition::DepthTransforms& current = definition->getDepthTransforms(mDepth);
    mPreviousMatrix = current.matrix;
    mPreviousColorTransform = current.colorTransform;
    // A tag that lacks a part leaves the older one in force. If one tag sets a matrix at depth 3
    // and the next sets only a colour there, a third tag at depth 3 still gets the first tag's
    // matrix as its previous one.
    if (mHasMatrix) {
        current.matrix = &mMatrix;
    }
    if (mHasColorTransform) {
        current.colorTransform = &mColorTransform;
    }
}

void PlaceObjectTag::readPlaceObject(Stream& in)
{
    mCharacterId = in.readU16();
    mDepth = in.readU16();
    mMatrix.read(in);
    mHasMatrix = true;
    mHasColorTransform = true;
    // The colour may be left out, in which case the tag ends here. The default transform is then
    // used and still counts as present.
    if (in.getPosition() < in.getTagEndPosition()) {
        mColorTransform.readRGB(in);
    }
    mPlaceType = kAdd;
}

void PlaceObjectTag::readPlaceObject2(Stream& in, MovieDefinition* definition)
{
    // The flags fill one byte from the top bit down, so the order of these reads is the format
    // itself. They must all be taken before the fields, which follow in an order of their own.
    in.align();
    const bool hasClipActions = in.readBit();
    const bool hasClipDepth = in.readBit();
    const bool hasName = in.readBit();
    const bool hasRatio = in.readBit();
    const bool hasColorTransform = in.readBit();
    const bool hasMatrix = in.readBit();
    const bool hasCharacter = in.readBit();
    const bool move = in.readBit();
    bool hasClassName = false;
    bool hasCacheAsBitmap = false;
    bool hasBlendMode = false;
    bool hasFilterList = false;
    if (mTagCode == 70) {
        // The top four bits of the second flag byte are not used here, but they must be consumed
        // so that the next reads hit their own flags.
        in.readUInt(3);
        in.readBit();
        hasClassName = in.readBit();
        hasCacheAsBitmap = in.readBit();
        hasBlendMode = in.readBit();
        hasFilterList = in.readBit();
    }
    mDepth = in.readU16();
    if (hasClassName) {
        String name;
        in.readString(name);
        mClassName = intern_text(definition, name);
    }
    if (hasCharacter) {
        mCharacterId = in.readU16();
    }
    if (hasMatrix) {
        mMatrix.read(in);
        mHasMatrix = true;
    }
    if (hasColorTransform) {
        mColorTransform.readRGBA(in);
        mHasColorTransform = true;
    }
    if (hasRatio) {
        mRatio = in.readU16();
    }
    if (hasName) {
        String name;
        in.readString(name);
        mName = intern_text(definition, name);
    }
    if (hasClipDepth) {
        mClipDepth = in.readU16();
    }
    if (hasFilterList) {
        read_filter_list(in, mEffect.filters);
    }
    if (hasBlendMode) {
        mEffect.blendMode = in.readU8();
    }
    // One effect record serves both parts, so either of them is enough to make it count.
    mHasEffect = hasFilterList || hasBlendMode;
    mCacheAsBitmap = hasCacheAsBitmap ? 1 : 0;
    if (hasClipActions) {
        swf_event::read(in, definition, mClipEvents);
    }
    // With the matrix flag set, a first byte of 0x06 (matrix, character) adds, 0x05 (matrix, move)
    // moves and 0x07 replaces. A tag with neither the character nor the move flag is treated as an
    // add.
    if (hasCharacter) {
        mPlaceType = move ? kReplace : kAdd;
    } else {
        mPlaceType = move ? kMove : kAdd;
    }
}

void PlaceObjectTag::execute(SpriteInstance* sprite)
{
    if (sprite == nullptr) {
        return;
    }
    switch (mPlaceType) {
    case kAdd: {
        SpriteInstance::Placement placement;
        placement.characterId = mCharacterId;
        placement.className = mClassName;
        placement.name = mName;
        // Lent by address, so the tag still owns the events.
        placement.clipEvents = &mClipEvents;
        placement.depth = mDepth;
        placement.replace = mTagCode != 4;
        placement.colorTransform = getColorTransform();
        placement.matrix = getMatrix();
        placement.effect = getEffect();
        placement.ratio = ratioValue();
        placement.clipDepth = mClipDepth;
        placement.cacheAsBitmap = getCacheAsBitmap();
        sprite->addDisplayObject(placement);
        return;
    }
    case kMove:
        sprite->moveDisplayObject(mDepth, getColorTransform(), getMatrix(), getEffect(), ratioValue(), mClipDepth);
        return;
    case kReplace: {
        // A replace that brings no colour or matrix keeps what the depth had before, and falls
        // back to identity if nothing was set there. This is why the previous values are noted
        // while reading.
        const ColorTransform* color = mHasColorTransform ? &mColorTransform : mPreviousColorTransform;
        const Matrix* matrix = mHasMatrix ? &mMatrix : mPreviousMatrix;
        sprite->replaceDisplayObject(mCharacterId, mName != nullptr ? *mName : String(), mDepth,
                                     color != nullptr ? color : &Character::identityColorTransform(),
                                     matrix != nullptr ? matrix : &Character::identityMatrix(), getEffect(),
                                     ratioValue(), mClipDepth);
        return;
    }
    }
}

// Undoes the tag: an add is removed, a move returns to the earlier matrix and colour, and a
// replace runs the state of the place tag that came before it at this depth. If no such tag is
// found, the error is logged and the display list stays as it is.
void PlaceObjectTag::executeStateReverse(SpriteInstance* sprite, int32_t frame)
{
    if (sprite == nullptr) {
        return;
    }
    switch (mPlaceType) {
    case kAdd:
        // Only code 4 names the character to remove; for the other codes -1 is passed and the
        // depth has to be enough.
        sprite->removeDisplayObject(mDepth, mTagCode == 4 ? mCharacterId : -1);
        return;
    case kMove:
        sprite->moveDisplayObject(
            mDepth, mPreviousColorTransform != nullptr ? mPreviousColorTransform : &Character::identityColorTransform(),
            mPreviousMatrix != nullptr ? mPreviousMatrix : &Character::identityMatrix(), getEffect(), ratioValue(),
            mClipDepth);
        return;
    case kReplace:
        if (ExecuteTag* previous = sprite->findPreviousPlaceTag(frame, mDepth, -1)) {
            previous->executeState(sprite);
            return;
        }
        log_error("reverse REPLACE can't find previous replace or add tag(%d, %d)\n", frame, int32_t(mDepth));
        return;
    }
}

// Packs depth and character into one number. At depth 3, character 7 gives 196615 for code 4, and
// the other codes give 262143 whatever the character, since 65535 stands in for the id. A move
// places nothing and gets -1.
int64_t PlaceObjectTag::getDepthIdKey() const
{
    if (mPlaceType == kMove) {
        return -1;
    }
    // Wide enough for every depth: from 32768 up, a 32-bit key would turn
    // negative and read as no key.
    return int64_t(mDepth) * 65536 + (mTagCode == 4 ? mCharacterId : 65535);
}

void place_object_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    auto* tag = make_execute_tag<PlaceObjectTag>(tagCode);
    if (tag == nullptr) {
        return;
    }
    // Reading has to come first, because addExecuteTag may destroy the tag when its frame is past
    // the end.
    tag->read(in, definition);
    definition->addExecuteTag(tag);
}

}  // namespace swfcore
