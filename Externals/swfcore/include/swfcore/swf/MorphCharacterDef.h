#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/swf/ShapeCharacterDef.h"

namespace swfcore {

class MeshSet;

// DefineMorphShape and DefineMorphShape2: a shape blended between a start
// and an end form by each instance's ratio. The definition's own styles and
// paths hold the blend last displayed; one tessellation is cached for the
// last ratio, shared by every instance.
class MorphCharacterDef : public ShapeCharacterDef {
public:
    MorphCharacterDef(Player* player, int32_t id);

    void read(Stream& in, int32_t tagCode, MovieDefinition* definition);
    using ShapeCharacterDef::display;
    // Blends the forms at the instance's ratio and draws the blend.
    void display(Character* instance) override;
    // The blend at ratio t into the definition's own styles, paths and
    // bounds.
    void interpolate(float t);

    ShapeCharacterDef* getStartShape() { return mStartShape.get(); }
    ShapeCharacterDef* getEndShape() { return mEndShape.get(); }
    uint32_t getEdgesOffset() const { return mEdgesOffset; }
    int32_t getFillStyleCount() const { return mFillStyleCount; }
    int32_t getLineStyleCount() const { return mLineStyleCount; }
    float getCachedRatio() const { return mCachedRatio; }
    MeshSet* getCachedMesh() const { return mCachedMesh; }
    // How many tessellations displays have made so far.
    int32_t getMeshBuildCount() const { return mMeshBuildCount; }

protected:
    ~MorphCharacterDef() override;

private:
    // One MORPHFILLSTYLE into the start and end styles; false for a type the
    // reader does not know.
    bool readMorphFillStyle(Stream& in, MovieDefinition* definition, FillStyle& start, FillStyle& end);

    StrongRef<ShapeCharacterDef> mStartShape;
    StrongRef<ShapeCharacterDef> mEndShape;
    uint32_t mEdgesOffset = 0;
    int32_t mFillStyleCount = 0;
    int32_t mLineStyleCount = 0;
    float mCachedRatio = -1.0f;
    MeshSet* mCachedMesh = nullptr;
    int32_t mMeshBuildCount = 0;
    bool mLoggedShortEnd = false;
};

}  // namespace swfcore
