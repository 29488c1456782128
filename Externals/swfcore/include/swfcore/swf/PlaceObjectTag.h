#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/display/EffectRecord.h"
#include "swfcore/swf/ClipEvent.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/ExecuteTag.h"
#include "swfcore/swf/Matrix.h"

namespace swfcore {

class MovieDefinition;
class Stream;
class String;

// PlaceObject (4), PlaceObject2 (26) or PlaceObject3 (70) in a playlist: it
// adds, moves or replaces the character at its depth. So that gotos can go
// back, it also keeps the matrix and colour transform that were in force at
// its depth before it (in reading order); they point into earlier tags of
// the same definition, which live as long as it.
class PlaceObjectTag : public ExecuteTag {
public:
    enum PlaceType : uint8_t { kAdd = 0, kMove = 1, kReplace = 2 };

    explicit PlaceObjectTag(int32_t tagCode) : mTagCode(uint16_t(tagCode)) {}
    ~PlaceObjectTag() override;

    // Reads the tag body; `definition` gives the version, the player that
    // interns names and the per-depth transforms of earlier tags.
    void read(Stream& in, MovieDefinition* definition);

    void execute(SpriteInstance* sprite) override;
    void executeState(SpriteInstance* sprite) override { execute(sprite); }
    void executeStateReverse(SpriteInstance* sprite, int32_t frame) override;
    int64_t getDepthIdKey() const override;
    int32_t getDepth() const override { return mDepth; }
    bool isPlaceTag() const override { return true; }
    int getCode() const override { return mTagCode; }

    PlaceType getPlaceType() const { return PlaceType(mPlaceType); }
    uint16_t getCharacterId() const { return mCharacterId; }
    uint16_t getClipDepth() const { return mClipDepth; }
    uint16_t getRatio() const { return mRatio; }
    const Matrix* getMatrix() const { return mHasMatrix ? &mMatrix : nullptr; }
    const ColorTransform* getColorTransform() const { return mHasColorTransform ? &mColorTransform : nullptr; }
    const String* getName() const { return mName; }
    const String* getClassName() const { return mClassName; }
    const EffectRecord* getEffect() const { return mHasEffect ? &mEffect : nullptr; }
    const Array<ClipEvent*>& getClipEvents() const { return mClipEvents; }
    bool getCacheAsBitmap() const { return (mCacheAsBitmap & 1) != 0; }

private:
    void readPlaceObject(Stream& in);
    void readPlaceObject2(Stream& in, MovieDefinition* definition);
    float ratioValue() const { return mRatio == 0 ? 0.0f : float(mRatio) / 65535.0f; }

    Matrix mMatrix;
    ColorTransform mColorTransform;
    EffectRecord mEffect;
    Array<ClipEvent*> mClipEvents;
    const String* mClassName = nullptr;
    const String* mName = nullptr;
    const ColorTransform* mPreviousColorTransform = nullptr;
    const Matrix* mPreviousMatrix = nullptr;
    uint16_t mRatio = 0;
    uint16_t mDepth = 0;
    uint16_t mCharacterId = 0;
    uint16_t mClipDepth = 0;
    uint16_t mTagCode;
    uint8_t mPlaceType = kAdd;
    uint8_t mCacheAsBitmap = 0;
    bool mHasMatrix = false;
    bool mHasColorTransform = false;
    bool mHasEffect = false;
};

// PlaceObject, PlaceObject2 and PlaceObject3: a place tag for the frame
// being read.
void place_object_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);

}  // namespace swfcore
