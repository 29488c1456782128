#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/swf/CharacterDef.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/RGBA.h"
#include "swfcore/swf/Rect.h"
#include "swfcore/text/TextRecord.h"

namespace swfcore {

class ASObject;
class MovieDefinition;
struct Matrix4x4;
class Stream;

// Static text: DefineText and DefineText2. Record offsets and glyph
// advances are kept in pixels; the text height stays as read (twips), which
// is the scale that maps embedded outlines to their pixel size. The text
// matrix places the records inside the instance.
class TextCharacterDef : public CharacterDef {
public:
    TextCharacterDef(Player* player, int32_t id, MovieDefinition* definition);

    void read(Stream& in, int32_t tagCode, MovieDefinition* definition);
    void readCSMTextSettings(Stream& in) override;
    void display(Character* instance) override;
    void getBounds(Rect& out) override { out = mBounds; }

    const Rect& getBounds() const { return mBounds; }
    const Matrix& getTextMatrix() const { return mMatrix; }
    Array<TextRecord>& getRecords() { return mRecords; }
    const Array<TextRecord>& getRecords() const { return mRecords; }
    bool usesFlashType() const { return mUseFlashType; }
    int32_t getGridFit() const { return mGridFit; }
    float getThickness() const { return mThickness; }
    float getSharpness() const { return mSharpness; }

private:
    MovieDefinition* mDefinition;
    Rect mBounds;
    Matrix mMatrix;
    bool mUseFlashType = false;
    int32_t mGridFit = 0;
    float mThickness = 0.0f;
    float mSharpness = 0.0f;
    Array<TextRecord> mRecords;
};

// Draws text records through the render handler: embedded outlines by glyph
// index, device glyphs as quads out of the glyph caches, the missing-glyph
// box for glyphs that have neither. `localMatrix` (may be null) sits between
// the character's world matrix and the records. Glyph transforms are taken
// in ActionScript 3 movies only.
void display_glyph_records(MovieDefinition* definition, float originX, float originY, Character* character,
                           const Array<TextRecord>& records, const RGBA* colorOverride, uint8_t stroke, uint8_t blurX,
                           uint8_t blurY, ASObject* glyphTransforms, const Matrix* localMatrix = nullptr);

// What read_glyph_transform found in a glyph's entry.
enum GlyphTransformFlags : int32_t {
    kGlyphTransform2D = 0x01,
    kGlyphTransform3D = 0x02,
    kGlyphTransformAlpha = 0x04,
};

// Reads a glyph's transform entry (an object whose own members named like
// the display properties x, y, scaleX, scaleY, alpha, rotation, z,
// rotationX and rotationY, in their ActionScript 2 or 3 spellings, count)
// into `local` (2D) or `local4` (3D) in glyph space of scale `s`, and the
// alpha factor into `alpha`. `pivot` (x, y in pixels; may be null) is
// where the glyph sits relative to the transformed point. Returns the
// GlyphTransformFlags that apply; without 2D or 3D flags the matrices stay
// as they were.
int32_t read_glyph_transform(ASObject* entry, Matrix& local, Matrix4x4& local4, float& alpha, float s,
                             const float* pivot);

// The loader of DefineText (11) and DefineText2 (33).
void define_text_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);

}  // namespace swfcore
